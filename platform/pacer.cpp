/*
 * Converts cycle counts to wall time from a single anchor, a clock reading paired with a cycle
 * count, so rounding does not add up from slice to slice. The caller runs to slice_end, then pace
 * sleeps off any lead.
 */
#include "platform/pacer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace korvu::platform {

void Pacer::set(double speed, double e_clock_hz) {
    speed_ = speed > 0.0 && e_clock_hz > 0.0 ? speed : 0.0;
    rate_ = speed_ * e_clock_hz / 1000.0;
    started_ = false;
}

void Pacer::start(int64_t cycles) {
    start_ms_ = clock_.now_ms();
    start_cycles_ = cycles;
    started_ = true;
}

int64_t Pacer::slice_end(int64_t cycles) const {
    if (!paced()) return INT64_MAX;
    // At least one cycle, or a rate below 0.1 would truncate to an empty slice.
    return cycles + std::max<int64_t>(1, int64_t(rate_ * double(slice_ms)));
}

int64_t Pacer::wait_ms(int64_t cycles) {
    if (!paced()) return 0;
    // A count below the anchor, as after a counter reset, needs a new anchor.
    if (!started_ || cycles < start_cycles_) {
        start(cycles);
        return 0;
    }
    // The time of `cycles` from the start, rounded up: a run never goes on before its time.
    const double due = double(start_ms_) + std::ceil(double(cycles - start_cycles_) / rate_);
    const int64_t now = clock_.now_ms();
    // At rate 1000 from 0, cycle 5500 is due at 6 ms: at 4 ms wait 2, at 257 start again.
    if (double(now) > due + double(max_lag_ms)) {
        start(cycles);
        return 0;
    }
    return double(now) >= due ? 0 : int64_t(due - double(now));
}

void Pacer::pace(int64_t cycles) {
    if (const int64_t ms = wait_ms(cycles); ms > 0) clock_.sleep_ms(ms);
}

bool parse_speed(const char* text, double& speed) {
    if (std::strcmp(text, "max") == 0) {
        speed = 0.0;
        return true;
    }
    // strtod itself would skip leading blanks and accept a sign.
    if (!*text || std::strchr(" \t\n+-", *text)) return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    // NaN passes both range comparisons, so isfinite has to catch it.
    if (*end || !std::isfinite(v) || v <= 0.0 || v > max_speed) return false;
    speed = v;
    return true;
}

const char* speed_text(double speed, char (&buffer)[32]) {
    if (speed <= 0.0) return "max";
    // The result lives in the caller's buffer, unlike the literal "max".
    std::snprintf(buffer, sizeof buffer, "%g", speed);
    return buffer;
}

}  // namespace korvu::platform
