// SIGINT, SIGTERM and SIGHUP during a run: the first one is noted for the run to stop at and
// report (stop "signal", status 128 + its number); a second one ends the process at once, as the
// signal's default would have.
#pragma once

namespace korvu::run {

class StopSignals {
public:
    // Catches the three signals until destroyed (their earlier handlers are put back then).
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The number of the first signal caught, 0 while none has come.
    static int caught();
};

// "SIGINT", "SIGTERM", "SIGHUP"; "a signal" for another.
const char* signal_name(int sig);

}  // namespace korvu::run
