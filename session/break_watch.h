// The break and watch points of a session: what they hold, apart from the windows and editors
// that show and change them.
#pragma once

#include <array>
#include <cstdint>

namespace korvu {

struct BreakWatchPoints {
    std::array<uint16_t, 11> breakpoints{};  // slots 0-9 in use; 0 is an empty slot
    std::array<uint16_t, 40> watchpoints{};  // slots 0-27 in use
    std::array<uint16_t, 40> w_used{};       // a watch slot holds an address (0 may be one)
    bool zero_watchpoints = false;
    int watchpoint = -1;                     // the watch window
    int wp_tx = 2, wp_ty = 44, wp_bx = 19, wp_by = 66;  // its rectangle
};

}  // namespace korvu
