// The one clock of the system: delays, the 2-second messages, the clock panel, pauses.
// Tests use the virtual clock, whose sleeps only move its time forward.
#pragma once

#include <cstdint>

namespace korvu::platform {

class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t now_ms() = 0;
    virtual void sleep_ms(int64_t ms) = 0;
};

class SystemClock final : public Clock {
public:
    int64_t now_ms() override;
    void sleep_ms(int64_t ms) override;
};

class VirtualClock final : public Clock {
public:
    int64_t now_ms() override { return now_; }
    void sleep_ms(int64_t ms) override {
        if (ms > 0) now_ += ms;
    }

private:
    int64_t now_ = 0;
};

}  // namespace korvu::platform
