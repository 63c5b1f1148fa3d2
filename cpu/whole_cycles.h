// Periods the machine works out in floating point from its clock (the RTI rate, the EEPROM's
// 10 ms), as whole cycles.
#pragma once

#include <cstdint>

namespace korvu {

// Truncated to whole cycles; 0 for a period that is not above 0 (or not a number), and at most
// 2^53 cycles, so that a clock far beyond any 68HC11's still gives a count an int64_t holds with
// room for the timer's sums.
inline int64_t whole_cycles(double period) {
    constexpr int64_t most = int64_t(1) << 53;
    if (!(period > 0.0)) return 0;
    return period >= double(most) ? most : int64_t(period);
}

}  // namespace korvu
