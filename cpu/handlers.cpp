// The inherent instructions that are not a family of one template.
#include "cpu/handlers.h"

namespace korvu::cpu {

using namespace ccr;

void nop(Machine& m, const Op&) { next_insn(m); }

void test(Machine& m, const Op&) {
    m.text.kind = InsnText::test;
    next_insn(m);
}

void unknown(Machine& m, const Op&) {
    m.text.kind = InsnText::unknown;
    m.text.opcode = m.read(m.pc);
    next_insn(m);
}

void idiv(Machine& m, const Op&) {
    uint16_t d = m.d();
    if (m.x == 0) {
        m.x = 0xFFFF;
        m.cc |= C;
    } else {
        uint16_t q = uint16_t(d / m.x), r = uint16_t(d % m.x);
        m.x = q;
        m.set_d(r);
        m.cc &= uint8_t(~C);
    }
    put(m.cc, Z, m.x == 0);
    m.cc &= uint8_t(~V);
    next_insn(m);
}

void fdiv(Machine& m, const Op&) {
    uint16_t d = m.d();
    bool by_zero = m.x == 0;
    if (by_zero || m.x <= d) {
        m.x = 0xFFFF;
        m.set_d(0);
        m.cc |= V;
    } else {
        uint32_t n = uint32_t(d) << 16;
        uint16_t q = uint16_t(n / m.x), r = uint16_t(n % m.x);
        m.x = q;
        m.set_d(r);
        m.cc &= uint8_t(~V);
    }
    put(m.cc, Z, m.x == 0);
    put(m.cc, C, by_zero);
    next_insn(m);
}

void lsrd(Machine& m, const Op&) {
    uint16_t d = m.d();
    uint16_t r = uint16_t(d >> 1);
    m.set_d(r);
    m.cc &= uint8_t(~N);
    put(m.cc, Z, r == 0);
    put(m.cc, C, d & 1);
    flags::v_from_nc(m.cc);
    next_insn(m);
}

void asld(Machine& m, const Op&) {
    uint16_t d = m.d();
    uint16_t r = uint16_t(d << 1);
    m.set_d(r);
    put(m.cc, N, r & 0x8000);
    put(m.cc, Z, r == 0);
    put(m.cc, C, d & 0x8000);
    flags::v_from_nc(m.cc);
    next_insn(m);
}

// As on the chip, TAP (like RTI) can clear X but cannot set it once it is clear.
void tap(Machine& m, const Op&) {
    m.cc = (m.cc & X) ? m.a : uint8_t(m.a & ~X);
    next_insn(m);
}

void tpa(Machine& m, const Op&) {
    m.a = m.cc;
    next_insn(m);
}

void sba(Machine& m, const Op&) {
    m.a = flags::sub8(m.cc, m.a, m.b, 0);
    next_insn(m);
}

void cba(Machine& m, const Op&) {
    flags::sub8(m.cc, m.a, m.b, 0);
    next_insn(m);
}

void aba(Machine& m, const Op&) {
    m.a = flags::add8(m.cc, m.a, m.b, 0);
    next_insn(m);
}

void tab(Machine& m, const Op&) {
    m.b = m.a;
    flags::nzv0_8(m.cc, m.b);
    next_insn(m);
}

void tba(Machine& m, const Op&) {
    m.a = m.b;
    flags::nzv0_8(m.cc, m.a);
    next_insn(m);
}

// Decimal adjust by the reference manual's table. A combination the table does not list
// (one that cannot follow a BCD addition) gets no correction and keeps C.
void daa(Machine& m, const Op&) {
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
    next_insn(m);
}

void rts(Machine& m, const Op&) { m.pc = m.pull16(); }

void rti(Machine& m, const Op&) {
    uint8_t before = m.cc;
    m.INT = false;
    m.SWI_in_progress = false;
    m.interrupt_being_serviced = 0;
    m.RTI_interrupt_being_serviced = false;
    uint8_t pulled = m.pull8();
    m.b = m.pull8();
    m.a = m.pull8();
    m.x = m.pull16();
    m.y = m.pull16();
    m.pc = m.pull16();
    // RTI may clear X but cannot set it.
    if (!(before & X)) pulled &= uint8_t(~X);
    m.cc = pulled;
}

void mul(Machine& m, const Op&) {
    m.set_d(uint16_t(m.a * m.b));
    put(m.cc, C, m.b & 0x80);
    next_insn(m);
}

void wai(Machine& m, const Op&) {
    m.INT = true;
    next_insn(m);
}

void swi(Machine& m, const Op&) {
    m.INT = true;
    next_insn(m);
    m.push_frame();
    m.cc |= I;
}

void stop(Machine& m, const Op&) {
    m.text.kind = (m.cc & S) ? InsnText::stop_disabled : InsnText::stop;
    next_insn(m);
}

// $18 page: an unknown second byte consumes both bytes and reports nothing.
void y_fetch(Machine& m, const Op&) {
    ++m.pc;
    const Op& row = page_18[m.read(m.pc)];
    if (row.mode == Mode::illegal) {
        m.text = InsnText{InsnText::bad_y};
        next_insn(m);
        return;
    }
    m.text = InsnText{InsnText::op, &row};
    row.handler(m, row);
    m.cycle_compute(row.cycles);
}

// $1A and $CD pages: an unknown second byte leaves pc on it, to run as an opcode of its own,
// and keeps the previous instruction text.
void cpd(Machine& m, const Op& prebyte) {
    const auto& page = &prebyte == &page_main[0x1A] ? page_1a : page_cd;
    ++m.pc;
    const Op& row = page[m.read(m.pc)];
    if (row.mode == Mode::illegal) return;
    m.text = InsnText{InsnText::op, &row};
    row.handler(m, row);
    m.cycle_compute(row.cycles);
}

}  // namespace korvu::cpu
