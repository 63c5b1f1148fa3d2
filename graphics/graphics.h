// A 640 x 480, 16-colour graphics screen with the drawing calls of a PC graphics library of
// the EGA/VGA era, for the logo of korvu and the two demos. It knows nothing of the simulator.
//
// The picture lives in a frame buffer of palette indices (0-15); a Presenter shows it (a PNG
// file, sixel graphics in the terminal, an SDL2 window: see png.h, sixel.h, sdl_window.h).
// Drawing never shows anything by itself: call present() before waiting, so that a sequence
// of calls appears at once.
//
// Conventions, as such a library has them:
// - Coordinates are pixels, (0, 0) at the top left, x to the right, y downwards; everything
//   is clipped to the screen. Coordinates and radii are 16-bit (-32768 to 32767): a call with
//   one beyond draws nothing and sets gr_invalid_param. Angles are degrees, counter-clockwise from three o'clock.
// - Colours are indices into the standard EGA palette; a colour above 15 keeps its low four
//   bits (62 draws in 14, 63 in 15). Index 0 shows in the background colour.
// - Lines, rectangles and polygon outlines follow the line style; circles, arcs, ellipses and
//   text are always drawn solid.
// - Fills write the fill colour where the fill pattern has a bit and colour 0 where it has
//   none; the `empty` pattern fills with colour 0 only.
// - A call that fails leaves the screen as it was and sets the result that graph_result()
//   reads (and clears).
//
// What the demos use, beside init/close and present():
//   analog plot: set_bk_color, set_color, set_fill_style, rectangle, fill_poly, line,
//     set_line_style (dotted, dashed, solid), out_text_xy in the 8 x 8 font (CP437 glyphs
//     such as 25, 16 and 248 included), max_x/max_y, text_width.
//   I/O devices: also fill_ellipse / circle (LEDs), bar (display boxes), pie_slice (gauge dial
//     and needle), text_width/text_height and set_text_justify for centred titles, the triplex
//     font through register_font and set_text_style.
// The presenter also delivers keys typed into it (key_waiting, read_key).
//
// A program's graphics, start to end (open_presenter.h, png.h):
//   Graphics g;
//   g.register_font(triplex_font);                 // before set_text_style(triplex_font, ...)
//   int result;
//   auto where = open_presenter(PresenterChoice{}, result);  // window, else sixel terminal
//   if (!where) printf("KORVU Error <%s>", graph_error_msg(result).data());
//   g.init(std::move(where));                      // with nullptr: draws, shows nothing
//   ... drawing calls ...; g.present();            // before every wait
//   if (g.presenter() && g.presenter()->key_waiting(30)) g.presenter()->read_key();
//   g.close();
// For unattended runs, init(std::make_unique<PngPresenter>(dir)) writes every present() as a
// numbered PNG.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace korvu::graphics {

inline constexpr int kWidth = 640;
inline constexpr int kHeight = 480;

// The result of a call (graph_result()); 0 is success, the others are failures.
enum GraphResult : int {
    gr_ok = 0,
    gr_no_init = -1,        // drawing before init(), or after close()
    gr_not_detected = -2,   // nothing can show graphics here (no display, no sixel terminal)
    gr_invalid_font = -11,  // a stroked font that was not registered, or a font number unknown
    gr_invalid_param = -12, // an argument out of range (a style, a size, a justification)
};

// The text for a result, as a user sees it in "Error <...>" messages.
std::string_view graph_error_msg(int result);

// The standard EGA palette as 0xRRGGBB.
extern const std::array<uint32_t, 16> kEgaPalette;

enum Colour : uint8_t {
    black, blue, green, cyan, red, magenta, brown, light_grey,
    dark_grey, light_blue, light_green, light_cyan, light_red, light_magenta, yellow, white,
};

enum LineStyle : int { solid_line = 0, dotted_line = 1, center_line = 2, dashed_line = 3 };

// Fill patterns by number: 0 empty (colour 0), 1 solid, then 8 x 8 patterns of lines, slashes,
// hatches and dots.
enum FillPattern : int {
    empty_fill = 0, solid_fill, line_fill, ltslash_fill, slash_fill, bkslash_fill, ltbkslash_fill,
    hatch_fill, xhatch_fill, interleave_fill, wide_dot_fill, close_dot_fill,
};

enum Font : int { default_font = 0, triplex_font = 1 };
enum Direction : int { horiz_dir = 0 };  // text is drawn horizontally only
enum Justify : int { left_text = 0, center_text = 1, right_text = 2, bottom_text = 0, top_text = 2 };

struct Point {
    int x = 0;
    int y = 0;
};

// The picture: one palette index a pixel, row after row, and the colour that index 0 shows.
struct FrameBuffer {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(size_t(kWidth) * kHeight, 0);
    uint8_t background = black;

    uint8_t at(int x, int y) const { return pixels[size_t(y) * kWidth + size_t(x)]; }
    // The colour pixel (x, y) shows, as 0xRRGGBB.
    uint32_t rgb(int x, int y) const;
    // The 16 colours the indices show, as 0xRRGGBB (entry 0 is the background colour).
    std::array<uint32_t, 16> palette() const;
};

// The mouse's left button on the picture, in the frame's pixels: pressed, released, or moved
// while held down.
struct PointerEvent {
    enum Kind : uint8_t { press, release, drag };
    Kind kind = press;
    int x = 0, y = 0;
    bool operator==(const PointerEvent&) const = default;
};

// What read_key() gives when the next thing the user did is a PointerEvent (read_pointer).
inline constexpr int kPointerInput = -2;

// Shows frames somewhere and reports the keys typed there, and the mouse once asked to.
class Presenter {
public:
    virtual ~Presenter() = default;
    virtual void present(const FrameBuffer& frame) = 0;
    // Whether a key (or a pointer event) is waiting; waits up to `timeout_ms` for one (0: just
    // looks).
    virtual bool key_waiting(int timeout_ms) { (void)timeout_ms; return false; }
    // The next key as its character (13 for Enter, 27 for Esc), -1 when there is none,
    // kPointerInput when a pointer event comes first.
    virtual int read_key() { return -1; }
    // From now on reports the mouse; false where it cannot.
    virtual bool enable_pointer() { return false; }
    // The pointer event that read_key() announced; false when there is none.
    virtual bool read_pointer(PointerEvent& out) { (void)out; return false; }
};

class Graphics {
public:
    Graphics();

    // --- start and end ---
    // Makes `font` available to set_text_style; the result is the font's number, or
    // gr_invalid_font for a font this library does not have. The 8 x 8 font needs none.
    int register_font(int font);
    // Enters graphics mode on `presenter` (may be null: draw only, e.g. for a PNG): clears the
    // screen, puts every setting to its default. A null presenter from a failed open_presenter
    // should be reported with that call's result instead.
    void init(std::unique_ptr<Presenter> presenter);
    // Leaves graphics mode: the presenter is closed (a window goes away).
    void close();
    bool active() const { return active_; }
    // The result of the last failing call since the previous graph_result(), then gr_ok.
    int graph_result();

    // --- showing ---
    // Shows the picture on the presenter (nothing when there is none).
    void present();
    Presenter* presenter() { return presenter_.get(); }
    const FrameBuffer& frame() const { return frame_; }

    // --- screen ---
    int max_x() const { return kWidth - 1; }
    int max_y() const { return kHeight - 1; }
    // Fills the screen with colour 0 and moves the current position to (0, 0).
    void clear_device();

    // --- colours and styles ---
    void set_color(int colour);
    int get_color() const { return colour_; }
    // The colour that index 0 shows (the screen's background), at once for every pixel.
    void set_bk_color(int colour);
    int get_bk_color() const { return frame_.background; }
    // Style 0-3 (LineStyle); a bad style sets gr_invalid_param and keeps the old one.
    void set_line_style(int style);
    // Pattern 0-11 (FillPattern) in `colour`; a bad pattern sets gr_invalid_param.
    void set_fill_style(int pattern, int colour);

    // --- pixels and lines ---
    void put_pixel(int x, int y, int colour);
    int get_pixel(int x, int y) const;
    void line(int x1, int y1, int x2, int y2);
    void move_to(int x, int y);
    void line_to(int x, int y);
    int get_x() const { return cp_x_; }
    int get_y() const { return cp_y_; }
    // Outline in the current colour and line style.
    void rectangle(int left, int top, int right, int bottom);
    // Filled with the fill style, no outline; corners in either order.
    void bar(int left, int top, int right, int bottom);
    // The outline through `points` (closed when the last equals the first).
    void draw_poly(const std::vector<Point>& points);
    // Filled with the fill style (even-odd rule), then outlined as draw_poly closing it.
    void fill_poly(const std::vector<Point>& points);

    // --- curves (solid, current colour) ---
    void circle(int x, int y, int radius);
    void arc(int x, int y, int start_angle, int end_angle, int radius);
    void ellipse(int x, int y, int start_angle, int end_angle, int x_radius, int y_radius);
    // Filled with the fill style and outlined.
    void fill_ellipse(int x, int y, int x_radius, int y_radius);
    // The slice from start_angle to end_angle filled with the fill style, outlined by its arc
    // and its two radii.
    void pie_slice(int x, int y, int start_angle, int end_angle, int radius);

    // --- text ---
    // The 8 x 8 font at size n is 8n pixels square a character; the triplex font is stroked,
    // 32 * 3n / 10 pixels high a line (size 4: 38). Sizes 1-10. A stroked font that was not
    // registered, or a bad size or direction, sets the result and keeps the old style.
    void set_text_style(int font, int direction, int size);
    // Where out_text_xy places text against its point: horizontal left/center/right,
    // vertical bottom/center/top. Default left, top.
    void set_text_justify(int horizontal, int vertical);
    // Characters are code page 437 (the 8 x 8 font has all 256; the triplex font has 32-126
    // and draws others as nothing with a blank's width).
    void out_text_xy(int x, int y, std::string_view text);
    // At the current position, which then moves past the text (left-justified text only).
    void out_text(std::string_view text);
    int text_width(std::string_view text) const;
    int text_height(std::string_view text) const;

private:
    void fail(int result) { if (result_ == gr_ok) result_ = result; }
    bool drawing();  // false, with gr_no_init, outside graphics mode
    void plot(int x, int y, int colour);
    void plot_styled(int x, int y, uint16_t& pattern_bit);
    void styled_line(int x1, int y1, int x2, int y2, uint16_t& pattern_bit);
    void fill_span(int y, int x1, int x2);
    void fill_scanlines(const std::vector<std::pair<double, double>>& polygon);
    void arc_points(int x, int y, int start_angle, int end_angle, int rx, int ry);
    void text_at(int x, int y, std::string_view text);
    double stroke_scale() const;

    FrameBuffer frame_;
    std::unique_ptr<Presenter> presenter_;
    bool active_ = false;
    int result_ = gr_ok;
    std::array<bool, 2> registered_{true, false};
    int colour_ = white;
    int line_style_ = solid_line;
    int fill_pattern_ = solid_fill;
    int fill_colour_ = white;
    int font_ = default_font;
    int direction_ = horiz_dir;
    int size_ = 1;
    int justify_h_ = left_text;
    int justify_v_ = top_text;
    int cp_x_ = 0;
    int cp_y_ = 0;
};

}  // namespace korvu::graphics
