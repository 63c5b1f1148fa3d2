// The serial terminal window: what the simulated program sends through its serial port,
// scrolling in a window below the code window, with a scroll-back of its last lines. While
// the window has the focus, the keys typed go to the serial receiver (through the simulator
// screen's Host side).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/sim_screen.h"

namespace korvu {

inline constexpr int kSerialHelp = 57;  // the help topic while the window has the focus

class SerialWindow {
public:
    static constexpr int kRows = 9;         // frame rows, the frame included
    static constexpr int kLargeTop = 7;     // shown larger: from here, the code window above it
    static constexpr std::size_t kKeptLines = 1000;  // the scroll-back

    explicit SerialWindow(ui::SimScreen& scr) : scr_(scr) {}
    bool open() const { return win_ >= 0; }
    bool focused = false;
    bool large = false;  // over most of the code window's rows
    // The top frame row of the window when its bottom frame row is `bottom`.
    int top_for(int bottom) const { return large ? kLargeTop : bottom - kRows + 1; }
    // Opens it (or draws it again) with its frame from row `top` to `bottom`, from column 3
    // to `right`.
    void show(int top, int bottom, int right);
    void hide();
    // A byte the program sent, kept and shown as a terminal would: CR back to the line's
    // start, LF a new line, backspace one column back; other control characters are dropped.
    void put(uint8_t byte);
    // Pages back (positive) or forward (negative) through the lines kept; false when it
    // cannot go further that way.
    bool scroll(int pages);
    int lines_back() const { return back_; }
    const std::vector<std::string>& lines() const { return lines_; }

private:
    void draw();
    void border(int row, std::string_view text);  // a frame row with `text` on it, cut to fit
    int width() const { return right_ - 3 - 1; }
    int text_rows() const { return bottom_ - top_ - 1; }
    ui::SimScreen& scr_;
    int win_ = -1;
    int top_ = 0, bottom_ = 0, right_ = 79;
    std::vector<std::string> lines_{std::string()};  // the last line is the one being written
    std::size_t col_ = 0;
    int back_ = 0;  // lines scrolled back from the newest
};

}  // namespace korvu
