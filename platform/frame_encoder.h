// Turns the virtual screen into the bytes a terminal needs to show it, sending only the cells
// that changed since the last frame, with each colour and mode switch made only when the next
// cell needs it. It knows the terminal only through its control strings, so it runs (and is
// tested) without a terminal.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/colour_map.h"
#include "platform/screen.h"

namespace korvu::platform {

// The terminal's control strings, taken from its description; an empty string is a mode the
// terminal does not have.
struct TermCaps {
    int colours = 0;  // 16, 8 (bright as bold) or 0 (none)
    std::string attrs_off, bold, blink, reverse;
    std::array<std::string, 16> foreground;  // by terminal colour number
    std::array<std::string, 8> background;
    std::vector<std::string> move;  // cursor to (row, col): kRows * kCols strings, row-major
    std::string clear;              // clears the screen and homes the cursor
    std::string cursor_hidden, cursor_normal, cursor_block;
    // Writing the bottom-right cell would scroll the screen: wrap is switched off around it
    // (`wrap_off`, `wrap_on`), or the cell is left alone when the terminal cannot do that.
    bool last_cell_scrolls = false;
    std::string wrap_off, wrap_on;
};

// A control string without its padding delays ("$<5>", "$<2*/>"): the terminal description
// asks for them from slow terminals; sent as they are they would show on the screen.
std::string without_padding(std::string_view s);

class FrameEncoder {
public:
    explicit FrameEncoder(TermCaps caps);

    // Appends to `out` what brings the terminal from the last frame to `screen` (visible
    // cells, pointer included, then the cursor's shape and position).
    void encode(const Screen& screen, std::string& out);
    // Forgets what the terminal shows: the next frame clears it and sends every cell (first
    // frame, after a resize, after a child process had the terminal).
    void invalidate();

    const TermCaps& caps() const { return caps_; }

private:
    void pen(uint8_t attr, std::string& out);
    void move_to(int row, int col, std::string& out);

    struct Glyph {
        char bytes[4];
        uint8_t size;
    };
    TermCaps caps_;
    std::array<Glyph, 256> glyphs_;       // UTF-8 of each PC character
    std::array<TermAttr, 256> attrs_;     // terminal form of each PC attribute
    std::array<Cell, kRows * kCols> last_;  // what the terminal shows
    bool valid_ = false;                  // false: the terminal's picture is unknown
    int row_ = -1, col_ = -1;             // the terminal's cursor, -1 when unknown
    TermAttr pen_;                        // the terminal's current colours and modes
    bool pen_known_ = false;
    int cursor_mode_ = -1;                // 0 hidden, 1 normal, 2 block, -1 unknown
};

}  // namespace korvu::platform
