// Instruction handlers: one resolver per addressing mode, one function per operation.
//
// On entry pc addresses the opcode (the second opcode byte on a prebyte page); operand bytes
// are read by stepping pc first (Machine::next8), and each handler ends with pc on the next
// instruction or on its target. The cycle count of the row is reported by the caller.
#pragma once

#include "cpu/flags.h"
#include "cpu/machine.h"

namespace korvu::cpu {

using flags::put;

// --- Operand resolvers ---------------------------------------------------------------------

template <Mode M>
inline uint16_t ea(Machine& m) {
    if constexpr (M == Mode::dir || M == Mode::bit_dir || M == Mode::brbit_dir)
        return m.next8();
    else if constexpr (M == Mode::idx || M == Mode::bit_idx || M == Mode::brbit_idx)
        return uint16_t(m.x + m.next8());
    else if constexpr (M == Mode::idy || M == Mode::bit_idy || M == Mode::brbit_idy)
        return uint16_t(m.y + m.next8());
    else {
        static_assert(M == Mode::ext);
        return m.next16();
    }
}

template <Mode M>
inline uint8_t operand8(Machine& m) {
    if constexpr (M == Mode::imm8)
        return m.next8();
    else
        return m.read(ea<M>(m));
}

template <Mode M>
inline uint16_t operand16(Machine& m) {
    if constexpr (M == Mode::imm16)
        return m.next16();
    else
        return m.read16(ea<M>(m));
}

// Steps pc past the last byte of the instruction.
inline void next_insn(Machine& m) { ++m.pc; }

// --- Registers ---------------------------------------------------------------------------

enum class R { A, B, D, X, Y, S };

template <R r>
inline uint8_t& acc(Machine& m) {
    static_assert(r == R::A || r == R::B);
    if constexpr (r == R::A)
        return m.a;
    else
        return m.b;
}

template <R r>
inline uint16_t get16(const Machine& m) {
    if constexpr (r == R::D)
        return m.d();
    else if constexpr (r == R::X)
        return m.x;
    else if constexpr (r == R::Y)
        return m.y;
    else
        return m.sp;
}

template <R r>
inline void set16(Machine& m, uint16_t v) {
    if constexpr (r == R::D)
        m.set_d(v);
    else if constexpr (r == R::X)
        m.x = v;
    else if constexpr (r == R::Y)
        m.y = v;
    else
        m.sp = v;
}

// --- Loads and stores --------------------------------------------------------------------

template <R r, Mode M>
void lda(Machine& m, const Op&) {
    uint8_t v = operand8<M>(m);
    acc<r>(m) = v;
    next_insn(m);
    flags::nzv0_8(m.cc, v);
}

template <R r, Mode M>
void sta(Machine& m, const Op&) {
    uint16_t loc = ea<M>(m);
    uint8_t v = acc<r>(m);
    m.config_check(loc, v);
    m.write(loc, v);
    next_insn(m);
    flags::nzv0_8(m.cc, v);
}

template <R r, Mode M>
void ld16(Machine& m, const Op&) {
    uint16_t v = operand16<M>(m);
    set16<r>(m, v);
    next_insn(m);
    flags::nzv0_16(m.cc, v);
}

template <R r, Mode M>
void st16(Machine& m, const Op&) {
    uint16_t loc = ea<M>(m);
    uint16_t v = get16<r>(m);
    m.write16(loc, v);
    next_insn(m);
    flags::nzv0_16(m.cc, v);
}

// --- Accumulator arithmetic and logic ----------------------------------------------------

enum class Alu { sub, cmp, sbc, and_, bit, eor, adc, ora, add };

template <Alu op, R r, Mode M>
void alu(Machine& m, const Op&) {
    uint8_t& acc_ref = acc<r>(m);
    uint8_t v = operand8<M>(m);
    uint8_t a = acc_ref;
    unsigned c = m.cc & ccr::C;
    if constexpr (op == Alu::sub)
        acc_ref = flags::sub8(m.cc, a, v, 0);
    else if constexpr (op == Alu::cmp)
        flags::sub8(m.cc, a, v, 0);
    else if constexpr (op == Alu::sbc)
        acc_ref = flags::sub8(m.cc, a, v, c);
    else if constexpr (op == Alu::adc)
        acc_ref = flags::add8(m.cc, a, v, c);
    else if constexpr (op == Alu::add)
        acc_ref = flags::add8(m.cc, a, v, 0);
    else if constexpr (op == Alu::and_)
        flags::nzv0_8(m.cc, acc_ref = uint8_t(a & v));
    else if constexpr (op == Alu::bit)
        flags::nzv0_8(m.cc, uint8_t(a & v));
    else if constexpr (op == Alu::eor)
        flags::nzv0_8(m.cc, acc_ref = uint8_t(a ^ v));
    else if constexpr (op == Alu::ora)
        flags::nzv0_8(m.cc, acc_ref = uint8_t(a | v));
    next_insn(m);
}

// SUBD, ADDD, CPD, CPX, CPY.
enum class Alu16 { sub, add, cmp };

template <Alu16 op, R r, Mode M>
void alu16(Machine& m, const Op&) {
    uint16_t v = operand16<M>(m);
    uint16_t reg_value = get16<r>(m);
    if constexpr (op == Alu16::sub)
        set16<r>(m, flags::sub16(m.cc, reg_value, v));
    else if constexpr (op == Alu16::add)
        set16<r>(m, flags::add16(m.cc, reg_value, v));
    else
        flags::sub16(m.cc, reg_value, v);
    next_insn(m);
}

// --- Read-modify-write group -------------------------------------------------------------

enum class Rmw { neg, com, lsr, ror, asr, asl, rol, dec, inc, tst, clr };

template <Rmw op>
inline uint8_t rmw_apply(uint8_t& cc, uint8_t v) {
    using namespace ccr;
    uint8_t r = 0;
    if constexpr (op == Rmw::neg) {
        r = uint8_t(0 - v);
        flags::nz8(cc, r);
        put(cc, V, r == 0x80);
        put(cc, C, r != 0);
    } else if constexpr (op == Rmw::com) {
        r = uint8_t(~v);
        flags::nzv0_8(cc, r);
        cc |= C;
    } else if constexpr (op == Rmw::lsr || op == Rmw::ror || op == Rmw::asr) {
        uint8_t top = op == Rmw::lsr ? 0 : op == Rmw::ror ? uint8_t((cc & C) << 7) : uint8_t(v & 0x80);
        r = uint8_t(v >> 1 | top);
        flags::nz8(cc, r);
        put(cc, C, v & 0x01);
        flags::v_from_nc(cc);
    } else if constexpr (op == Rmw::asl || op == Rmw::rol) {
        uint8_t low = op == Rmw::rol ? uint8_t(cc & C) : 0;
        r = uint8_t(v << 1 | low);
        flags::nz8(cc, r);
        put(cc, C, v & 0x80);
        flags::v_from_nc(cc);
    } else if constexpr (op == Rmw::dec) {
        r = uint8_t(v - 1);
        flags::nz8(cc, r);
        put(cc, V, v == 0x80);
    } else if constexpr (op == Rmw::inc) {
        r = uint8_t(v + 1);
        flags::nz8(cc, r);
        put(cc, V, v == 0x7F);
    } else if constexpr (op == Rmw::tst) {
        r = v;
        flags::nzv0_8(cc, r);
        cc &= uint8_t(~C);
    } else {
        static_assert(op == Rmw::clr);
        cc = uint8_t((cc & ~(N | V | C)) | Z);
    }
    return r;
}

template <Rmw op, R r>
void rmw_acc(Machine& m, const Op&) {
    uint8_t& reg_ref = acc<r>(m);
    uint8_t result = rmw_apply<op>(m.cc, reg_ref);
    if constexpr (op != Rmw::tst) reg_ref = result;
    next_insn(m);
}

template <Rmw op, Mode M>
void rmw_mem(Machine& m, const Op&) {
    uint16_t loc = ea<M>(m);
    if constexpr (op == Rmw::clr) {
        m.write(loc, 0);
        rmw_apply<op>(m.cc, 0);
    } else if constexpr (op == Rmw::tst) {
        rmw_apply<op>(m.cc, m.read(loc));
    } else {
        uint8_t v = m.read(loc);
        uint8_t result = rmw_apply<op>(m.cc, v);
        m.write(loc, result);
    }
    next_insn(m);
}

// --- Jumps, calls, branches --------------------------------------------------------------

inline void branch_predict(Machine& m) { m.branch_code = int16_t(m.pc) > int16_t(m.old_pc) ? 1 : -1; }

// With pc at the offset byte: the address of the next instruction plus the signed offset.
inline uint16_t branch_target(uint16_t pc_at_offset, uint8_t o) {
    return uint16_t(pc_at_offset + 1 + int8_t(o));
}

template <Mode M>
void jmp(Machine& m, const Op&) {
    m.pc = ea<M>(m);
}

template <Mode M>
void jsr(Machine& m, const Op&) {
    uint16_t target = ea<M>(m);
    m.push16(uint16_t(m.pc + 1));
    m.pc = target;
}

inline void bsr(Machine& m, const Op&) {
    uint8_t o = m.next8();
    m.push16(uint16_t(m.pc + 1));
    m.old_pc = uint16_t(m.pc - 1);
    m.pc = branch_target(m.pc, o);
    branch_predict(m);
}

enum class Cond { ra, rn, hi, ls, cc, cs, ne, eq, vc, vs, pl, mi, ge, lt, gt, le };

template <Cond c>
inline bool taken(uint8_t cc) {
    using namespace ccr;
    bool n = cc & N, z = cc & Z, v = cc & V, cy = cc & C;
    switch (c) {
        case Cond::ra: return true;
        case Cond::rn: return false;
        case Cond::hi: return !cy && !z;
        case Cond::ls: return cy || z;
        case Cond::cc: return !cy;
        case Cond::cs: return cy;
        case Cond::ne: return !z;
        case Cond::eq: return z;
        case Cond::vc: return !v;
        case Cond::vs: return v;
        case Cond::pl: return !n;
        case Cond::mi: return n;
        case Cond::ge: return n == v;
        case Cond::lt: return n != v;
        case Cond::gt: return !z && n == v;
        case Cond::le: return z || n != v;
    }
    return false;
}

template <Cond c>
void branch(Machine& m, const Op&) {
    uint8_t o = m.next8();
    if constexpr (c == Cond::rn) {
        next_insn(m);  // BRN never branches and leaves branch_code at 0
    } else {
        m.old_pc = m.pc;
        m.pc = taken<c>(m.cc) ? branch_target(m.pc, o) : uint16_t(m.pc + 1);
        branch_predict(m);
    }
}

// --- Bit manipulation --------------------------------------------------------------------

template <bool set, Mode M>
void bset_bclr(Machine& m, const Op&) {
    uint16_t loc = ea<M>(m);
    uint8_t mask = m.next8();
    uint8_t v = m.read(loc);
    uint8_t r = set ? uint8_t(v | mask) : uint8_t(v & ~mask);
    m.write(loc, r);
    next_insn(m);
    flags::nzv0_8(m.cc, r);
}

// BRSET branches when every mask bit is set, BRCLR when every mask bit is clear.
template <bool on_set, Mode M>
void brset_brclr(Machine& m, const Op&) {
    uint16_t loc = ea<M>(m);
    uint8_t mask = m.next8();
    uint8_t v = m.read(loc);
    uint8_t o = m.next8();
    m.old_pc = m.pc;
    uint8_t tested = on_set ? uint8_t(~v) : v;
    m.pc = (tested & mask) ? uint16_t(m.pc + 1) : branch_target(m.pc, o);
    branch_predict(m);
}

// --- Inherent instructions ---------------------------------------------------------------

void nop(Machine& m, const Op&);
void test(Machine& m, const Op&);
void unknown(Machine& m, const Op&);
void idiv(Machine& m, const Op&);
void fdiv(Machine& m, const Op&);
void lsrd(Machine& m, const Op&);
void asld(Machine& m, const Op&);
void tap(Machine& m, const Op&);
void tpa(Machine& m, const Op&);
template <R r, int delta>
void inc16(Machine& m, const Op&) {  // INX DEX INY DEY: Z only
    uint16_t v = uint16_t(get16<r>(m) + delta);
    set16<r>(m, v);
    put(m.cc, ccr::Z, v == 0);
    next_insn(m);
}
template <int delta>
void ins_des(Machine& m, const Op&) {
    m.sp = uint16_t(m.sp + delta);
    next_insn(m);
}
template <uint8_t mask, bool on>
void flag_op(Machine& m, const Op&) {  // CLV SEV CLC SEC CLI SEI
    put(m.cc, mask, on);
    next_insn(m);
}
void sba(Machine& m, const Op&);
void cba(Machine& m, const Op&);
void aba(Machine& m, const Op&);
void tab(Machine& m, const Op&);
void tba(Machine& m, const Op&);
void daa(Machine& m, const Op&);
template <R r>
void tsr(Machine& m, const Op&) {  // TSX TSY
    set16<r>(m, uint16_t(m.sp + 1));
    next_insn(m);
}
template <R r>
void trs(Machine& m, const Op&) {  // TXS TYS
    m.sp = uint16_t(get16<r>(m) - 1);
    next_insn(m);
}
template <R r>
void pul8(Machine& m, const Op&) {
    acc<r>(m) = m.pull8();
    next_insn(m);
}
template <R r>
void psh8(Machine& m, const Op&) {
    m.push8(acc<r>(m));
    next_insn(m);
}
template <R r>
void pul16(Machine& m, const Op&) {
    set16<r>(m, m.pull16());
    next_insn(m);
}
template <R r>
void psh16(Machine& m, const Op&) {
    m.push16(get16<r>(m));
    next_insn(m);
}
template <R r>
void abr(Machine& m, const Op&) {  // ABX ABY
    set16<r>(m, uint16_t(get16<r>(m) + m.b));
    next_insn(m);
}
template <R r>
void xgd(Machine& m, const Op&) {  // XGDX XGDY
    uint16_t t = get16<r>(m);
    set16<r>(m, m.d());
    m.set_d(t);
    next_insn(m);
}
void rts(Machine& m, const Op&);
void rti(Machine& m, const Op&);
void mul(Machine& m, const Op&);
void wai(Machine& m, const Op&);
void swi(Machine& m, const Op&);
void stop(Machine& m, const Op&);

// Prebyte pages.
void y_fetch(Machine& m, const Op&);
void cpd(Machine& m, const Op&);

}  // namespace korvu::cpu
