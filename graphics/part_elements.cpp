/*
 * Draws a character LCD's glass, a matrix of keys and a round button from the values passed in;
 * nothing is kept between calls. The box functions give the frames that the drawing functions use,
 * so a click tested against a box agrees with the picture. key_at turns a mouse position back into
 * a key number with the layout constants that key_matrix draws with, so the two must change
 * together. Dots take the current fill style, which lcd_glass sets before it goes through the
 * cells.
 */
#include "graphics/part_elements.h"

#include <algorithm>
#include <array>

#include "graphics/fonts.h"
#include "graphics/lcd_font.h"

namespace korvu::graphics {

namespace {

// The glass: a bezel around cells of 5 x 8 dots, each dot 2 x 2 pixels on a pitch of 3.
constexpr int kBezel = 6;
constexpr int kDotPitch = 3, kDot = 2;
// Five dots on a pitch of 3 take 14 pixels, but the 8 x 8 glyphs draw two pixels a column, 16 in
// all; a width of 18 leaves one pixel on either side of those.
constexpr int kCellWidth = 18, kCellHeight = 8 * kDotPitch + 3;
constexpr int kGlassColour = blue, kDotColour = white, kBezelColour = dark_grey;

void dot(Graphics& g, int x, int y) { g.bar(x, y, x + kDot - 1, y + kDot - 1); }

// One cell at (x, y): a user character as its 5 x 8 dots, a ROM character as its 5 x 7.
void draw_cell(Graphics& g, int x, int y, uint8_t code, const std::vector<uint8_t>& cgram) {
    if (code < 16) {
        // Codes 8-15 fold onto 0-7: code 10 gives 2, so its rows are bytes 16 to 23.
        const size_t first = size_t(code & 7) * 8;
        for (int r = 0; r < 8; ++r) {
            // A cgram shorter than 64 bytes reads as unlit rows instead of running past its end.
            const uint8_t row = first + size_t(r) < cgram.size() ? cgram[first + size_t(r)] : 0;
            for (int c = 0; c < 5; ++c)
                if (row >> (4 - c) & 1) dot(g, x + c * kDotPitch, y + r * kDotPitch);
        }
        return;
    }
    std::array<uint8_t, 5> columns{};
    // ROM glyphs are stored by column with bit 0 on top, the user's by row with bit 4 at the left,
    // hence the two different shifts.
    if (lcd_glyph(code, columns)) {
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 8; ++r)
                if (columns[size_t(c)] >> r & 1) dot(g, x + c * kDotPitch, y + r * kDotPitch);
        return;
    }
    // A ROM character the dot font lacks (a Greek letter, a sign): its 8 x 8 glyph, finer.
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            if (fonts::bitmap_8x8[code][r] >> (7 - c) & 1) g.bar(x + 2 * c, y + r * kDotPitch, x + 2 * c + 1, y + r * kDotPitch + 1);
}

// Keys of 28 x 24 pixels, 4 apart.
constexpr int kKey = 28, kKeyHeight = 24, kKeyGap = 4;
// The push-button's radius.
constexpr int kButton = 12;

}  // namespace

Box lcd_box(int x, int y, int columns, int rows) {
    return {x, y, x + 2 * kBezel + columns * kCellWidth - 1, y + 2 * kBezel + rows * kCellHeight - 1};
}

void lcd_glass(Graphics& g, int x, int y, const LcdGlass& glass, std::string_view title) {
    const int rows = int(glass.rows.size());
    const Box box = lcd_box(x, y, glass.columns, rows);
    g.set_fill_style(solid_fill, kBezelColour);
    g.bar(box.left, box.top, box.right, box.bottom);
    g.set_fill_style(solid_fill, kGlassColour);
    g.bar(box.left + 3, box.top + 3, box.right - 3, box.bottom - 3);
    g.set_color(white);
    g.out_text_xy(x, y - 10, title);
    if (!glass.display_on) return;
    g.set_fill_style(solid_fill, kDotColour);
    for (int r = 0; r < rows; ++r) {
        const std::string& line = glass.rows[size_t(r)];
        for (int c = 0; c < glass.columns && c < int(line.size()); ++c) {
            const int cx = x + kBezel + c * kCellWidth + 1, cy = y + kBezel + r * kCellHeight + 1;
            const bool here = r == glass.cursor_row && c == glass.cursor_column;
            if (here && glass.blink_dark) {  // the blink lights every dot of the cell
                for (int dr = 0; dr < 8; ++dr)
                    for (int dc = 0; dc < 5; ++dc) dot(g, cx + dc * kDotPitch, cy + dr * kDotPitch);
                continue;
            }
            draw_cell(g, cx, cy, uint8_t(line[size_t(c)]), glass.cgram);
            // The underline is the eighth dot row, below the seven of a ROM character; over a user
            // character it joins the dots already there.
            if (here && glass.cursor_on)
                for (int dc = 0; dc < 5; ++dc) dot(g, cx + dc * kDotPitch, cy + 7 * kDotPitch);
        }
    }
}

Box key_matrix_box(int x, int y, const KeyMatrix& keys) {
    return {x - 4, y - 4, x + keys.columns * (kKey + kKeyGap) - kKeyGap + 3,
            y + keys.rows * (kKeyHeight + kKeyGap) - kKeyGap + 3};
}

int key_at(int x, int y, const KeyMatrix& keys, int px, int py) {
    // Integer division rounds towards zero, so a point just left of or above the keys would
    // otherwise count as column or row 0.
    if (px < x || py < y) return -1;
    // With four columns, a point 70 right of and 30 below the corner gives c = 2 and r = 1, 6 and
    // 2 pixels into that key, so key 6.
    const int c = (px - x) / (kKey + kKeyGap), r = (py - y) / (kKeyHeight + kKeyGap);
    if (c >= keys.columns || r >= keys.rows) return -1;
    // Not in the gap between two keys.
    if ((px - x) % (kKey + kKeyGap) >= kKey || (py - y) % (kKeyHeight + kKeyGap) >= kKeyHeight) return -1;
    return r * keys.columns + c;
}

void key_matrix(Graphics& g, int x, int y, const KeyMatrix& keys, std::string_view title, bool selected) {
    const Box box = key_matrix_box(x, y, keys);
    selection(g, box, selected);
    g.set_color(white);
    g.out_text_xy(x - 4, y - 16, title);
    for (int r = 0; r < keys.rows; ++r)
        for (int c = 0; c < keys.columns; ++c) {
            const int n = r * keys.columns + c;
            const int left = x + c * (kKey + kKeyGap), top = y + r * (kKeyHeight + kKeyGap);
            // One bit a key, numbered as key_at numbers them; n must stay below 32, the width of
            // the mask.
            const bool down = keys.down >> n & 1;
            g.set_fill_style(solid_fill, down ? yellow : light_grey);
            g.bar(left, top, left + kKey - 1, top + kKeyHeight - 1);
            g.set_color(down ? brown : white);
            g.rectangle(left, top, left + kKey - 1, top + kKeyHeight - 1);
            g.set_color(blue);
            const char label = size_t(n) < keys.labels.size() ? keys.labels[size_t(n)] : ' ';
            centred_text(g, left + kKey / 2, top + (kKeyHeight - 8) / 2, std::string_view(&label, 1));
        }
    g.set_color(white);
}

// The frame reaches 16 pixels from the centre but 28 below it, to take in the title that starts at
// y + 18.
Box push_button_box(int x, int y) { return {x - kButton - 4, y - kButton - 4, x + kButton + 4, y + kButton + 16}; }

void push_button(Graphics& g, int x, int y, bool down, std::string_view title, bool selected) {
    selection(g, push_button_box(x, y), selected);
    g.set_color(white);
    g.set_fill_style(solid_fill, down ? light_red : red);
    g.fill_ellipse(x, y, kButton, kButton);
    if (!down) {  // a button up stands out of its ring
        g.set_color(light_grey);
        g.circle(x, y, kButton - 3);
    }
    g.set_color(white);
    centred_text(g, x, y + kButton + 6, title);
}

}  // namespace korvu::graphics
