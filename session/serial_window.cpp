#include "session/serial_window.h"

#include <algorithm>

namespace korvu {

namespace {
constexpr std::size_t kKeptLines = 200;
}

void SerialWindow::show(int top, int right) {
    hide();
    top_ = top;
    right_ = right;
    auto& con = scr_.con;
    con.attr = scr_.colors.frame_colors;
    win_ = scr_.wm.open_window(top_, 3, top_ + kRows - 1, right_, false);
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

void SerialWindow::draw() {
    if (win_ < 0) return;
    auto& con = scr_.con;
    auto& wm = scr_.wm;
    const int text_rows = kRows - 2;
    con.attr = scr_.colors.hi_lite;
    con.locate(top_, 5);
    con.qprintf(focused ? "< Serial: keys to the SCI, Esc: commands >" : "< Serial (Alt-S: type to the SCI) >");
    con.attr = scr_.colors.char_colors;
    const std::size_t first = lines_.size() > std::size_t(text_rows) ? lines_.size() - std::size_t(text_rows) : 0;
    for (int r = 0; r < text_rows; ++r) {
        std::size_t n = first + std::size_t(r);
        std::string text = n < lines_.size() ? lines_[n] : std::string();
        text.resize(std::size_t(std::max(0, width())), ' ');
        wm.locate_window(win_, r + 1, 1);
        wm.print_window(win_, text);
    }
}

void SerialWindow::put(uint8_t byte) {
    if (byte == '\n') {
        lines_.emplace_back();
        col_ = 0;
        if (lines_.size() > kKeptLines) lines_.erase(lines_.begin());
    } else if (byte == '\r') {
        col_ = 0;
    } else if (byte == 8) {
        if (col_ > 0) --col_;
    } else if (byte >= 0x20) {
        if (col_ >= std::size_t(std::max(1, width()))) put('\n');
        std::string& last = lines_.back();
        if (col_ < last.size())
            last[col_] = char(byte);
        else
            last.push_back(char(byte));
        ++col_;
    }
    draw();
}

}  // namespace korvu
