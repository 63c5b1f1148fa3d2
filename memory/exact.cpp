// The chip-exact interrupt logic: every source is a level (a flag and its enable bit, or a pin;
// IRQ a latched falling edge when OPTION's IRQE makes it edge-sensitive), looked at before each
// instruction; I masks the maskable sources and X masks XIRQ; entry stacks
// the frame, sets the masks and fetches the vector in one step; WAI waits with the clocks
// running, STOP with them halted.
//
// A run pays for this only when something the sources depend on changed: the timer's slow path
// (after a write to the register block too) sets attention_ when a source will be taken; an
// instruction that clears I or X, a pin or a wait sets it at once; the next step looks, and a step
// that finds nothing clears it again.
#include <algorithm>

#include "cpu/call_chain.h"
#include "cpu/format.h"
#include "cpu/machine.h"

namespace korvu {

namespace {

constexpr uint16_t IRQ = 0xFFF2, XIRQ = 0xFFF4, ILLEGAL = 0xFFF8;

// A maskable source below IRQ: its flag bit in a flag register and the enable bit of the same
// position in the mask register.
struct Source {
    uint16_t vector;
    uint8_t flags, enables, bit;
};

// The manual's fixed priority order, highest first; below them the SPI (SPIF or MODF with
// SPIE) and the SCI (its condition lives in SciState).
constexpr Source sources[] = {
    {0xFFF0, reg::TFLG2, reg::TMSK2, 0x40},  // real-time interrupt
    {0xFFEE, reg::TFLG1, reg::TMSK1, 0x04},  // input captures 1-3
    {0xFFEC, reg::TFLG1, reg::TMSK1, 0x02},
    {0xFFEA, reg::TFLG1, reg::TMSK1, 0x01},
    {0xFFE8, reg::TFLG1, reg::TMSK1, 0x80},  // output compares 1-5
    {0xFFE6, reg::TFLG1, reg::TMSK1, 0x40},
    {0xFFE4, reg::TFLG1, reg::TMSK1, 0x20},
    {0xFFE2, reg::TFLG1, reg::TMSK1, 0x10},
    {0xFFE0, reg::TFLG1, reg::TMSK1, 0x08},
    {0xFFDE, reg::TFLG2, reg::TMSK2, 0x80},  // timer overflow
    {0xFFDC, reg::TFLG2, reg::TMSK2, 0x20},  // pulse accumulator overflow
    {0xFFDA, reg::TFLG2, reg::TMSK2, 0x10},  // pulse accumulator input edge
};

// HPRIO's PSEL3-0 to the promoted source. The manual calls PSEL 5 reserved and defaulting to
// IRQ, which already ranks first among the maskable sources.
constexpr uint16_t promoted[16] = {0xFFDE, 0xFFDC, 0xFFDA, 0xFFD8, 0xFFD6, IRQ,    IRQ,    0xFFF0,
                                   0xFFEE, 0xFFEC, 0xFFEA, 0xFFE8, 0xFFE6, 0xFFE4, 0xFFE2, 0xFFE0};

// E-cycles of an entry from the running program (stacking and vector fetch, as SWI) and of one
// that ends a WAI, whose frame is already stacked (the vector fetch alone).
constexpr int entry_cycles = 14, wake_cycles = 4;
// A step spent waiting lets at most this many E-cycles pass.
constexpr int64_t wait_slice = 4096;

}  // namespace

void Machine::set_mode(ExecMode m) {
    mode = m;
    attention_ = exact();
    timer_changed();
}

void Machine::set_irq_pin(bool high) {
    if (irq_pin && !high) {
        irq_seen_from = cycles;
        if (exact() && irq_edge_mode()) irq_latch = true;
    }
    irq_pin = high;
    if (exact()) want_attention();
    pins_moved(cycles);
}

void Machine::set_xirq_pin(bool high) {
    if (xirq_pin && !high) xirq_seen_from = cycles;
    xirq_pin = high;
    if (exact()) want_attention();
    pins_moved(cycles);
}

bool Machine::pin_low(bool pin, bool held, int64_t seen_from) const {
    return held || (!pin && cycles >= seen_from);
}

bool Machine::irq_edge_mode() const {
    return mem_ && (mem_[uint16_t(reg_base + reg::OPTION)] & 0x20);
}

// With OPTION's IRQE the request is the latched fall, not the pin's level.
// STAF with STAI is an on-chip source on the IRQ line, whatever the pin's sensitivity.
bool Machine::irq_requested(int64_t seen_from) const {
    if (parallel_irq()) return true;
    if (irq_edge_mode()) return irq_held || (irq_latch && cycles >= seen_from);
    return pin_low(irq_pin, irq_held, seen_from);
}

bool Machine::xirq_low() const {
    bool wire = board_evb && mem_ && !(mem_[uint16_t(reg_base + reg::PORTA)] & 0x08);
    return pin_low(xirq_pin && !wire, xirq_held, xirq_seen_from);
}

uint16_t Machine::pending_vector() const {
    if (!mem_) return 0;
    if (!(cc & ccr::X) && xirq_low()) return XIRQ;
    if ((cc & ccr::I) || mask_delay) return 0;
    auto R = [this](uint16_t offset) { return mem_[uint16_t(reg_base + offset)]; };
    auto level = [&](uint16_t vector) {
        if (vector == IRQ) return irq_requested(irq_seen_from);
        if (vector == sci::vector) return sci.requested;
        if (vector == spi::vector) return spi_requested();
        for (const Source& s : sources)
            if (s.vector == vector) return (R(s.flags) & R(s.enables) & s.bit) != 0;
        return false;
    };
    uint16_t first = promoted[R(reg::HPRIO) & 0x0F];
    if (level(first)) return first;
    if (level(IRQ)) return IRQ;
    for (const Source& s : sources)
        if (R(s.flags) & R(s.enables) & s.bit) return s.vector;
    if (spi_requested()) return spi::vector;
    return sci.requested ? sci::vector : 0;
}

// No E-cycle passes while STOP halts the clocks, so a pin change planned for a later cycle (a
// stimulus, korvu-run's pulls) never comes: only a pin low already ends the halt.
bool Machine::cannot_wake() const {
    if (waiting) return (cc & ccr::I) && (cc & ccr::X) && !cop_enabled();  // the watchdog ends it
    if (!stopped) return false;
    bool irq = irq_requested(INT64_MIN) && !(cc & ccr::I);
    return !irq && !pin_low(xirq_pin, xirq_held, INT64_MIN);
}

uint16_t Machine::read_vector(uint16_t at) {
    uint16_t target = read16(vector_address(at));
    if (target == 0x4141) {  // two bytes of the fill pattern: never loaded
        host.bloop();
        host.stat_write(format("Possibly uninitialised vector @ $%04X being executed", at));
    }
    return target;
}

void Machine::enter_interrupt(uint16_t vector, bool stacked) {
    if (!stacked) push_frame();
    if (calls) calls->enter(pc, vector, sp, true);
    cc |= ccr::I;
    if (vector == XIRQ) {
        cc |= ccr::X;
        xirq_held = false;
    }
    if (vector == IRQ) irq_held = irq_latch = false;
    waiting = false;
    qq = vector;
    pc = read_vector(vector);
    text = InsnText{};
    text.kind = InsnText::entry;
    text.entered = vector;
    text.vector_target = pc;
    cycle_compute(stacked ? wake_cycles : entry_cycles);
    // A pin held low until the CPU takes its request lets go as the vector is fetched.
    if (vector == XIRQ || vector == IRQ) pins_moved(cycles);
}

// Pushes the address of the illegal opcode (its first byte, the prebyte on the other pages) so
// that a handler can find it, and vectors through $FFF8. The instruction text stays the error.
void Machine::illegal_trap() {
    push_frame();
    if (calls) calls->enter(pc, ILLEGAL, sp, true);
    cc |= ccr::I;
    pc = read_vector(ILLEGAL);
    cycle_compute(entry_cycles);
}

// After the timer's slow path: the next step looks at the sources only if one will be taken.
void Machine::exact_levels_changed() {
    attention_ = waiting || stopped || reset_pending != ResetCause::none || pending_vector() != 0 || cycles < std::max(irq_seen_from, xirq_seen_from);
}

// The step at an instruction boundary while attention_ is set.
bool Machine::exact_service() {
    if (reset_pending != ResetCause::none) {
        chip_reset();
        return true;
    }
    if (stopped) {
        bool xirq = pin_low(xirq_pin, xirq_held, INT64_MIN) || xirq_low();
        bool irq = irq_requested(INT64_MIN) && !(cc & ccr::I);
        text = InsnText{};
        text.kind = InsnText::stop;
        if (!xirq && !irq) return true;  // the clocks stay halted
        stopped = false;
        // The oscillator's start-up delay (OPTION DLY) runs before anything else.
        if (mem_[uint16_t(reg_base + reg::OPTION)] & 0x10) cycle_compute(4064);
        if (xirq && (cc & ccr::X)) {
            xirq_held = false;
            pins_moved(cycles);
            return true;  // XIRQ masked: on with the instruction after STOP
        }
        enter_interrupt(xirq && !(cc & ccr::X) ? XIRQ : IRQ, false);
        return true;
    }
    const bool delayed = mask_delay;
    uint16_t v = pending_vector();
    mask_delay = false;
    if (waiting) {
        if (v)
            enter_interrupt(v, true);
        else
            wait_step();
        return true;
    }
    if (v) {
        enter_interrupt(v, false);
        return true;
    }
    // Nothing to take: look again only when something changes, after the delayed instruction, or
    // once a pin that fell counts.
    if (!delayed) exact_levels_changed();
    return false;
}

// The clocks run while the CPU waits: up to the next event the peripherals planned, an input
// change from outside, or the end of the slice, until a source wakes it.
void Machine::wait_step() {
    text = InsnText{};
    text.kind = InsnText::waiting;
    if (cannot_wake()) return;
    const int64_t end = std::min(cycles + wait_slice, std::max(input_due, cycles + 1));
    while (cycles < end) {
        // Up to the planned event (INT64_MIN: the next cycle is one to step alone).
        int64_t n = event_due_ > cycles ? std::min(event_due_ - cycles, end - cycles) : 1;
        cycle_compute(int(n));
        if (pending_vector() || reset_pending != ResetCause::none) break;
    }
}

}  // namespace korvu
