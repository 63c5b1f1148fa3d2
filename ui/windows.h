// The window manager: up to 10 overlapping framed windows, each saving what it covers, that
// may be closed in any order; text printed at a window cursor in the window's colour; and the
// line memory that lets the code window be redrawn at another size.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/colors.h"
#include "ui/console.h"

namespace korvu::ui {

struct Win {
    int used = 0;
    int top = 0, left = 0, bottom = 0, right = 0;  // border rectangle, screen rows/columns
    int prev = -1, next = -1;  // neighbours in the stack
    uint8_t attribute = 7;     // colour of text printed into the window
    int row = 1, col = 1;      // window cursor, relative to the top-left border corner
    int shadow = 0;
    std::vector<Cell> array;   // the screen under the window (rows top..bottom+1, cols left-1..right)
};

class WindowManager {
public:
    WindowManager(Console& con, const Colors& colors);

    Console& con;
    const Colors& colors;

    std::array<Win, 20> _screen;  // only slots 0-9 are handed out
    int window_active = 0;
    uint64_t closes = 0;  // windows closed so far: what they covered has been put back
    int window_last = -1;
    int code = -1;  // the code window
    int reg = -1;   // the register window

    // Code-window line memory: what was printed into the code window, to redraw it.
    static constexpr int kLineWidth = 80;
    std::array<std::string, 25> code_text;
    std::array<int, 25> code_branch{};
    std::array<bool, 25> code_hilite{};
    int code_view_pointer = 0;
    int code_screen_depth = 22;
    bool restoring = false;
    int branch_code = 0;
    int right_margin = 79;
    void clear_line_memory();

    // Every failure here ends the program through this (the fatal error panel).
    std::function<void(std::string_view)> fatal;

    int open_window(int upper_row, int upper_col, int lower_row, int lower_col, bool shadow);
    int close_window(int wind);
    void locate_window(int wind, int row, int col);
    void read_window_cursor(int wind, int& x, int& y);
    void print_window(int wind, std::string_view s);
    void cls_window(int wind);
    void scroll_window(int wind, int lines, int direction);
    void color_window(int wind, uint8_t attribute);
    uint16_t color(int foreground, int background);
    // flag 0 copies the rectangle (top row, left col, bottom row, right col) into `buf`,
    // flag 1 back onto the screen; false when that cannot be done.
    bool save_restore(int tx, int ty, int bx, int by, std::vector<Cell>& buf, int flag);
    void restore_text();

    bool is_open(int wind) const { return wind >= 0 && wind < 10 && _screen[size_t(wind)].used; }

private:
    void die(std::string_view message);
    bool save_area(const Win& w, std::vector<Cell>& buf);
    bool restore_area(const Win& w, const std::vector<Cell>& buf);
    bool restore_own(const Win& w, const std::vector<Cell>& image);
    static bool draws(const Win& w, int r, int c);
    void put_cell(int wind, int r, int c, uint8_t ch, uint8_t attr);
};

}  // namespace korvu::ui
