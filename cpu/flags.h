// Condition-code rules of the 68HC11, each written once.
//
// A, M and R are the first operand, the memory operand and the result; the equations are the
// ones of the reference manual, on bit 7 (8-bit) or bit 15 (16-bit).
#pragma once

#include <cstdint>

#include "cpu/machine.h"

namespace korvu::flags {

inline void put(uint8_t& cc, uint8_t mask, bool on) { cc = on ? uint8_t(cc | mask) : uint8_t(cc & ~mask); }

// N and Z of an 8-bit result, V cleared (loads, stores, logic, TST, BIT).
inline void nzv0_8(uint8_t& cc, uint8_t r) {
    cc = uint8_t(cc & ~(ccr::N | ccr::Z | ccr::V));
    if (r & 0x80) cc |= ccr::N;
    if (r == 0) cc |= ccr::Z;
}
inline void nzv0_16(uint8_t& cc, uint16_t r) {
    cc = uint8_t(cc & ~(ccr::N | ccr::Z | ccr::V));
    if (r & 0x8000) cc |= ccr::N;
    if (r == 0) cc |= ccr::Z;
}
inline void nz8(uint8_t& cc, uint8_t r) {
    put(cc, ccr::N, r & 0x80);
    put(cc, ccr::Z, r == 0);
}

// 8-bit addition with carry in: H N Z V C.
inline uint8_t add8(uint8_t& cc, uint8_t a, uint8_t m, unsigned carry) {
    uint8_t r = uint8_t(a + m + carry);
    unsigned k = (a & m) | (m & ~r) | (~r & a);  // carries out of each bit
    put(cc, ccr::H, k & 0x08);
    nz8(cc, r);
    put(cc, ccr::V, ((a & m & ~r) | (~a & ~m & r)) & 0x80);
    put(cc, ccr::C, k & 0x80);
    return r;
}

// 8-bit subtraction with borrow in: N Z V C.
inline uint8_t sub8(uint8_t& cc, uint8_t a, uint8_t m, unsigned borrow) {
    uint8_t r = uint8_t(a - m - borrow);
    nz8(cc, r);
    put(cc, ccr::V, ((a & ~m & ~r) | (~a & m & r)) & 0x80);
    put(cc, ccr::C, ((~a & m) | (m & r) | (r & ~a)) & 0x80);
    return r;
}

// 16-bit addition (ADDD): N Z V C on bit 15, no H.
inline uint16_t add16(uint8_t& cc, uint16_t a, uint16_t m) {
    uint16_t r = uint16_t(a + m);
    put(cc, ccr::N, r & 0x8000);
    put(cc, ccr::Z, r == 0);
    put(cc, ccr::V, ((a & m & ~r) | (~a & ~m & r)) & 0x8000);
    put(cc, ccr::C, ((a & m) | (m & ~r) | (~r & a)) & 0x8000);
    return r;
}

// 16-bit subtraction and compare (SUBD, CPD, CPX, CPY).
inline uint16_t sub16(uint8_t& cc, uint16_t a, uint16_t m) {
    uint16_t r = uint16_t(a - m);
    put(cc, ccr::N, r & 0x8000);
    put(cc, ccr::Z, r == 0);
    put(cc, ccr::V, ((a & ~m & ~r) | (~a & m & r)) & 0x8000);
    put(cc, ccr::C, ((~a & m) | (m & r) | (r & ~a)) & 0x8000);
    return r;
}

// After a shift or rotate has set N and C: V := N xor C of the new cc.
inline void v_from_nc(uint8_t& cc) { put(cc, ccr::V, bool(cc & ccr::N) != bool(cc & ccr::C)); }

}  // namespace korvu::flags
