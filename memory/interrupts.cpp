// Interrupt requests: the queue of vector addresses, service at the start of each step,
// the stack frame, the vector fetch, and the forced interrupt of the interrupt menu.
//
// Acceptance depends only on rank relative to the interrupt in service (the I and X bits are
// not consulted). HPRIO promotion: the source its PSEL bits select ranks just below XIRQ
// ($FFF4) and above every other maskable source, both when it is chosen from the queue and
// when it is compared with the interrupt in service. Sources at $FFF4 and above keep their
// own rank.
#include <algorithm>

#include "cpu/format.h"
#include "cpu/machine.h"

namespace korvu {

namespace {

constexpr const char* names[21] = {
    "RESET",           "COP Monitor Fail",  "COP Failure",       "Illegal Op code", "SWI",
    "XIRQ",            "IRQ",               "Real Time",         "TIC 1",           "TIC 2",
    "TIC 3",           "TOC 1",             "TOC 2",             "TOC 3",           "TOC 4",
    "TOC 5",           "Timer Overflow",    "PACC Overflow",     "PACC Input Edge", "SPI Xfer Complete",
    "SCI Serial System",
};

constexpr uint16_t XIRQ = 0xFFF4, SWI = 0xFFF6;

}  // namespace

const char* Machine::interrupt_name(uint16_t vector) {
    unsigned index = (0xFFFFu - vector) / 2;
    return index < 21 ? names[index] : "Unknown";
}

uint16_t Machine::rank(uint16_t vector) const {
    if (vector && vector == high_priority_interrupt && vector < XIRQ) return XIRQ - 1;
    return vector;
}

// The queue stays sorted, highest address first, its empty slots last: a request goes in at
// its place; 0 only sorts the queue again.
void Machine::interrupt_scheduler(uint16_t vector) {
    if (exact()) return;  // the chip's sources are levels (memory/exact.cpp), never queued
    auto& q = interrupt_queue;
    if (!vector) {
        std::sort(q.begin(), q.end(), std::greater<>());
        return;
    }
    const auto end = std::find(q.begin(), q.end(), uint16_t(0));
    if (std::find(q.begin(), end, vector) != end || end == q.end()) return;  // merged, or full
    const auto at = std::find_if(q.begin(), end, [vector](uint16_t v) { return v < vector; });
    std::move_backward(at, end, end + 1);
    *at = vector;
    if (vector == high_priority_interrupt) HPRIO_pending = true;
    timer_changed();  // a run looks at the queue again after this instruction
}

bool Machine::service_interrupts() {
    if (interrupt_queue[0] == 0 || SWI_in_progress) [[likely]]
        return false;
    // The queue is sorted by address; the promoted source may jump ahead of it.
    size_t chosen = 0;
    for (size_t i = 0; i < interrupt_queue.size() && interrupt_queue[i]; ++i)
        if (rank(interrupt_queue[i]) > rank(interrupt_queue[chosen])) chosen = i;
    uint16_t h = interrupt_queue[chosen];
    if (rank(h) < rank(interrupt_being_serviced)) return false;
    interrupt_being_serviced = h;
    setup_interrupt(h);
    std::move(interrupt_queue.begin() + chosen + 1, interrupt_queue.end(), interrupt_queue.begin() + chosen);
    interrupt_queue.back() = 0;
    if (h == high_priority_interrupt) HPRIO_pending = false;
    if (h == SWI) SWI_in_progress = true;
    return true;
}

void Machine::push_frame() {
    push16(pc);
    push16(y);
    push16(x);
    push8(a);
    push8(b);
    push8(cc);
}

void Machine::setup_interrupt(uint16_t vector_pc) {
    const uint16_t back_to = pc;
    push_frame();
    if (calls) calls->enter(back_to, vector_pc, sp, true);
    pc = vector_pc;
    qq = vector_pc;
    if (!disable_interrupt_screens) {
        host.stat_write(std::string(interrupt_name(vector_pc)) + " interrupt executing");
    }
}

void Machine::force_interrupt(uint16_t vector_pc) {
    if (exact() && (vector_pc == 0xFFF2 || vector_pc == 0xFFF4)) {
        // The chip's pins: held low until the CPU takes the request, which I or X may delay.
        (vector_pc == 0xFFF2 ? irq_held : xirq_held) = true;
        want_attention();
        pins_moved(cycles);
        return;
    }
    if (exact() && (vector_pc == 0xFFFA || vector_pc == 0xFFFC)) {  // the chip resets
        request_reset(vector_pc == 0xFFFA ? ResetCause::cop : ResetCause::clock_monitor, -1);
        return;
    }
    const uint16_t back_to = pc;
    push_frame();
    if (calls) calls->enter(back_to, vector_pc, sp, true);
    pc = vector_pc;
}

void Machine::vector_fetch() {
    uint16_t target = read_vector(pc);
    text = InsnText{};
    text.kind = InsnText::vector;
    text.vector_target = target;
    cycle_compute(4);
    pc = target;
}

}  // namespace korvu
