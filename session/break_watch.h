// The break and watch points of a session: what they hold, apart from the windows and editors
// that show and change them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "debug/data_breakpoints.h"

namespace korvu {

struct BreakWatchPoints {
    std::array<uint16_t, 11> breakpoints{};  // slots 0-9 in use; 0 is an empty slot
    std::array<uint16_t, 40> watchpoints{};  // slots 0-27 in use
    std::array<uint16_t, 40> w_used{};       // a watch slot holds an address (0 may be one)
    std::array<debug::DataCondition, 40> w_break{};  // when a used slot also stops execution
    std::array<uint8_t, 40> w_value{};               // the value of an "equals" condition
    // The data breakpoints of the used slots 0-27.
    std::vector<debug::DataBreakpoint> data_breakpoints() const {
        std::vector<debug::DataBreakpoint> out;
        for (std::size_t i = 0; i < 28; ++i)
            if (w_used[i] && w_break[i] != debug::DataCondition::none)
                out.push_back({watchpoints[i], w_break[i], w_value[i]});
        return out;
    }
    bool zero_watchpoints = false;
    int watchpoint = -1;                     // the watch window
    int wp_tx = 2, wp_ty = 44, wp_bx = 19, wp_by = 66;  // its rectangle
};

}  // namespace korvu
