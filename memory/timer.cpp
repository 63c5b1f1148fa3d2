// The free-running timer with its prescaler, input captures, output compares and overflow, the
// real-time interrupt and the gated pulse accumulator, advanced by the cycles of each
// instruction.
//
// cycle_compute (inline in the header) takes a fast path while no timer event can fall inside
// the instruction's cycles: it only counts them, and TCNT catches up when anything looks at the
// register block (sync_timer). Everything else runs here, cycle by
// cycle, and timer_due then works out where the next quiet stretch ends. The results are
// the same cycle for cycle as stepping every cycle.
#include <algorithm>
#include <climits>

#include "cpu/machine.h"
#include "cpu/whole_cycles.h"

namespace korvu {

namespace {

constexpr uint16_t oc_vector[5] = {0xFFE8, 0xFFE6, 0xFFE4, 0xFFE2, 0xFFE0};
constexpr uint8_t TOI = 0x80, RTII = 0x40, PAOVI = 0x20, PAII = 0x10;
constexpr uint8_t TOF = 0x80, RTIF = 0x40, PAOVF = 0x20, PAIF = 0x10;
constexpr uint8_t PA_GATED = 0x60;  // PAEN and PAMOD

}  // namespace

int64_t Machine::determine_RTI_rates() {
    unsigned rtr = mem_ ? mem_[uint16_t(reg_base + reg::PACTL)] & 0x03 : 0;
    if (exact()) return int64_t(8192) << rtr;  // E / 2^13, divided by 1, 2, 4 or 8
    float f = clock_freq;
    float r;
    if (f >= 2.01f)
        r = 3.91f;
    else if (f == 2.0f)
        r = 4.1f;
    else if (f >= 1.2f)
        r = 6.7f;
    else if (f >= 1.0f)
        r = 8.19f;
    else if (f >= 0.9f)
        r = 8.9f;
    else
        r = 9.2f;
    // The single-precision values are multiplied exactly, then truncated.
    int64_t period = whole_cycles(double(f) * double(r) * 1000.0);
    return std::max<int64_t>(1, period << rtr);
}

void Machine::rti_rearm() {
    RTI_constant = determine_RTI_rates();
    if (exact()) {
        const int64_t into = (cycles - rti_origin) & (RTI_constant - 1);  // the periods are powers of 2
        RTI_cycles = cycles - into + RTI_constant;
    } else {
        RTI_cycles = cycles + RTI_constant;
    }
    timer_changed();
}

void Machine::sync_timer() {
    int64_t elapsed = unsynced_;
    unsynced_ = 0;
    if (elapsed <= 0 || !mem_) return;
    int64_t ticks = ((actual_TCNT & (prescaler - 1)) + elapsed) >> prescale_shift_;
    actual_TCNT = uint16_t(actual_TCNT + elapsed);
    if (ticks) {
        uint8_t* t = &mem_[uint16_t(reg_base + reg::TCNT)];
        uint16_t v = uint16_t((t[0] << 8 | t[1]) + ticks);
        t[0] = uint8_t(v >> 8);
        t[1] = uint8_t(v);
    }
}

void Machine::set_prescaler(uint16_t rate) {
    unsigned shift = 0;
    switch (rate) {
        case 1: shift = 0; break;
        case 4: shift = 2; break;
        case 8: shift = 3; break;
        case 16: shift = 4; break;
        default: return;
    }
    sync_timer();
    prescaler = rate;
    prescale_shift_ = shift;
    timer_changed();
}

// A change of the stimulus falls at its own cycle, also inside an instruction's cycles.
// Up to each change of the stimulus and each time a part acts, at its own cycle.
void Machine::cycle_compute_slow(int n) {
    for (;;) {
        const int64_t change = stimulus.next < stimulus.changes.size() ? stimulus.changes[stimulus.next].cycle : INT64_MAX;
        const int64_t part = wiring ? wiring->due() : INT64_MAX;
        const int64_t at = std::min(change, part);
        if (at > cycles + n) break;
        int k = int(std::max<int64_t>(0, at - cycles));
        if (k) advance_cycles(k);
        n -= k;
        apply_stimulus();
        if (part == at) {
            wiring->act(cycles);
            if (wiring->due() <= cycles) break;  // a part that does not move on acts again next time
        }
    }
    advance_cycles(n);
}

void Machine::advance_cycles(int n) {
    sync_timer();
    if (!mem_) {
        cycles += n;
        return;
    }
    auto R = [this](uint16_t offset) -> uint8_t& { return mem_[uint16_t(reg_base + offset)]; };

    if (cycles <= 64) {
        static constexpr uint16_t rates[4] = {1, 4, 8, 16};
        static constexpr unsigned shifts[4] = {0, 2, 3, 4};
        prescaler = rates[R(reg::TMSK2) & 0x03];
        prescale_shift_ = shifts[R(reg::TMSK2) & 0x03];
    }

    uint16_t toc[5];
    for (int k = 0; k < 5; ++k) toc[k] = uint16_t(R(reg::TOC1 + 2 * k) << 8 | R(reg::TOC1 + 2 * k + 1));
    uint8_t tflg1 = R(reg::TFLG1), tmsk1 = R(reg::TMSK1), tflg2 = R(reg::TFLG2) & 0xF0;
    uint8_t tctl2 = R(reg::TCTL2), pactl = R(reg::PACTL), tmsk2 = R(reg::TMSK2) & 0xF3;
    uint8_t oc1m = R(reg::OC1M) & 0xF8, oc1d = R(reg::OC1D) & 0xF8;

    // When no tick of these cycles compares, wraps, captures, counts a pulse or ends an RTI
    // period (the run loop's own test for its fast path), only the count and TCNT move. An RTI
    // due time behind the count stays for the ticks below.
    const bool quiet = RTI_cycles >= cycles && cycles + n <= timer_due();
    if (quiet) {
        cycles += n;
        unsynced_ += n;
        sync_timer();
    }
    for (int i = 0; i < n && !quiet; ++i) {
        ++actual_TCNT;
        if ((actual_TCNT & (prescaler - 1)) == 0) {
            uint16_t t = uint16_t((R(reg::TCNT) << 8 | R(reg::TCNT + 1)) + 1);
            if (t == 0) {  // TCNT wrapped from $FFFF
                tflg2 |= TOF;
                if (tmsk2 & TOI) interrupt_scheduler(0xFFDE);
            }
            store(uint16_t(reg_base + reg::TCNT), uint8_t(t >> 8));
            store(uint16_t(reg_base + reg::TCNT + 1), uint8_t(t));
            // The chip captures only on pin edges; the every-tick rule stands in for a pin
            // nobody drives, which in the chip-exact mode stays low and so never captures.
            if (tctl2 && !exact()) {
                for (const InputCapture& ic : input_captures) {
                    if (!((tctl2 >> ic.edge_shift) & 0x03)) continue;
                    if (io.driven(Port::A, ic.edge_shift / 2)) continue;  // captures on its edges
                    uint16_t captured = uint16_t(t + 1);
                    store(uint16_t(reg_base + ic.tic), uint8_t(captured >> 8));
                    store(uint16_t(reg_base + ic.tic + 1), uint8_t(captured));
                    if ((tmsk1 & ic.flag) && !(tflg1 & ic.flag)) interrupt_scheduler(ic.vector);
                    tflg1 |= ic.flag;
                }
            }
            uint8_t forced = foc_pending;
            foc_pending = 0;
            for (int k = 0; k < 5; ++k) {
                uint8_t bit = uint8_t(0x80 >> k);
                bool match = t == toc[k];
                if (!match && !(forced & bit)) continue;
                if (tmsk1 & bit) interrupt_scheduler(oc_vector[k]);
                if (match) tflg1 |= bit;
                compare_pins(k, oc1m, oc1d);
            }
        }

        if (cycles == RTI_cycles) {
            RTI_cycles = cycles + RTI_constant;
            if (exact()) {
                tflg2 |= RTIF;  // every period, from the first; the flag is the request
            } else if (RTI_interrupt_being_serviced) {
                // Passed while an RTI interrupt is in service: skipped, but kept ahead.
            } else if (RTI_first_pass) {
                RTI_first_pass = false;
            } else {
                if (tmsk2 & RTII) {
                    interrupt_scheduler(0xFFF0);
                    RTI_interrupt_being_serviced = true;
                }
                tflg2 |= RTIF;
            }
        }

        if ((pactl & PA_GATED) == PA_GATED && pacc_gate_open()) {
            ++PACC_edge;
            if ((PACC_edge & 63) == 0) {
                uint16_t pacnt = uint16_t(reg_base + reg::PACNT);
                uint8_t count = uint8_t(mem_[pacnt] + 1);
                write_slow(pacnt, count);
                if (count == 0 && ((tmsk2 & PAOVI) || exact())) {  // exact: the flag in any case
                    interrupt_scheduler(0xFFDC);
                    tflg2 |= PAOVF;
                }
                if ((tmsk2 & PAII) && !io.driven(Port::A, 7)) {  // a driven PA7 sets it at the gate's end
                    interrupt_scheduler(0xFFDA);
                    tflg2 |= PAIF;
                }
            }
        }
        ++cycles;
    }

    R(reg::TFLG1) = tflg1;
    R(reg::TFLG2) = tflg2;
    R(reg::OC1M) = oc1m;
    sci_advance();
    spi_advance();
    if (exact()) cop_check();
    plan_events();
    if (exact() && !attention_) exact_levels_changed();  // a flag, a mask or the count moved
}

// What an output compare does to its pin. OC1 drives the pins OC1M selects to OC1D's levels and
// leaves the others; OC2-OC5 act on PA6-PA3 as TCTL1 says (toggle, clear or set). On the EVB, PA3
// falling pulls XIRQ low; like a level on the pin itself, it counts from the cycle after the next.
void Machine::compare_pins(int k, uint8_t oc1m, uint8_t oc1d) {
    uint8_t& porta = mem_[uint16_t(reg_base + reg::PORTA)];
    const uint8_t before = porta;
    if (k == 0) {
        porta = uint8_t((porta & ~oc1m) | (oc1d & oc1m));
    } else {
        const uint8_t bit = uint8_t(0x80 >> k);
        switch (compare_action(k)) {
            case 1: porta ^= bit; break;
            case 2: porta &= uint8_t(~bit); break;
            case 3: porta |= bit; break;
            default: break;
        }
    }
    if (board_evb && (before & 0x08) && !(porta & 0x08)) xirq_seen_from = cycles + 2;
    if (porta != before) pins_moved(cycles);
}

// TCTL1's OMn:OLn for OC2-OC5 (k 1-4): 0 none, 1 toggle, 2 clear, 3 set the pin.
uint8_t Machine::compare_action(int k) const {
    return (mem_[uint16_t(reg_base + reg::TCTL1)] >> (2 * (4 - k))) & 0x03;
}

// The port A pins OC2-OC5 drive (an action other than none), PA6-PA3.
uint8_t Machine::compare_driven_pins() const {
    uint8_t pins = 0;
    for (int k = 1; k < 5; ++k)
        if (compare_action(k)) pins |= uint8_t(0x80 >> k);
    return pins;
}

void Machine::pacnt_down() {
    uint16_t pacnt = uint16_t(reg_base + reg::PACNT);
    poke(pacnt, uint8_t(peek(pacnt) - 1));
}

void Machine::pacnt_up() {
    uint16_t pacnt = uint16_t(reg_base + reg::PACNT);
    uint8_t count = uint8_t(peek(pacnt) + 1);
    poke(pacnt, count);
    uint8_t pactl = peek(uint16_t(reg_base + reg::PACTL));
    if (count != 0 || (pactl & PA_GATED) != 0x40) return;  // PAEN set, PAMOD clear
    uint8_t tmsk2 = peek(uint16_t(reg_base + reg::TMSK2));
    uint16_t tflg2 = uint16_t(reg_base + reg::TFLG2);
    if (tmsk2 & PAOVI) {
        interrupt_scheduler(0xFFDC);
        poke(tflg2, uint8_t(peek(tflg2) | PAOVF));
    }
    if (tmsk2 & PAII) {
        interrupt_scheduler(0xFFDA);
        poke(tflg2, uint8_t(peek(tflg2) | PAIF));
    }
}

// The last cycle up to which nothing but TCNT counts; INT64_MIN when the next instruction's
// cycles must be stepped one by one.
int64_t Machine::timer_due() {
    auto R = [this](uint16_t offset) { return mem_[uint16_t(reg_base + offset)]; };
    constexpr int64_t now = INT64_MIN;
    if (!mem_ || cycles <= 64) return now;

    // A due time that lies behind the count is moved ahead by whole periods.
    if (RTI_cycles < cycles) RTI_cycles += (cycles - RTI_cycles + RTI_constant - 1) / RTI_constant * RTI_constant;

    uint8_t tctl2 = R(reg::TCTL2);
    for (const InputCapture& ic : input_captures)  // a pin with a level captures on its edges only
        if (io.driven(Port::A, ic.edge_shift / 2)) tctl2 &= uint8_t(~(0x03 << ic.edge_shift));
    if (tctl2 || foc_pending || (R(reg::PACTL) & PA_GATED) == PA_GATED) return now;
    if (watch_window_open)
        for (int32_t w : watchpoints)
            if (w == uint16_t(reg_base + reg::TCNT) || w == uint16_t(reg_base + reg::TCNT + 1)) return now;

    // Ticks until TCNT next equals a compare register or wraps to $0000.
    uint16_t t = uint16_t(R(reg::TCNT) << 8 | R(reg::TCNT + 1));
    auto ticks_to = [t](uint16_t value) -> int64_t {
        uint16_t k = uint16_t(value - t);
        return k ? k : 0x10000;
    };
    int64_t ticks = ticks_to(0);
    for (int k = 0; k < 5; ++k)
        ticks = std::min(ticks, ticks_to(uint16_t(R(reg::TOC1 + 2 * k) << 8 | R(reg::TOC1 + 2 * k + 1))));
    int64_t first_tick = prescaler - (actual_TCNT & (prescaler - 1));  // cycles to the first tick
    int64_t tick_event = cycles + first_tick - 1 + (ticks - 1) * prescaler;
    return std::min(tick_event, RTI_cycles);
}

}  // namespace korvu
