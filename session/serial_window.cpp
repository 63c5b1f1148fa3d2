/*
 * Keeps the serial output as lines of text and shows a page of them in a framed window. put()
 * edits the last line and redraws; scroll() moves back_, the distance from the newest line, and
 * draw() works out from it which lines to show. Bytes are kept while the window is closed too,
 * because draw() then simply returns, and show() displays them later.
 */
#include "session/serial_window.h"

#include <algorithm>

namespace korvu {

void SerialWindow::show(int top, int bottom, int right) {
    hide();
    top_ = top;
    bottom_ = bottom;
    right_ = right;
    auto& con = scr_.con;
    con.attr = scr_.colors.frame_colors;
    // On failure win_ stays negative, so open() remains false and drawing is skipped.
    win_ = scr_.wm.open_window(top_, 3, bottom_, right_, false);
    if (win_ < 0) {
        scr_.error_panel("Failure opening serial window", 1);
        return;
    }
    scr_.wm.color_window(win_, scr_.colors.char_colors);
    draw();
}

void SerialWindow::hide() {
    if (win_ < 0) return;
    scr_.wm.close_window(win_);
    win_ = -1;
}

void SerialWindow::border(int row, std::string_view text) {
    auto& con = scr_.con;
    // The whole frame row again: a shorter title leaves nothing of a longer one behind.
    con.attr = scr_.colors.frame_colors;
    con.locate(row, 4);
    con.h_bar(std::max(0, right_ - 4), 205);
    if (text.empty()) return;
    con.attr = scr_.colors.hi_lite;
    con.locate(row, 5);
    con.qprintf(std::string(text.substr(0, std::size_t(std::max(0, right_ - 5)))));
}

void SerialWindow::draw() {
    if (win_ < 0) return;
    auto& con = scr_.con;
    auto& wm = scr_.wm;
    border(top_, focused ? "< Serial: keys to the SCI, Esc: commands >" : "< Serial (Alt-S: type to the SCI) >");
    border(bottom_, back_ > 0 ? ui::format("< %d lines back, PgDn >", back_) : std::string());
    con.attr = scr_.colors.char_colors;
    const std::size_t rows = std::size_t(std::max(0, text_rows()));
    const std::size_t end = lines_.size() - std::min(lines_.size(), std::size_t(back_));
    const std::size_t first = end > rows ? end - rows : 0;
    for (std::size_t r = 0; r < rows; ++r) {
        const std::size_t n = first + r;
        std::string text = n < end ? lines_[n] : std::string();
        // Padding to the full width wipes what the row showed before.
        text.resize(std::size_t(std::max(0, width())), ' ');
        wm.locate_window(win_, int(r) + 1, 1);
        wm.print_window(win_, text);
    }
}

bool SerialWindow::scroll(int pages) {
    const int page = std::max(1, text_rows() - 1);  // a line of the last page stays in view
    // 100 lines in 7 rows allow 93 back, which puts the oldest line on the top row.
    const int most = std::max(0, int(lines_.size()) - text_rows());
    const int to = std::clamp(back_ + pages * page, 0, most);
    if (to == back_) return false;
    back_ = to;
    draw();
    return true;
}

void SerialWindow::put(uint8_t byte) {
    if (byte == '\n') {
        lines_.emplace_back();
        col_ = 0;
        // Scrolled back, the view stays on the lines it shows.
        if (back_ > 0) ++back_;
        // lines_ is never empty, since only a surplus line is erased; lines_.back() relies on
        // that.
        if (lines_.size() > kKeptLines) {
            lines_.erase(lines_.begin());
            back_ = std::min(back_, int(lines_.size()) - std::max(1, text_rows()));
            back_ = std::max(back_, 0);
        }
    } else if (byte == '\r') {
        col_ = 0;
    } else if (byte == 8) {
        if (col_ > 0) --col_;
    } else if (byte >= 0x20) {
        // At a width of 75 the 76th character starts a new line.
        if (col_ >= std::size_t(std::max(1, width()))) put('\n');
        std::string& last = lines_.back();
        // After a CR or backspace, typing overwrites. col_ never passes the line's end, so
        // push_back lands exactly at col_.
        if (col_ < last.size())
            last[col_] = char(byte);
        else
            last.push_back(char(byte));
        ++col_;
    }
    draw();
}

}  // namespace korvu
