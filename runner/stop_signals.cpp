#include "runner/stop_signals.h"

#include <csignal>

namespace korvu::run {

namespace {

volatile std::sig_atomic_t first_signal = 0;
constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction before[3];

extern "C" void on_stop_signal(int sig) {
    if (first_signal == 0) {
        first_signal = sig;
        return;
    }
    // The second: the default action, now (signal() and raise() are safe in a handler).
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

StopSignals::StopSignals() {
    first_signal = 0;
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;  // a write in progress goes on: the report is written whole
    for (int i = 0; i < 3; ++i) ::sigaction(handled[i], &sa, &before[i]);
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 3; ++i) ::sigaction(handled[i], &before[i], nullptr);
}

int StopSignals::caught() { return first_signal; }

const char* signal_name(int sig) {
    switch (sig) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "a signal";
    }
}

}  // namespace korvu::run
