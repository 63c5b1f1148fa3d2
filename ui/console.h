// The screen, keyboard and mouse primitives of the text interface, and the console-library
// calls (cursor at (column, row), text attribute, console output, clear screen, rectangle
// copies) that the dialogs use beside them.
//
// Positions are 1-based, (row, column), on 80 x 25, except gotoxy's (column, row).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/format.h"
#include "platform/platform.h"
#include "ui/line_field.h"

namespace korvu::ui {

using platform::Cell;

class Console {
public:
    explicit Console(platform::Platform& p);

    platform::Platform& platform;
    platform::Screen& screen() { return platform.screen(); }

    // --- shared state --------------------------------------------------------------------
    uint16_t attr = 7;         // drawing attribute (low byte) of qprint, h_bar, box, scroll ...
    int cursor_status = 1;     // 1 while the text cursor is visible
    int quiet_mode = 0;        // nonzero silences bloop
    uint16_t mse_xin = 0, mse_yin = 0;  // last mouse position read, driver units
    int mouse_present = 0;
    int mouse_cursor_on = 0;
    int m_fake = 1;            // the answer to "Is there a mouse?"
    // Shows a one-line message (the simulator screen's stat_write); set by its owner.
    std::function<void(std::string_view)> message;

    // --- character output at the cursor, in attr ----------------------------------------
    void qprint(uint8_t ch);
    void qprintf(std::string_view s);
    void h_bar(int count, uint8_t ch);
    void v_bar(int count, uint8_t ch);
    void box(int upper_row, int upper_col, int lower_row, int lower_col, bool shadow);

    // --- cursor --------------------------------------------------------------------------
    void locate(int row, int col);
    platform::Screen::Cursor getcursor() { return screen().cursor; }
    void hide_cursor();
    void show_cursor();

    // --- scrolling and blanking ----------------------------------------------------------
    void scroll(int top, int left, int bottom, int right, int lines, int direction);
    void videoff() { screen().blanked = true; }
    void videoon();

    // --- keyboard ------------------------------------------------------------------------
    uint16_t read_key() { return platform.read_key(); }
    uint16_t peek_key() { return platform.peek_key(); }

    // How a line of input ended.
    enum class Line {
        text,      // Enter: `s` holds the line (possibly empty)
        escape,    // Esc: `s` is the single character 27
    };
    // The characters a prompt takes; any other beeps and is not taken.
    enum class Accept {
        text,         // printable characters
        hexadecimal,  // 0-9, A-F, a-f
        decimal,      // 0-9
        address,      // an address: hexadecimal digits, or a label (letters, digits, _ . $)
    };
    // Reads a line of at most max_length - 1 characters at the cursor. Characters past that are
    // dropped, the first of them with a beep; they never reach whatever reads keys next. With a
    // `width`, the line is shown in that many cells and scrolls inside them when it is longer.
    Line igets(std::string& s, int max_length, Accept accept = Accept::text, int width = 0);
    // One answer in a dialog: a key, or a mouse click on a screen cell (1-based row, column).
    struct Input {
        uint16_t key = 0;
        int row = 0, col = 0;
        bool right_button = false;
    };
    // Waits for a key, or with a mouse for a key or a click.
    Input next_input();
    int press_return();

    // --- mouse ---------------------------------------------------------------------------
    int m_reset();
    void M_showcur();
    void M_hidecur();
    void m_showcur();
    void m_hidecur();
    int m_readloc();
    void m_setloc(int x, int y);
    void m_setylim(int min, int max);  // horizontal range, as the driver call is used
    void m_setxlim(int min, int max);  // vertical range

    // --- sound and time ------------------------------------------------------------------
    void bloop();
    void delay(int ms) { platform.delay(ms); }

    // --- console library -----------------------------------------------------------------
    void gotoxy(int col, int row) { locate(row, col); }
    void textattr(uint8_t a) { text_attr_ = a; }
    uint8_t text_attribute() const { return text_attr_; }
    void putch(uint8_t ch);               // in the text attribute; \n \r \b \a act
    void cputs(std::string_view s);
    void cprintf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void clrscr();                        // whole screen in the text attribute, cursor (1, 1)
    // Rectangle copies with (left, top, right, bottom) corners; false when the rectangle
    // leaves the screen or no memory is left.
    bool gettext(int left, int top, int right, int bottom, std::vector<Cell>& buf);
    bool puttext(int left, int top, int right, int bottom, const std::vector<Cell>& buf);

private:
    void advance();
    uint8_t text_attr_ = 7;
};

using korvu::format;  // What a dialog changes and gives back when it closes: the drawing attribute, the text cursor,
// and the mouse pointer it shows while it waits for a click.
struct DialogState {
    explicit DialogState(Console& c)
        : con(c), attr(c.attr), cursor(c.cursor_status), pointer(c.mouse_cursor_on) {}
    void restore() const {
        if (!pointer) con.m_hidecur();
        con.attr = attr;
        if (cursor)
            con.show_cursor();
        else
            con.hide_cursor();
    }
    Console& con;
    uint16_t attr;
    int cursor;
    int pointer;
};

// printf into a std::string

}  // namespace korvu::ui
