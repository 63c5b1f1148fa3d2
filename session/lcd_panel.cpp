/*
 * Shows a character LCD as text in a framed window and repaints it only on change. Opening closes
 * the previous window and paints everything; later refreshes read the controller through the kept
 * pointer, so the LCD must outlive the open window. Rows and cursor cell are remembered for
 * comparison.
 */
#include "session/lcd_panel.h"

#include <algorithm>

namespace korvu {

std::vector<std::string> LcdPanel::text_of(const devices::Hd44780& c) {
    std::vector<std::string> rows = c.lines();
    for (std::string& row : rows)
        for (char& ch : row) {
            // Unsigned first, since a negative char would pass the test below 16.
            const uint8_t code = uint8_t(ch);
            ch = char(code < 16 ? kUserCharacter : devices::rom_character(code));
        }
    return rows;
}

void LcdPanel::show(int top, int right, const devices::Lcd& lcd) {
    hide();
    lcd_ = &lcd;
    top_ = top;
    right_ = right;
    auto& con = scr_.con;
    con.attr = scr_.colors.frame_colors;
    win_ = scr_.wm.open_window(top_, 3, top_ + rows(lcd) - 1, right_, false);
    if (win_ < 0) {
        scr_.error_panel("Failure opening LCD window", 1);
        return;
    }
    scr_.wm.color_window(win_, scr_.colors.char_colors);
    con.attr = scr_.colors.hi_lite;
    con.locate(top_, 5);
    const std::string title = "< LCD " + lcd.name() + " (Alt-Y) >";
    // Cut to stay inside the frame: with right_ 40, 34 characters fill columns 5 to 38.
    con.qprintf(title.substr(0, size_t(std::max(0, right_ - 6))));
    draw(true);
}

void LcdPanel::hide() {
    if (win_ < 0) return;
    scr_.wm.close_window(win_);
    win_ = -1;
    shown_.clear();
}

void LcdPanel::refresh() {
    if (win_ >= 0) draw(false);
}

void LcdPanel::draw(bool whole) {
    const devices::Hd44780& c = lcd_->controller();
    const std::vector<std::string> rows = text_of(c);
    int cursor_row = -1, cursor_column = -1;
    if (!c.display_on() || !(c.cursor_on() || c.blink_on()) || !c.cursor_cell(cursor_row, cursor_column))
        cursor_row = cursor_column = -1;
    // A cursor move alone also repaints all rows, which wipes the old highlight.
    if (!whole && rows == shown_ && cursor_row == cursor_row_ && cursor_column == cursor_column_) return;
    auto& wm = scr_.wm;
    const int width = std::max(0, right_ - 3 - 1);
    for (size_t r = 0; r < rows.size(); ++r) {
        std::string line = " " + rows[r];
        line.resize(size_t(width), ' ');
        wm.locate_window(win_, int(r) + 1, 1);
        wm.print_window(win_, line);
    }
    // Cell 0 sits in window column 2, after the leading blank; at width 36, column 34 is the last
    // highlighted.
    if (cursor_row >= 0 && cursor_column + 2 <= width) {
        wm.color_window(win_, scr_.colors.hi_lite);
        wm.locate_window(win_, cursor_row + 1, cursor_column + 2);
        wm.print_window(win_, std::string(1, rows[size_t(cursor_row)][size_t(cursor_column)]));
        wm.color_window(win_, scr_.colors.char_colors);
    }
    shown_ = rows;
    cursor_row_ = cursor_row, cursor_column_ = cursor_column;
}

}  // namespace korvu
