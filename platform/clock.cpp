/*
 * Time comes from the monotonic steady clock, so readings suit only differences, and non-positive
 * sleeps return at once.
 */
#include "platform/clock.h"

#include <chrono>
#include <thread>

namespace korvu::platform {

int64_t SystemClock::now_ms() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void SystemClock::sleep_ms(int64_t ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace korvu::platform
