// The COP watchdog and the clock monitor of the chip-exact mode, and the reset either gives.
//
// The watchdog's count is planned like a timer event (cop_timeout joins plan_events), so a run
// pays for it only on the slow path, and nothing at all while CONFIG's NOCOP is set or in the
// classic mode.
#include "cpu/format.h"
#include "cpu/machine.h"

namespace korvu {

namespace {

constexpr int64_t divider = int64_t(1) << 15;  // E/2^15: one watchdog tick
constexpr uint8_t CME = 0x08, DISR = 0x08;     // OPTION, TEST1
constexpr uint16_t COP_VECTOR = 0xFFFA, CLOCK_MONITOR_VECTOR = 0xFFFC;

}  // namespace

std::string config_refusal(uint8_t config, bool exact) {
    if (exact || (config & 0x04)) return {};
    return format("CONFIG %02X turns the COP watchdog on, which runs in exact mode", config);
}

bool Machine::resets_disabled() const { return mem_ && (mem_[uint16_t(reg_base + reg::TEST1)] & DISR); }

int64_t Machine::cop_timeout() const {
    if (!cop_enabled() || reset_pending != ResetCause::none) return INT64_MAX;
    const int64_t ticks = int64_t(1) << (2 * (mem_[uint16_t(reg_base + reg::OPTION)] & 0x03));
    return cop_start + (cop_count_from + ticks) * divider;
}

// $55 arms the clearing, $AA then clears the count; any number of instructions may run in
// between, and other values change nothing.
void Machine::cop_write(uint8_t value) {
    if (value == 0x55) {
        cop_armed = true;
    } else if (value == 0xAA && cop_armed) {
        cop_armed = false;
        cop_count_from = (cycles - cop_start) / divider + 1;
        timer_changed();
    }
}

// After the cycles of an instruction: the count passed the time-out.
void Machine::cop_check() {
    const int64_t due = cop_timeout();
    if (cycles > due) request_reset(ResetCause::cop, due);
}

bool Machine::clock_monitor_trips() const {
    return exact() && mem_ && (mem_[uint16_t(reg_base + reg::OPTION)] & CME) && !resets_disabled();
}

void Machine::request_reset(ResetCause cause, int64_t at) {
    if (reset_pending != ResetCause::none) return;
    reset_pending = cause;
    reset_pending_at = at;
    want_attention();
}

// Every register to its reset value, as the chip's reset leaves it, the divider started at the
// reset's cycle, and the vector of the cause fetched. The cycle count goes on: time does not
// start again as at a user reset.
void Machine::chip_reset() {
    const ResetCause cause = reset_pending;
    const int64_t at = reset_pending_at < 0 ? cycles : reset_pending_at;
    reset_pending = ResetCause::none;
    pwr_reset();
    cop_start = at;
    if (calls) calls->clear();
    const uint16_t vector = cause == ResetCause::cop ? COP_VECTOR : CLOCK_MONITOR_VECTOR;
    qq = vector;
    pc = read_vector(vector);
    text = InsnText{};
    text.kind = InsnText::reset;
    text.entered = vector;
    text.vector_target = pc;
    host.stat_write(cause == ResetCause::cop
                        ? format("COP watchdog timed out at cycle %lld: chip reset through $FFFA", (long long)at)
                        : format("Clock monitor: STOP halted the clock with CME set at cycle %lld: chip reset through $FFFC",
                                 (long long)at));
    host.chip_reset(cause, at);
}

}  // namespace korvu
