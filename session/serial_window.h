// The serial terminal window: what the simulated program sends through its serial port,
// scrolling in a window below the code window. While the window has the focus, the keys typed
// go to the serial receiver (through the simulator screen's Host side).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ui/sim_screen.h"

namespace korvu {

inline constexpr int kSerialHelp = 57;  // the help topic while the window has the focus

class SerialWindow {
public:
    static constexpr int kRows = 9;  // frame rows, the frame included

    explicit SerialWindow(ui::SimScreen& scr) : scr_(scr) {}
    bool open() const { return win_ >= 0; }
    bool focused = false;
    // Opens it (or draws it again) with its frame from row `top` to `top + kRows - 1`, from
    // column 3 to `right`.
    void show(int top, int right);
    void hide();
    // A byte the program sent, kept and shown as a terminal would: CR back to the line's
    // start, LF a new line, backspace one column back; other control characters are dropped.
    void put(uint8_t byte);
    const std::vector<std::string>& lines() const { return lines_; }

private:
    void draw();
    int width() const { return right_ - 3 - 1; }
    ui::SimScreen& scr_;
    int win_ = -1;
    int top_ = 0, right_ = 79;
    std::vector<std::string> lines_{std::string()};  // the last line is the one being written
    std::size_t col_ = 0;
};

}  // namespace korvu
