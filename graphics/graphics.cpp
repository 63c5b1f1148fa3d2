/*
 * Turns drawing calls into palette indices in one frame buffer, which present() hands to the
 * presenter. Drawing calls first check for graphics mode, and those that take coordinates for
 * shapes or text also reject values beyond 16 bits, before any pixel changes. Shapes then become
 * styled lines, pattern spans or outline points that all end in plot, where clipping happens.
 * Colours, styles, font and current position are shared state that later calls read, and init
 * resets them. The first failure is kept until graph_result() reads it.
 */
#include "graphics/graphics.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>

#include "graphics/fonts.h"

namespace korvu::graphics {

// Indexed by Colour, so the order must match that enum.
const std::array<uint32_t, 16> kEgaPalette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

namespace {

// One bit a pixel along a line, the most significant first, over and over.
constexpr std::array<uint16_t, 4> kLinePatterns = {0xFFFF, 0xCCCC, 0xFC38, 0xF8F8};

// Row y & 7 of a pattern, bit 7 at x & 7 == 0; anchored to the screen, so neighbouring fills
// meet seamlessly.
constexpr std::array<std::array<uint8_t, 8>, 12> kFillPatterns = {{
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},  // empty
    {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},  // solid
    {0xFF, 0xFF, 0x00, 0x00, 0xFF, 0xFF, 0x00, 0x00},  // lines
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // light slashes
    {0x03, 0x06, 0x0C, 0x18, 0x30, 0x60, 0xC0, 0x81},  // slashes
    {0xC0, 0x60, 0x30, 0x18, 0x0C, 0x06, 0x03, 0x81},  // backslashes
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // light backslashes
    {0xFF, 0x88, 0x88, 0x88, 0xFF, 0x88, 0x88, 0x88},  // hatch
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // cross hatch
    {0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33, 0xCC, 0x33},  // interleave
    {0x80, 0x00, 0x08, 0x00, 0x80, 0x00, 0x08, 0x00},  // wide dots
    {0x88, 0x00, 0x22, 0x00, 0x88, 0x00, 0x22, 0x00},  // close dots
}};

// Coordinates and radii are 16-bit, as on the PC: that bounds every loop over a line or an
// outline, however far off the screen it lies.
constexpr bool in_range(std::initializer_list<int> values) {
    for (int v : values)
        if (v < -32768 || v > 32767) return false;
    return true;
}

// FrameBuffer::at and the pixel vector do no bounds check of their own, so this test has to come
// before they are indexed.
constexpr bool on_screen(int x, int y) { return x >= 0 && y >= 0 && x < kWidth && y < kHeight; }

// Whether angle `a` (degrees, 0-360) lies on the arc from `start` to `end`.
bool in_arc(double a, int start, int end) {
    // A full turn has to be caught before the angles are reduced: 0 to 360 would become 0 to 0,
    // which is a single direction.
    if (end - start >= 360 || start - end >= 360) return true;
    // % keeps the sign of a negative angle, hence the second round: -30 stays -30, becomes 330 and
    // remains 330.
    const int s = ((start % 360) + 360) % 360;
    const int e = ((end % 360) + 360) % 360;
    if (s == e) return std::abs(a - s) < 1e-9 || (s == 0 && std::abs(a - 360) < 1e-9);
    // An arc with s > e passes through 0 degrees. From 300 to 30, 350 is accepted by the first
    // half of the test and 10 by the second.
    return s < e ? (a >= s && a <= e) : (a >= s || a <= e);
}

// The angle of the offset (dx, dy) from a centre, y downwards, in degrees 0-360.
double angle_of(int dx, int dy) {
    // dy is negated because rows grow downwards while angles run counter-clockwise: the offset (0,
    // -5), above the centre, gives 90.
    double a = std::atan2(double(-dy), double(dx)) * 180.0 / std::numbers::pi;
    return a < 0 ? a + 360.0 : a;
}

// The outline of an ellipse by the midpoint rule, as offsets from its centre, row by row.
std::vector<Point> ellipse_outline(int rx, int ry) {
    std::vector<Point> quarter;
    if (rx <= 0 || ry <= 0) {
        // Flat: a line across the centre.
        for (int i = 0; i <= std::max(rx, 0); ++i) quarter.push_back({i, 0});
        for (int i = 0; i <= std::max(ry, 0); ++i) quarter.push_back({0, i});
    } else {
        // Doubles, because products such as rx2 * ry overflow an int for large 16-bit radii.
        const double rx2 = double(rx) * rx, ry2 = double(ry) * ry;
        int x = 0, y = ry;
        double d1 = ry2 - rx2 * ry + 0.25 * rx2;
        // On the flat part of the curve x advances at each step and the sign of d1 decides whether
        // y drops too. Radii of 2 give (0, 2) and (1, 2) here, then (2, 1) and (2, 0) in the loop
        // below.
        while (ry2 * x < rx2 * y) {
            quarter.push_back({x, y});
            if (d1 < 0) {
                d1 += ry2 * (2 * x + 3);
            } else {
                d1 += ry2 * (2 * x + 3) + rx2 * (-2 * y + 2);
                --y;
            }
            ++x;
        }
        double d2 = ry2 * (x + 0.5) * (x + 0.5) + rx2 * (y - 1.0) * (y - 1.0) - rx2 * ry2;
        // On the steep part y drops at each step instead, so no row is skipped down to the centre
        // row.
        while (y >= 0) {
            quarter.push_back({x, y});
            if (d2 > 0) {
                d2 += rx2 * (-2 * y + 3);
            } else {
                d2 += ry2 * (2 * x + 2) + rx2 * (-2 * y + 3);
                ++x;
            }
            --y;
        }
    }
    // Mirroring the quarter repeats the points on the axes: (0, 2) comes out twice for sx = 1 and
    // -1. The sort puts equal points side by side, as std::unique needs, and groups the rows for
    // row_extents.
    std::vector<Point> all;
    for (Point p : quarter)
        for (int sx : {1, -1})
            for (int sy : {1, -1}) all.push_back({p.x * sx, p.y * sy});
    const auto less = [](Point a, Point b) { return a.y != b.y ? a.y < b.y : a.x < b.x; };
    const auto same = [](Point a, Point b) { return a.x == b.x && a.y == b.y; };
    std::sort(all.begin(), all.end(), less);
    all.erase(std::unique(all.begin(), all.end(), same), all.end());
    return all;
}

// For each row of an outline (sorted by row), the widest offset: the span a fill covers.
std::vector<Point> row_extents(const std::vector<Point>& outline) {
    std::vector<Point> rows;  // {half width, row}
    for (Point p : outline) {
        // A change of y opens a new row, so an unsorted outline would give the same row several
        // times. For radii of 2 the half widths are 1, 2, 2, 2, 1.
        if (rows.empty() || rows.back().y != p.y) rows.push_back({0, p.y});
        rows.back().x = std::max(rows.back().x, std::abs(p.x));
    }
    return rows;
}

// Indexed by the negated result, so the position of a text is its code: -11 picks entry 11, "Font
// not available".
const std::array<std::string_view, 13> kErrorTexts = {
    "No error",
    "Graphics mode not started",
    "No graphics display found",
    "", "", "", "", "", "", "", "",
    "Font not available",
    "Invalid argument",
};

}  // namespace

std::string_view graph_error_msg(int result) {
    // The range tests come first so that the index stays within the 13 entries.
    if (result > 0 || result < -12 || kErrorTexts[size_t(-result)].empty()) return "Unknown graphics error";
    return kErrorTexts[size_t(-result)];
}

// The coordinates must be on the screen, as at() does not check them.
uint32_t FrameBuffer::rgb(int x, int y) const {
    const uint8_t i = at(x, y);
    return i == 0 ? kEgaPalette[background] : kEgaPalette[i];
}

std::array<uint32_t, 16> FrameBuffer::palette() const {
    std::array<uint32_t, 16> p = kEgaPalette;
    p[0] = kEgaPalette[background];
    return p;
}

Graphics::Graphics() = default;

// Works before init, and neither init nor close undoes a registration. An unknown font is both
// returned as an error and recorded for graph_result().
int Graphics::register_font(int font) {
    if (font != default_font && font != triplex_font) {
        fail(gr_invalid_font);
        return gr_invalid_font;
    }
    registered_[size_t(font)] = true;
    return font;
}

// Takes ownership of the presenter and destroys the one held before. A failure not yet read, such
// as one from register_font, is dropped.
void Graphics::init(std::unique_ptr<Presenter> presenter) {
    presenter_ = std::move(presenter);
    // Must be set before clear_device() below, which would otherwise record gr_no_init and leave
    // the old picture.
    active_ = true;
    result_ = gr_ok;
    colour_ = white;
    line_style_ = solid_line;
    fill_pattern_ = solid_fill;
    fill_colour_ = white;
    font_ = default_font;
    direction_ = horiz_dir;
    size_ = 1;
    justify_h_ = left_text;
    justify_v_ = top_text;
    frame_.background = black;
    clear_device();
}

// The frame buffer is kept, so frame() and get_pixel still give the last picture, while drawing
// calls now fail with gr_no_init.
void Graphics::close() {
    presenter_.reset();
    active_ = false;
}

int Graphics::graph_result() {
    const int r = result_;
    result_ = gr_ok;
    return r;
}

void Graphics::present() {
    // Having no presenter is not an error, so no result is set.
    if (active_ && presenter_) presenter_->present(frame_);
}

bool Graphics::drawing() {
    if (!active_) fail(gr_no_init);
    return active_;
}

void Graphics::clear_device() {
    if (!drawing()) return;
    std::fill(frame_.pixels.begin(), frame_.pixels.end(), uint8_t(0));
    cp_x_ = cp_y_ = 0;
}

// The colour and style setters also work outside graphics mode, but init puts their settings back
// to the defaults, so they belong after it.
void Graphics::set_color(int colour) { colour_ = colour & 15; }

// No pixel is rewritten: index 0 is translated when a colour is looked up through rgb or palette.
void Graphics::set_bk_color(int colour) { frame_.background = uint8_t(colour & 15); }

void Graphics::set_line_style(int style) {
    // The style is later used unchecked as an index into kLinePatterns, so a bad one must never be
    // stored. The same goes for the pattern number in set_fill_style.
    if (style < solid_line || style > dashed_line) return fail(gr_invalid_param);
    line_style_ = style;
}

void Graphics::set_fill_style(int pattern, int colour) {
    if (pattern < empty_fill || pattern > close_dot_fill) return fail(gr_invalid_param);
    fill_pattern_ = pattern;
    fill_colour_ = colour & 15;
}

// Pixels off the screen are dropped without an error. The colour must already be 0-15, because rgb
// uses it as an index into the 16 palette entries.
void Graphics::plot(int x, int y, int colour) {
    if (on_screen(x, y)) frame_.pixels[size_t(y) * kWidth + size_t(x)] = uint8_t(colour);
}

void Graphics::put_pixel(int x, int y, int colour) {
    if (drawing()) plot(x, y, colour & 15);
}

int Graphics::get_pixel(int x, int y) const { return on_screen(x, y) ? frame_.at(x, y) : 0; }

void Graphics::plot_styled(int x, int y, uint16_t& pattern_bit) {
    if (kLinePatterns[size_t(line_style_)] & pattern_bit) plot(x, y, colour_);
    // The bit moves on even for gaps and clipped pixels, so the dashes do not depend on where the
    // screen edge cuts a line. After the lowest bit it returns to the highest, repeating every 16
    // pixels.
    pattern_bit = pattern_bit == 1 ? 0x8000 : uint16_t(pattern_bit >> 1);
}

// Bresenham's line with both end points, the pattern going on from `pattern_bit`.
void Graphics::styled_line(int x1, int y1, int x2, int y2, uint16_t& pattern_bit) {
    // dy is held negative so that err sums both distances.
    const int dx = std::abs(x2 - x1), dy = -std::abs(y2 - y1);
    const int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
    int err = dx + dy;
    for (;;) {
        plot_styled(x1, y1, pattern_bit);
        if (x1 == x2 && y1 == y2) break;
        // Both tests use the same e2, so one pass can step in x and y together. From (0, 0) to (3,
        // 1) the pixels are (0, 0), (1, 0), (2, 1) and (3, 1).
        const int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x1 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y1 += sy;
        }
    }
}

void Graphics::line(int x1, int y1, int x2, int y2) {
    if (!drawing()) return;
    if (!in_range({x1, y1, x2, y2})) return fail(gr_invalid_param);
    // Every separate line starts its pattern afresh, unlike the sides of a polygon.
    uint16_t bit = 0x8000;
    styled_line(x1, y1, x2, y2, bit);
}

void Graphics::move_to(int x, int y) {
    cp_x_ = x;
    cp_y_ = y;
}

void Graphics::line_to(int x, int y) {
    // The current position moves even if the line fails. move_to accepts any values; they are
    // checked only here, by line.
    line(cp_x_, cp_y_, x, y);
    move_to(x, y);
}

void Graphics::rectangle(int left, int top, int right, int bottom) {
    draw_poly({{left, top}, {right, top}, {right, bottom}, {left, bottom}, {left, top}});
}

void Graphics::draw_poly(const std::vector<Point>& points) {
    if (!drawing() || points.empty()) return;
    // All points are checked before the first side is drawn, so a failing call leaves no partial
    // outline.
    for (Point p : points)
        if (!in_range({p.x, p.y})) return fail(gr_invalid_param);
    // One pattern runs round all the sides. styled_line leaves the bit for the next pixel, so it
    // is stepped back one place for the shared corner: after three pixels it is 0x1000, and the
    // corner is drawn again with 0x2000, as before.
    uint16_t bit = 0x8000;
    if (points.size() == 1) return plot_styled(points[0].x, points[0].y, bit);
    for (size_t i = 1; i < points.size(); ++i) {
        // Each corner once: a side starts where the last one ended.
        if (i > 1) bit = bit == 0x8000 ? 1 : uint16_t(bit << 1);
        styled_line(points[i - 1].x, points[i - 1].y, points[i].x, points[i].y, bit);
    }
}

// Both ends are included, and x1 > x2 draws nothing. Clamping to the screen keeps a span to 640
// steps however wide it is.
void Graphics::fill_span(int y, int x1, int x2) {
    if (y < 0 || y >= kHeight) return;
    const uint8_t row = kFillPatterns[size_t(fill_pattern_)][size_t(y & 7)];
    for (int x = std::max(x1, 0); x <= std::min(x2, kWidth - 1); ++x)
        plot(x, y, (row & (0x80 >> (x & 7))) ? fill_colour_ : 0);
}

void Graphics::bar(int left, int top, int right, int bottom) {
    if (!drawing()) return;
    if (!in_range({left, top, right, bottom})) return fail(gr_invalid_param);
    // fill_span and the row loop draw nothing for reversed corners, so they are put in order
    // first.
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    for (int y = top; y <= bottom; ++y) fill_span(y, left, right);
}

// Even-odd scan lines through the centres of the pixel rows; the outline drawn afterwards
// covers the edges themselves.
void Graphics::fill_scanlines(const std::vector<std::pair<double, double>>& poly) {
    // The polygon must have at least one point; fill_poly sees to that.
    double lo = poly[0].second, hi = lo;
    for (auto [x, y] : poly) {
        lo = std::min(lo, y);
        hi = std::max(hi, y);
    }
    std::vector<double> xs;
    for (int y = std::max(int(std::floor(lo)), 0); y <= std::min(int(std::ceil(hi)), kHeight - 1); ++y) {
        const double yc = y + 0.5;
        xs.clear();
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto [x1, y1] = poly[i];
            const auto [x2, y2] = poly[(i + 1) % poly.size()];
            // Each edge includes its upper end but not its lower one, so a scan line through a
            // corner counts a passing outline once. Horizontal edges never match, which also keeps
            // y2 - y1 from being zero in the division.
            if ((y1 <= yc && yc < y2) || (y2 <= yc && yc < y1))
                xs.push_back(x1 + (yc - y1) * (x2 - x1) / (y2 - y1));
        }
        std::sort(xs.begin(), xs.end());
        // Sorted crossings pair up as entry and exit. Pixels whose centres lie between them are
        // filled: 40.5 and 600.5 give columns 40 to 600.
        for (size_t i = 0; i + 1 < xs.size(); i += 2)
            fill_span(y, int(std::ceil(xs[i] - 0.5)), int(std::floor(xs[i + 1] - 0.5)));
    }
}

void Graphics::fill_poly(const std::vector<Point>& points) {
    if (!drawing() || points.empty()) return;
    for (Point p : points)
        if (!in_range({p.x, p.y})) return fail(gr_invalid_param);
    std::vector<Point> closed = points;
    // A repeated first point is dropped, since fill_scanlines joins the last point to the first
    // itself; it is added again for the outline.
    if (closed.size() > 1 && closed.front().x == closed.back().x && closed.front().y == closed.back().y)
        closed.pop_back();
    std::vector<std::pair<double, double>> poly;
    // Corners move to pixel centres, the same grid the scan lines use.
    for (Point p : closed) poly.emplace_back(p.x + 0.5, p.y + 0.5);
    fill_scanlines(poly);
    closed.push_back(closed.front());
    draw_poly(closed);
}

void Graphics::arc_points(int x, int y, int start_angle, int end_angle, int rx, int ry) {
    // Angles are those of the pixel as seen from the centre, not the parameter of the ellipse: 45
    // degrees is where dx equals -dy, even when the radii differ.
    for (Point p : ellipse_outline(rx, ry))
        if (in_arc(angle_of(p.x, p.y), start_angle, end_angle)) plot(x + p.x, y + p.y, colour_);
}

void Graphics::circle(int x, int y, int radius) { ellipse(x, y, 0, 360, radius, radius); }

void Graphics::arc(int x, int y, int start_angle, int end_angle, int radius) {
    ellipse(x, y, start_angle, end_angle, radius, radius);
}

void Graphics::ellipse(int x, int y, int start_angle, int end_angle, int x_radius, int y_radius) {
    if (!drawing()) return;
    if (!in_range({x, y, x_radius, y_radius})) return fail(gr_invalid_param);
    // Negative radii count as their absolute values. circle and arc rely on the checks made here.
    arc_points(x, y, start_angle, end_angle, std::abs(x_radius), std::abs(y_radius));
}

void Graphics::fill_ellipse(int x, int y, int x_radius, int y_radius) {
    if (!drawing()) return;
    if (!in_range({x, y, x_radius, y_radius})) return fail(gr_invalid_param);
    const std::vector<Point> outline = ellipse_outline(std::abs(x_radius), std::abs(y_radius));
    // The fill comes before the outline, which would otherwise be overwritten along its edge.
    for (Point r : row_extents(outline)) fill_span(y + r.y, x - r.x, x + r.x);
    arc_points(x, y, 0, 360, std::abs(x_radius), std::abs(y_radius));
}

void Graphics::pie_slice(int x, int y, int start_angle, int end_angle, int radius) {
    if (!drawing()) return;
    if (!in_range({x, y, radius})) return fail(gr_invalid_param);
    radius = std::abs(radius);
    const std::vector<Point> outline = ellipse_outline(radius, radius);
    const uint8_t* pattern = kFillPatterns[size_t(fill_pattern_)].data();
    for (Point r : row_extents(outline)) {
        const int py = y + r.y;
        // Each pixel of the disc is tested for its angle, so the cost grows with the square of the
        // radius, even off the screen. The pattern is anchored to the screen as in fill_span.
        for (int dx = -r.x; dx <= r.x; ++dx)
            if (in_arc(angle_of(dx, r.y), start_angle, end_angle) && on_screen(x + dx, py))
                plot(x + dx, py, (pattern[py & 7] & (0x80 >> ((x + dx) & 7))) ? fill_colour_ : 0);
    }
    arc_points(x, y, start_angle, end_angle, radius, radius);
    const auto edge = [&](int angle) {
        const double a = angle * std::numbers::pi / 180.0;
        uint16_t bit = 0x8000;
        // styled_line reads the line style from the object, so it is switched to solid for the
        // radius and put back afterwards.
        const int saved = line_style_;
        line_style_ = solid_line;
        styled_line(x, y, x + int(std::lround(radius * std::cos(a))), y - int(std::lround(radius * std::sin(a))),
                    bit);
        line_style_ = saved;
    };
    // Both radii are drawn even for a full turn.
    edge(start_angle);
    edge(end_angle);
}

void Graphics::set_text_style(int font, int direction, int size) {
    if (font != default_font && font != triplex_font) return fail(gr_invalid_font);
    // The font number has to be checked before it is used as an index here. Settings are stored
    // only after all the checks, so a failure keeps the whole old style.
    if (!registered_[size_t(font)]) return fail(gr_invalid_font);
    if (direction != horiz_dir || size < 1 || size > 10) return fail(gr_invalid_param);
    font_ = font;
    direction_ = direction;
    size_ = size;
}

void Graphics::set_text_justify(int horizontal, int vertical) {
    if (horizontal < left_text || horizontal > right_text || vertical < bottom_text || vertical > top_text)
        return fail(gr_invalid_param);
    justify_h_ = horizontal;
    justify_v_ = vertical;
}

// Pixels per font unit: size 10 gives 3.0, so the 32-unit cell is 96 pixels high.
double Graphics::stroke_scale() const { return 3.0 * size_ / 10.0; }

int Graphics::text_width(std::string_view text) const {
    if (font_ == default_font) return 8 * size_ * int(text.size());
    int units = 0;
    for (char ch : text) {
        // char may be signed, so codes above 127 go through uint8_t to avoid a negative value.
        const int c = uint8_t(ch);
        const int i = (c >= fonts::stroke_first_char && c < fonts::stroke_first_char + fonts::stroke_chars)
                          ? c - fonts::stroke_first_char
                          : 0;
        units += fonts::triplex_glyphs[i].right - fonts::triplex_glyphs[i].left;
    }
    // Only the total is rounded, matching text_at, which also keeps fractions from one character
    // to the next.
    return int(std::lround(units * stroke_scale()));
}

int Graphics::text_height(std::string_view) const {
    if (font_ == default_font) return 8 * size_;
    return int(std::lround((fonts::stroke_bottom - fonts::stroke_top) * stroke_scale()));
}

// Draws `text` with its box's top left corner at (x, y).
void Graphics::text_at(int x, int y, std::string_view text) {
    if (font_ == default_font) {
        const int n = size_;
        for (size_t k = 0; k < text.size(); ++k) {
            // Only set bits are drawn, each as an n x n block, so the picture shows through
            // between the strokes of a glyph.
            const uint8_t* rows = fonts::bitmap_8x8[uint8_t(text[k])];
            const int gx = x + int(k) * 8 * n;
            for (int r = 0; r < 8; ++r)
                for (int b = 0; b < 8; ++b)
                    if (rows[r] & (0x80 >> b))
                        for (int i = 0; i < n; ++i)
                            for (int j = 0; j < n; ++j) plot(gx + b * n + j, y + r * n + i, colour_);
        }
        return;
    }
    const double s = stroke_scale();
    const int saved = line_style_;
    line_style_ = solid_line;
    // The pen stays fractional so that rounding does not add up: at size 1, ten advances of 21
    // units make 63 pixels, not 60.
    double pen_x = x;
    for (char ch : text) {
        const int c = uint8_t(ch);
        const bool has = c >= fonts::stroke_first_char && c < fonts::stroke_first_char + fonts::stroke_chars;
        const fonts::StrokeGlyph& g = fonts::triplex_glyphs[has ? c - fonts::stroke_first_char : 0];
        bool down = false;
        int px = 0, py = 0;
        // A character without a glyph draws no points, but the pen still advances by the width of
        // glyph 0.
        for (int i = 0; has && i < g.count; ++i) {
            const int8_t* p = fonts::triplex_points[g.first + i];
            if (p[0] == fonts::pen_up) {
                down = false;
                continue;
            }
            // Subtracting left and stroke_top puts the cell's top left corner at the pen position,
            // since glyph points may have negative coordinates.
            const int sx = int(std::lround(pen_x + (p[0] - g.left) * s));
            const int sy = y + int(std::lround((p[1] - fonts::stroke_top) * s));
            // The first point of a stroke only sets the pen; lines start with the second, so
            // strokes and characters are not joined up.
            if (down) {
                uint16_t bit = 0x8000;
                styled_line(px, py, sx, sy, bit);
            }
            px = sx;
            py = sy;
            down = true;
        }
        pen_x += (g.right - g.left) * s;
    }
    line_style_ = saved;
}

void Graphics::out_text_xy(int x, int y, std::string_view text) {
    if (!drawing()) return;
    // Only the anchor point is checked. Justified text may begin off the screen, where plot clips
    // it.
    if (!in_range({x, y})) return fail(gr_invalid_param);
    const int w = text_width(text), h = text_height(text);
    if (justify_h_ == center_text) x -= w / 2;
    // The box ends just before x: two 8-pixel characters at x = 185 cover columns 169 to 184.
    if (justify_h_ == right_text) x -= w;
    if (justify_v_ == center_text) y -= h / 2;
    if (justify_v_ == bottom_text) y -= h;
    text_at(x, y, text);
}

void Graphics::out_text(std::string_view text) {
    out_text_xy(cp_x_, cp_y_, text);
    // Centred or right-justified text leaves the position alone, so further calls draw at the same
    // point.
    if (justify_h_ == left_text) cp_x_ += text_width(text);
}

}  // namespace korvu::graphics
