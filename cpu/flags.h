// Condition-code rules of the 68HC11, each written once.
//
// A, M and R are the first operand, the memory operand and the result; the equations are the
// ones of the reference manual, on bit 7 (8-bit) or bit 15 (16-bit).
#pragma once

#include <cstdint>

#include "cpu/machine.h"

namespace korvu::flags {

// Written without branches, so that a run's step does not wait on a guess about its data; and
// always inlined, so that the run loop's inlined handlers keep them (cpu/run_inline.h).
#define KORVU_FLAG [[gnu::always_inline]] inline

// The mask's bits set when `on`, else cleared.
KORVU_FLAG void put(uint8_t& cc, uint8_t mask, bool on) { cc = on ? uint8_t(cc | mask) : uint8_t(cc & ~mask); }

// N from bit 7 (N is bit 3) and Z of an 8-bit result.
KORVU_FLAG unsigned nz_bits8(uint8_t r) { return unsigned(r & 0x80) >> 4 | unsigned(r == 0) << 2; }
KORVU_FLAG unsigned nz_bits16(uint16_t r) { return unsigned(r & 0x8000) >> 12 | unsigned(r == 0) << 2; }

// N and Z of an 8-bit result, V cleared (loads, stores, logic, TST, BIT).
KORVU_FLAG void nzv0_8(uint8_t& cc, uint8_t r) { cc = uint8_t((cc & ~(ccr::N | ccr::Z | ccr::V)) | nz_bits8(r)); }
KORVU_FLAG void nzv0_16(uint8_t& cc, uint16_t r) { cc = uint8_t((cc & ~(ccr::N | ccr::Z | ccr::V)) | nz_bits16(r)); }
KORVU_FLAG void nz8(uint8_t& cc, uint8_t r) { cc = uint8_t((cc & ~(ccr::N | ccr::Z)) | nz_bits8(r)); }

// 8-bit addition with carry in: H N Z V C.
KORVU_FLAG uint8_t add8(uint8_t& cc, uint8_t a, uint8_t m, unsigned carry) {
    uint8_t r = uint8_t(a + m + carry);
    unsigned k = (a & m) | (m & ~r) | (~r & a);  // carries out of each bit
    unsigned v = ((a & m & ~r) | (~a & ~m & r)) & 0x80;
    cc = uint8_t((cc & ~(ccr::H | ccr::N | ccr::Z | ccr::V | ccr::C)) | (k & 0x08) << 2 | nz_bits8(r) | v >> 6 |
                 (k & 0x80) >> 7);
    return r;
}

// 8-bit subtraction with borrow in: N Z V C.
KORVU_FLAG uint8_t sub8(uint8_t& cc, uint8_t a, uint8_t m, unsigned borrow) {
    uint8_t r = uint8_t(a - m - borrow);
    unsigned v = ((a & ~m & ~r) | (~a & m & r)) & 0x80;
    unsigned c = ((~a & m) | (m & r) | (r & ~a)) & 0x80;
    cc = uint8_t((cc & ~(ccr::N | ccr::Z | ccr::V | ccr::C)) | nz_bits8(r) | v >> 6 | c >> 7);
    return r;
}

// 16-bit addition (ADDD): N Z V C on bit 15, no H.
KORVU_FLAG uint16_t add16(uint8_t& cc, uint16_t a, uint16_t m) {
    uint16_t r = uint16_t(a + m);
    unsigned v = ((a & m & ~r) | (~a & ~m & r)) & 0x8000;
    unsigned c = ((a & m) | (m & ~r) | (~r & a)) & 0x8000;
    cc = uint8_t((cc & ~(ccr::N | ccr::Z | ccr::V | ccr::C)) | nz_bits16(r) | v >> 14 | c >> 15);
    return r;
}

// 16-bit subtraction and compare (SUBD, CPD, CPX, CPY).
KORVU_FLAG uint16_t sub16(uint8_t& cc, uint16_t a, uint16_t m) {
    uint16_t r = uint16_t(a - m);
    unsigned v = ((a & ~m & ~r) | (~a & m & r)) & 0x8000;
    unsigned c = ((~a & m) | (m & r) | (r & ~a)) & 0x8000;
    cc = uint8_t((cc & ~(ccr::N | ccr::Z | ccr::V | ccr::C)) | nz_bits16(r) | v >> 14 | c >> 15);
    return r;
}

// After a shift or rotate has set N and C: V := N xor C of the new cc.
KORVU_FLAG void v_from_nc(uint8_t& cc) { put(cc, ccr::V, bool(cc & ccr::N) != bool(cc & ccr::C)); }

#undef KORVU_FLAG

}  // namespace korvu::flags
