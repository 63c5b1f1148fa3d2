// The drawing elements of the parts on a board: a character LCD's glass and the keys of a
// keypad or a push-button. Like the other elements they are given plain values, not the
// parts themselves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graphics/io_elements.h"

namespace korvu::graphics {

// What a character LCD shows: one string a row, each cell a code page 437 character but for
// codes 0-15, the user's characters (8-15 the same as 0-7); the 64 bytes of its character RAM
// (eight characters of eight rows, the low five bits the dots, bit 4 the leftmost); its cursor.
struct LcdGlass {
    std::vector<std::string> rows;
    std::vector<uint8_t> cgram;
    int columns = 16;
    bool display_on = true;
    int cursor_row = -1, cursor_column = -1;  // -1: the cursor is not on the glass
    bool cursor_on = false;                   // the underline
    bool blink_dark = false;                  // the blinking block, in its lit half
};

// The glass at (x, y) (its top left), with its title above.
void lcd_glass(Graphics& g, int x, int y, const LcdGlass& glass, std::string_view title);
// Its size in pixels for `columns` x `rows` characters.
Box lcd_box(int x, int y, int columns, int rows);

// A matrix of keys at (x, y), row by row, each showing its label; the keys down (bit n for
// key n) are lit; `selected` frames the whole.
struct KeyMatrix {
    int rows = 4, columns = 4;
    std::string labels;  // one character a key
    uint32_t down = 0;
};
void key_matrix(Graphics& g, int x, int y, const KeyMatrix& keys, std::string_view title, bool selected);
// The key under (px, py), or -1.
int key_at(int x, int y, const KeyMatrix& keys, int px, int py);
Box key_matrix_box(int x, int y, const KeyMatrix& keys);

// A round push-button centred on (x, y), lit while down, its title below.
void push_button(Graphics& g, int x, int y, bool down, std::string_view title, bool selected);
Box push_button_box(int x, int y);

}  // namespace korvu::graphics
