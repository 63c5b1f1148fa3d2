// The inherent instructions that are not a family of one template.
#include "cpu/handlers.h"

namespace korvu::cpu {

using namespace ccr;

const Decoded* nop(Machine& m, const Decoded& d) { return next_insn(m, d); }

// An illegal opcode (TEST outside the test modes, a hole of a page): in classic mode a no-op that
// costs nothing, in exact mode the trap through $FFF8. Its text stays the error in both.
static const Decoded* illegal(Machine& m, const Decoded& d) {
    m.illegal_seen = true;
    m.timer_changed();  // the step goes the slow way, where a run's owner looks at illegal_seen
    if (!m.exact()) return next_insn(m, d);
    m.illegal_trap();
    return m.slot(m.pc);
}

const Decoded* test(Machine& m, const Decoded& d) {
    m.text.kind = InsnText::test;
    return illegal(m, d);
}

const Decoded* unknown(Machine& m, const Decoded& d) {  // the decoder recorded the opcode
    m.text.kind = InsnText::unknown;
    return illegal(m, d);
}

const Decoded* idiv(Machine& m, const Decoded& d) {
    uint16_t acc = m.d();
    if (m.x == 0) {
        m.x = 0xFFFF;
        m.cc |= C;
    } else {
        uint16_t q = uint16_t(acc / m.x), r = uint16_t(acc % m.x);
        m.x = q;
        m.set_d(r);
        m.cc &= uint8_t(~C);
    }
    put(m.cc, Z, m.x == 0);
    m.cc &= uint8_t(~V);
    return next_insn(m, d);
}

const Decoded* fdiv(Machine& m, const Decoded& d) {
    uint16_t acc = m.d();
    bool by_zero = m.x == 0;
    if (by_zero || m.x <= acc) {
        m.x = 0xFFFF;
        m.set_d(0);
        m.cc |= V;
    } else {
        uint32_t n = uint32_t(acc) << 16;
        uint16_t q = uint16_t(n / m.x), r = uint16_t(n % m.x);
        m.x = q;
        m.set_d(r);
        m.cc &= uint8_t(~V);
    }
    put(m.cc, Z, m.x == 0);
    put(m.cc, C, by_zero);
    return next_insn(m, d);
}

const Decoded* lsrd(Machine& m, const Decoded& d) {
    uint16_t acc = m.d();
    uint16_t r = uint16_t(acc >> 1);
    m.set_d(r);
    m.cc &= uint8_t(~N);
    put(m.cc, Z, r == 0);
    put(m.cc, C, acc & 1);
    flags::v_from_nc(m.cc);
    return next_insn(m, d);
}

const Decoded* asld(Machine& m, const Decoded& d) {
    uint16_t acc = m.d();
    uint16_t r = uint16_t(acc << 1);
    m.set_d(r);
    put(m.cc, N, r & 0x8000);
    put(m.cc, Z, r == 0);
    put(m.cc, C, acc & 0x8000);
    flags::v_from_nc(m.cc);
    return next_insn(m, d);
}

// Exact mode: clearing I lets a maskable interrupt in only after the next instruction.
static void masks_changed(Machine& m, uint8_t before) {
    if (!m.exact() || !((before & ~m.cc) & (I | X))) return;
    if ((before & I) && !(m.cc & I)) m.mask_delay = true;
    m.want_attention();
}

// As on the chip, TAP (like RTI) can clear X but cannot set it once it is clear.
const Decoded* tap(Machine& m, const Decoded& d) {
    uint8_t before = m.cc;
    m.cc = (m.cc & X) ? m.a : uint8_t(m.a & ~X);
    masks_changed(m, before);
    return next_insn(m, d);
}

const Decoded* cli(Machine& m, const Decoded& d) {
    uint8_t before = m.cc;
    m.cc &= uint8_t(~I);
    masks_changed(m, before);
    return next_insn(m, d);
}

const Decoded* tpa(Machine& m, const Decoded& d) {
    m.a = m.cc;
    return next_insn(m, d);
}

const Decoded* sba(Machine& m, const Decoded& d) {
    m.a = flags::sub8(m.cc, m.a, m.b, 0);
    return next_insn(m, d);
}

const Decoded* cba(Machine& m, const Decoded& d) {
    flags::sub8(m.cc, m.a, m.b, 0);
    return next_insn(m, d);
}

const Decoded* aba(Machine& m, const Decoded& d) {
    m.a = flags::add8(m.cc, m.a, m.b, 0);
    return next_insn(m, d);
}

const Decoded* tab(Machine& m, const Decoded& d) {
    m.b = m.a;
    flags::nzv0_8(m.cc, m.b);
    return next_insn(m, d);
}

const Decoded* tba(Machine& m, const Decoded& d) {
    m.a = m.b;
    flags::nzv0_8(m.cc, m.a);
    return next_insn(m, d);
}

// Decimal adjust by the reference manual's table. A combination the table does not list
// (one that cannot follow a BCD addition) gets no correction and keeps C.
const Decoded* daa(Machine& m, const Decoded& d) {
    unsigned hi = m.a >> 4, lo = m.a & 0x0F;
    bool c = m.cc & C, h = m.cc & H;
    int add = -1;
    bool carry = false;
    if (!c) {
        if (hi <= 9 && !h && lo <= 9) add = 0x00;
        else if (hi <= 8 && !h && lo >= 10) add = 0x06;
        else if (hi <= 9 && h && lo <= 3) add = 0x06;
        else if (hi >= 10 && !h && lo <= 9) add = 0x60, carry = true;
        else if (hi >= 9 && !h && lo >= 10) add = 0x66, carry = true;
        else if (hi >= 10 && h && lo <= 3) add = 0x66, carry = true;
    } else {
        if (hi <= 2 && !h && lo <= 9) add = 0x60, carry = true;
        else if (hi <= 2 && !h && lo >= 10) add = 0x66, carry = true;
        else if (hi <= 3 && h && lo <= 3) add = 0x66, carry = true;
    }
    if (add >= 0) {
        m.a = uint8_t(m.a + add);
        put(m.cc, C, carry);
    }
    flags::nz8(m.cc, m.a);
    return next_insn(m, d);
}

const Decoded* rts(Machine& m, const Decoded&) {
    const uint16_t to = m.pull16();
    if (m.calls) [[unlikely]]
        m.calls->leave(m.sp);
    return go(m, to);
}

const Decoded* rti(Machine& m, const Decoded&) {
    uint8_t before = m.cc;
    m.INT = false;
    m.SWI_in_progress = false;
    m.interrupt_being_serviced = 0;
    m.RTI_interrupt_being_serviced = false;
    if (m.sci.requested) m.sci_request();  // a condition still standing asks again
    uint8_t pulled = m.pull8();
    m.b = m.pull8();
    m.a = m.pull8();
    m.x = m.pull16();
    m.y = m.pull16();
    const uint16_t to = m.pull16();
    // RTI may clear X but cannot set it.
    if (!(before & X)) pulled &= uint8_t(~X);
    m.cc = pulled;
    if (m.exact()) m.want_attention();  // a pending interrupt is taken right after RTI
    if (m.calls) [[unlikely]]
        m.calls->leave(m.sp);
    return go(m, to);
}

const Decoded* mul(Machine& m, const Decoded& d) {
    m.set_d(uint16_t(m.a * m.b));
    put(m.cc, C, m.b & 0x80);
    return next_insn(m, d);
}

// Classic mode: setting INT, WAI and SWI ask for the timer's slow path, where a run looks at INT.
// Exact mode: WAI stacks the registers and waits; SWI vectors through $FFF6.
const Decoded* wai(Machine& m, const Decoded& d) {
    if (m.exact()) {
        next_insn(m, d);
        m.push_frame();
        m.waiting = true;
        m.want_attention();
        if (m.cannot_wake()) m.host.stat_write("KORVU: WAI with I and X set, no interrupt can end the wait");
        return d.next_slot;
    }
    m.INT = true;
    m.timer_changed();
    return next_insn(m, d);
}

const Decoded* swi(Machine& m, const Decoded& d) {
    const bool exact = m.exact();
    if (!exact) {
        m.INT = true;
        m.timer_changed();
    }
    next_insn(m, d);
    m.push_frame();
    if (m.calls) [[unlikely]]
        m.calls->enter(m.pc, 0xFFF6, m.sp, true);
    m.cc |= I;
    if (!exact) return d.next_slot;
    return go(m, m.read_vector(0xFFF6));
}

// Exact mode: with S clear the clocks halt until reset, XIRQ or an unmasked IRQ.
const Decoded* stop(Machine& m, const Decoded& d) {
    m.text.kind = (m.cc & S) ? InsnText::stop_disabled : InsnText::stop;
    if (m.exact() && !(m.cc & S) && m.clock_monitor_trips()) {
        m.request_reset(ResetCause::clock_monitor, -1);
    } else if (m.exact() && !(m.cc & S)) {
        m.stopped = true;
        m.want_attention();
        m.host.stat_write("KORVU: STOP, the clocks are halted until reset, XIRQ or IRQ");
    }
    return next_insn(m, d);
}

// A prebyte with a second byte its page does not know: only pc moves (classic), or the trap.
const Decoded* skip(Machine& m, const Decoded& d) {
    if (!m.exact()) {
        m.illegal_seen = true;
        m.timer_changed();
        return next_insn(m, d);
    }
    if (const uint8_t prebyte = m.peek(m.pc); prebyte != 0x18) {  // classic leaves the text standing
        m.text = InsnText{};
        m.text.kind = InsnText::unknown;
        m.text.opcode = prebyte;
    }
    return illegal(m, d);
}

}  // namespace korvu::cpu
