// Instruction handlers: one resolver per addressing mode, one function per operation.
//
// Each handler executes a Decoded instruction (cpu/decode.cpp): its operands are in the
// Decoded, and it ends with pc on the next instruction or on its target, and returns the cache
// slot of that pc (so that a run goes on to the next instruction without looking pc up). The cycle count is
// reported by the caller (Machine::execute).
#pragma once

#include "cpu/flags.h"
#include "cpu/machine.h"

namespace korvu::cpu {

using flags::put;

// --- Operand resolvers ---------------------------------------------------------------------

template <Mode M>
inline uint16_t ea(const Machine& m, const Decoded& d) {
    // For bit instructions the decoder packs the mask in the high byte of the operand and the
    // address or offset in the low byte: address $12 with mask $80 is $8012, so only the low byte
    // may be used here. Indexed sums wrap at 16 bits: X = $FFFF with offset 2 gives $0001.
    if constexpr (M == Mode::dir || M == Mode::ext)
        return d.operand;
    else if constexpr (M == Mode::bit_dir || M == Mode::brbit_dir)
        return uint8_t(d.operand);
    else if constexpr (M == Mode::idx)
        return uint16_t(m.x + d.operand);
    else if constexpr (M == Mode::bit_idx || M == Mode::brbit_idx)
        return uint16_t(m.x + uint8_t(d.operand));
    else if constexpr (M == Mode::idy)
        return uint16_t(m.y + d.operand);
    else {
        // A mode without a memory address, such as imm8, stops the build here instead of being
        // taken for an IY mode.
        static_assert(M == Mode::bit_idy || M == Mode::brbit_idy);
        return uint16_t(m.y + uint8_t(d.operand));
    }
}

// The mask of a bit instruction.
inline uint8_t bit_mask(const Decoded& d) { return uint8_t(d.operand >> 8); }

template <Mode M>
inline uint8_t operand8(Machine& m, const Decoded& d) {
    // An immediate comes from the decoded bytes, so no memory read takes place; the other modes
    // read memory each time the instruction runs.
    if constexpr (M == Mode::imm8)
        return uint8_t(d.operand);
    else
        return m.read(ea<M>(m, d));
}

template <Mode M>
inline uint16_t operand16(Machine& m, const Decoded& d) {
    if constexpr (M == Mode::imm16)
        return d.operand;
    else
        return m.read16(ea<M>(m, d));
}

// Leaves pc on the next instruction.
inline const Decoded* next_insn(Machine& m, const Decoded& d) {
    m.pc = d.next;
    // The decoder worked out this slot from the same d.next, so pc and the returned slot agree. A
    // handler that changes pc by other means must return the slot of the new pc.
    return d.next_slot;
}
// Leaves pc on a computed address.
inline const Decoded* go(Machine& m, uint16_t to) {
    m.pc = to;
    return m.slot(to);
}

// --- Registers ---------------------------------------------------------------------------

enum class R { A, B, D, X, Y, S };

template <R r>
inline uint8_t& acc(Machine& m) {
    // The result is a reference that callers write through, so a 16-bit register has to be refused
    // at compile time.
    static_assert(r == R::A || r == R::B);
    if constexpr (r == R::A)
        return m.a;
    else
        return m.b;
}

template <R r>
inline uint16_t get16(const Machine& m) {
    // Meant for D, X, Y and S only: the last branch takes whatever is left as the stack pointer.
    // set16 has the same rule.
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
const Decoded* lda(Machine& m, const Decoded& d) {
    uint8_t v = operand8<M>(m, d);
    acc<r>(m) = v;
    flags::nzv0_8(m.cc, v);
    return next_insn(m, d);
}

template <R r, Mode M>
const Decoded* sta(Machine& m, const Decoded& d) {
    uint16_t loc = ea<M>(m, d);
    uint8_t v = acc<r>(m);
    if (!m.fast_at(loc)) [[unlikely]]  // INIT sits in the register block, never a fast page
        m.config_check(loc, v);
    // The check above comes before this write. The flags come from the value stored and not from a
    // read back, so they hold even where memory does not keep the byte.
    m.write(loc, v);
    flags::nzv0_8(m.cc, v);
    return next_insn(m, d);
}

template <R r, Mode M>
const Decoded* ld16(Machine& m, const Decoded& d) {
    uint16_t v = operand16<M>(m, d);
    set16<r>(m, v);
    flags::nzv0_16(m.cc, v);
    return next_insn(m, d);
}

template <R r, Mode M>
const Decoded* st16(Machine& m, const Decoded& d) {
    uint16_t loc = ea<M>(m, d);
    uint16_t v = get16<r>(m);
    m.write16(loc, v);
    flags::nzv0_16(m.cc, v);
    return next_insn(m, d);
}

// --- Accumulator arithmetic and logic ----------------------------------------------------

enum class Alu { sub, cmp, sbc, and_, bit, eor, adc, ora, add };

template <Alu op, R r, Mode M>
const Decoded* alu(Machine& m, const Decoded& d) {
    uint8_t& acc_ref = acc<r>(m);
    uint8_t v = operand8<M>(m, d);
    uint8_t a = acc_ref;
    // The carry is picked up before the flag helpers rewrite cc; ADC and SBC need the value the
    // previous instruction left.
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
    return next_insn(m, d);
}

// SUBD, ADDD, CPD, CPX, CPY.
enum class Alu16 { sub, add, cmp };

// A compare goes through the same subtraction as SUBD but drops the result, so only cc changes.
template <Alu16 op, R r, Mode M>
const Decoded* alu16(Machine& m, const Decoded& d) {
    uint16_t v = operand16<M>(m, d);
    uint16_t reg_value = get16<r>(m);
    if constexpr (op == Alu16::sub)
        set16<r>(m, flags::sub16(m.cc, reg_value, v));
    else if constexpr (op == Alu16::add)
        set16<r>(m, flags::add16(m.cc, reg_value, v));
    else
        flags::sub16(m.cc, reg_value, v);
    return next_insn(m, d);
}

// --- Read-modify-write group -------------------------------------------------------------

enum class Rmw { neg, com, lsr, ror, asr, asl, rol, dec, inc, tst, clr };

// Works on a value and cc alone, so the accumulator and memory forms share one set of flag rules.
// Flags an operation does not name keep their value: INC and DEC leave C as it was, which lets a
// multi-byte loop count without losing its carry.
template <Rmw op>
[[gnu::always_inline]] inline uint8_t rmw_apply(uint8_t& cc, uint8_t v) {
    using namespace ccr;
    uint8_t r = 0;
    if constexpr (op == Rmw::neg) {
        r = uint8_t(0 - v);
        flags::nz8(cc, r);
        // Only $80 overflows, as it negates to itself; only 0 needs no borrow, so C is clear for
        // that value alone.
        put(cc, V, r == 0x80);
        put(cc, C, r != 0);
    } else if constexpr (op == Rmw::com) {
        r = uint8_t(~v);
        flags::nzv0_8(cc, r);
        cc |= C;
    } else if constexpr (op == Rmw::lsr || op == Rmw::ror || op == Rmw::asr) {
        // ROR takes its new top bit from the old C, so this must run before C is overwritten
        // below. With C set, $02 becomes $81, C ends clear and N set, and so V is set.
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
        // V depends on the new N and C, so it has to come last. ASL of $C0 gives $80 with N and C
        // both set and V clear; $40 also gives $80, but with C clear and V set.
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
        // r is still the 0 it started as, which is the result CLR returns.
        cc = uint8_t((cc & ~(N | V | C)) | Z);
    }
    return r;
}

template <Rmw op, R r>
const Decoded* rmw_acc(Machine& m, const Decoded& d) {
    uint8_t& reg_ref = acc<r>(m);
    uint8_t result = rmw_apply<op>(m.cc, reg_ref);
    if constexpr (op != Rmw::tst) reg_ref = result;
    return next_insn(m, d);
}

template <Rmw op, Mode M>
const Decoded* rmw_mem(Machine& m, const Decoded& d) {
    uint16_t loc = ea<M>(m, d);
    // CLR writes without reading, TST reads without writing, and the rest do one read and then one
    // write. This matters for addresses where an access has an effect of its own.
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
    return next_insn(m, d);
}

// --- Jumps, calls, branches --------------------------------------------------------------

template <Mode M>
const Decoded* jmp(Machine& m, const Decoded& d) {
    // The effective address is itself the new pc; nothing is read from it.
    return go(m, ea<M>(m, d));
}

template <Mode M>
const Decoded* jsr(Machine& m, const Decoded& d) {
    uint16_t target = ea<M>(m, d);
    m.push16(d.next);
    // The frame records sp after the push, which leave() relies on: a call made at sp = $00FF
    // records $00FD, RTS brings sp back to $00FF, and the frame is dropped because $00FD is below
    // it.
    if (m.calls) [[unlikely]]
        m.calls->enter(d.next, target, m.sp, false);
    return go(m, target);
}

inline const Decoded* bsr(Machine& m, const Decoded& d) {
    m.push16(d.next);
    if (m.calls) [[unlikely]]
        m.calls->enter(d.next, d.target, m.sp, false);
    m.pc = d.target;
    // The target is fixed at decode time, so its slot is ready and go() with its lookup is not
    // needed.
    return d.target_slot;
}

enum class Cond { ra, rn, hi, ls, cc, cs, ne, eq, vc, vs, pl, mi, ge, lt, gt, le };

template <Cond c>
inline bool taken(uint8_t cc) {
    using namespace ccr;
    // HI and LS read a compare as unsigned, GE, LT, GT and LE as signed. After $80 is compared
    // with $01, N is clear, V set and C clear: HI is taken (128 > 1) and so is LT (-128 < 1).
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
const Decoded* branch(Machine& m, const Decoded& d) {
    // The step's branch_code and old_pc are worked out when the machine settles it.
    if constexpr (c == Cond::rn) {
        return next_insn(m, d);
    } else {
        // Two ways, not a select (the run loop is built without if-conversion): the host
        // predicts the way, so the next instruction does not wait for cc.
        if (taken<c>(m.cc)) {
            m.pc = d.target;
            return d.target_slot;
        }
        return next_insn(m, d);
    }
}

// --- Bit manipulation --------------------------------------------------------------------

template <bool set, Mode M>
const Decoded* bset_bclr(Machine& m, const Decoded& d) {
    // The address is resolved once and serves both the read and the write.
    uint16_t loc = ea<M>(m, d);
    uint8_t v = m.read(loc);
    uint8_t r = set ? uint8_t(v | bit_mask(d)) : uint8_t(v & ~bit_mask(d));
    m.write(loc, r);
    flags::nzv0_8(m.cc, r);
    return next_insn(m, d);
}

// BRSET branches when every mask bit is set, BRCLR when every mask bit is clear.
template <bool on_set, Mode M>
const Decoded* brset_brclr(Machine& m, const Decoded& d) {
    uint8_t v = m.read(ea<M>(m, d));
    // Inverting the byte for BRSET turns both tests into "no masked bit is set". With $C1 and mask
    // $81, ~$C1 is $3E, which shares no bit with the mask, so BRSET jumps. A mask of 0 jumps in
    // both forms, and cc is not touched.
    uint8_t tested = on_set ? uint8_t(~v) : v;
    const bool jump = !(tested & bit_mask(d));
    m.pc = jump ? d.target : d.next;
    return jump ? d.target_slot : d.next_slot;
}

// --- Inherent instructions ---------------------------------------------------------------

const Decoded* nop(Machine& m, const Decoded& d);
const Decoded* test(Machine& m, const Decoded& d);
const Decoded* unknown(Machine& m, const Decoded& d);
// The quotient goes to X and the remainder to D: 7 / 2 leaves X = 3 and D = 1. Dividing by zero
// gives X = $FFFF with C set and leaves D alone.
const Decoded* idiv(Machine& m, const Decoded& d);
// Divides D, shifted up 16 bits, by X, so D must be below X for the quotient to fit: D = 1, X = 2
// gives X = $8000, D = 0. Otherwise X is $FFFF, D is 0 and V is set.
const Decoded* fdiv(Machine& m, const Decoded& d);
const Decoded* lsrd(Machine& m, const Decoded& d);
const Decoded* asld(Machine& m, const Decoded& d);
const Decoded* tap(Machine& m, const Decoded& d);
const Decoded* tpa(Machine& m, const Decoded& d);
const Decoded* cli(Machine& m, const Decoded& d);
template <R r, int delta>
const Decoded* inc16(Machine& m, const Decoded& d) {  // INX DEX INY DEY: Z only
    // The sum wraps, so $FFFF plus 1 gives 0 and sets Z.
    uint16_t v = uint16_t(get16<r>(m) + delta);
    set16<r>(m, v);
    put(m.cc, ccr::Z, v == 0);
    return next_insn(m, d);
}
template <int delta>
const Decoded* ins_des(Machine& m, const Decoded& d) {
    m.sp = uint16_t(m.sp + delta);
    return next_insn(m, d);
}
template <uint8_t mask, bool on>
const Decoded* flag_op(Machine& m, const Decoded& d) {  // CLV SEV CLC SEC SEI
    put(m.cc, mask, on);
    return next_insn(m, d);
}
const Decoded* sba(Machine& m, const Decoded& d);
const Decoded* cba(Machine& m, const Decoded& d);
const Decoded* aba(Machine& m, const Decoded& d);
const Decoded* tab(Machine& m, const Decoded& d);
const Decoded* tba(Machine& m, const Decoded& d);
// Relies on H and C as the preceding addition left them: $19 + $28 gives $41 with H set, and the
// correction of $06 makes it $47.
const Decoded* daa(Machine& m, const Decoded& d);
template <R r>
const Decoded* tsr(Machine& m, const Decoded& d) {  // TSX TSY
    // sp points at the free byte below the stack, so the register gets the address of the last
    // byte pushed; TXS and TYS take the 1 off again.
    set16<r>(m, uint16_t(m.sp + 1));
    return next_insn(m, d);
}
template <R r>
const Decoded* trs(Machine& m, const Decoded& d) {  // TXS TYS
    m.sp = uint16_t(get16<r>(m) - 1);
    return next_insn(m, d);
}
template <R r>
const Decoded* pul8(Machine& m, const Decoded& d) {
    acc<r>(m) = m.pull8();
    return next_insn(m, d);
}
template <R r>
const Decoded* psh8(Machine& m, const Decoded& d) {
    m.push8(acc<r>(m));
    return next_insn(m, d);
}
template <R r>
const Decoded* pul16(Machine& m, const Decoded& d) {
    set16<r>(m, m.pull16());
    return next_insn(m, d);
}
template <R r>
const Decoded* psh16(Machine& m, const Decoded& d) {
    m.push16(get16<r>(m));
    return next_insn(m, d);
}
template <R r>
const Decoded* abr(Machine& m, const Decoded& d) {  // ABX ABY
    // B is added unsigned: $FF moves the register up by 255, not down by 1. No flag changes.
    set16<r>(m, uint16_t(get16<r>(m) + m.b));
    return next_insn(m, d);
}
template <R r>
const Decoded* xgd(Machine& m, const Decoded& d) {  // XGDX XGDY
    // The old register value is saved first, since the next line overwrites it.
    uint16_t t = get16<r>(m);
    set16<r>(m, m.d());
    m.set_d(t);
    return next_insn(m, d);
}
const Decoded* rts(Machine& m, const Decoded& d);
const Decoded* rti(Machine& m, const Decoded& d);
const Decoded* mul(Machine& m, const Decoded& d);
const Decoded* wai(Machine& m, const Decoded& d);
// Both modes stack the registers and set I. Exact mode then goes on at the address read from
// $FFF6, while classic mode leaves pc after the SWI with INT set.
const Decoded* swi(Machine& m, const Decoded& d);
// Classic mode only sets the text and goes on to the next instruction, even with S clear.
const Decoded* stop(Machine& m, const Decoded& d);

// A prebyte with a second byte its page does not know: only pc moves.
const Decoded* skip(Machine& m, const Decoded& d);

}  // namespace korvu::cpu

// The copies of the common handlers that a run inlines.
#include "cpu/run_inline.h"
