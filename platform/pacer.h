// Keeps a run of the simulated chip to the wall clock: at speed 1 an E-cycle takes as long as on
// the chip, at 0.5 twice as long. The run goes a slice at a time and the pacer says how long to
// wait before the next one, so a paced run sleeps instead of spinning. A run that falls behind
// (the host is too slow, or the run stood still in a dialog) is not made to catch up in a burst:
// the pacer takes the present as its new start.
#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace korvu::platform {

class Pacer {
public:
    // How far behind the run may fall before the pacer gives the lost time up.
    static constexpr int64_t max_lag_ms = 250;
    // A paced run goes this much wall time between two looks at the pacer.
    static constexpr int64_t slice_ms = 10;

    explicit Pacer(Clock& clock) : clock_(clock) {}

    // `speed` times `e_clock_hz` E-cycles per wall second; a speed of 0 or less runs as fast as
    // the host can (the pacer then never waits). Takes the next start() as its start.
    void set(double speed, double e_clock_hz);
    bool paced() const { return rate_ > 0.0; }
    double speed() const { return speed_; }

    // The run stands at `cycles` now.
    void start(int64_t cycles);
    // The cycle up to which the run goes before it asks again (a slice of wall time on).
    int64_t slice_end(int64_t cycles) const;
    // The wall milliseconds until the run may go on from `cycles`: 0 when it is due or behind.
    // Starts again from the present when the run fell more than max_lag_ms behind.
    int64_t wait_ms(int64_t cycles);
    // Sleeps on the clock until the run may go on from `cycles`.
    void pace(int64_t cycles);

private:
    Clock& clock_;
    double speed_ = 0.0;
    double rate_ = 0.0;  // E-cycles per wall millisecond; 0: not paced
    bool started_ = false;
    int64_t start_ms_ = 0;
    int64_t start_cycles_ = 0;
};

// A speed as the user gives it: "max" (0, as fast as the host can) or a number above 0 and up to
// max_speed (1, 0.5, 2.25). False for anything else. speed_text writes it back the same way.
inline constexpr double max_speed = 1000.0;
bool parse_speed(const char* text, double& speed);
const char* speed_text(double speed, char (&buffer)[32]);

}  // namespace korvu::platform
