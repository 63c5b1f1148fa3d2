// Values on the command lines of the headless tools (korvu-trace, korvu-run): hexadecimal and
// decimal numbers, the clock, and REG=HEX register assignments.
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cpu/format.h"
#include "cpu/machine.h"

namespace korvu::cli {

// 1 to `digits` hex digits, optionally after "$" or "0x".
inline bool parse_hex(std::string_view s, unsigned digits, uint16_t& out) {
    if (!s.empty() && s[0] == '$')
        s.remove_prefix(1);
    else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s.remove_prefix(2);
    if (s.empty() || s.size() > digits) return false;
    unsigned v = 0;
    for (char c : s) {
        int d = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
        if (d < 0) return false;
        v = v << 4 | unsigned(d);
    }
    out = uint16_t(v);
    return true;
}

inline bool parse_decimal(std::string_view s, uint64_t& out) {
    if (s.empty() || s.size() > 19) return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    out = v;
    return true;
}

// An E-clock frequency in MHz: above 0 and at most 1000.
inline bool parse_clock(const std::string& s, float& out) {
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0.0 || v > 1000.0) return false;
    out = float(v);
    return true;
}

// A register by its lower-case name: a, b, cc (8 bits), d, x, y, sp, pc (16 bits).
struct RegValue {
    std::string reg;
    uint16_t value = 0;
};

// The width in hex digits of a register named in lower case, 0 for no register; `with_d` admits D.
inline unsigned register_digits(const std::string& reg, bool with_d) {
    if (reg == "a" || reg == "b" || reg == "cc") return 2;
    if (reg == "pc" || reg == "x" || reg == "y" || reg == "sp" || (with_d && reg == "d")) return 4;
    return 0;
}

inline bool parse_reg_value(std::string_view s, RegValue& out, bool with_d = false) {
    std::size_t eq = s.find('=');
    if (eq == std::string_view::npos) return false;
    std::string reg(s.substr(0, eq));
    for (char& c : reg) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    unsigned digits = register_digits(reg, with_d);
    if (digits == 0 || !parse_hex(s.substr(eq + 1), digits, out.value)) return false;
    out.reg = reg;
    return true;
}

inline void set_register(Machine& m, const RegValue& s) {
    if (s.reg == "pc") m.pc = s.value;
    else if (s.reg == "a") m.a = uint8_t(s.value);
    else if (s.reg == "b") m.b = uint8_t(s.value);
    else if (s.reg == "d") m.set_d(s.value);
    else if (s.reg == "x") m.x = s.value;
    else if (s.reg == "y") m.y = s.value;
    else if (s.reg == "sp") m.sp = s.value;
    else m.cc = uint8_t(s.value);
}

inline uint16_t get_register(const Machine& m, const std::string& reg) {
    if (reg == "pc") return m.pc;
    if (reg == "a") return m.a;
    if (reg == "b") return m.b;
    if (reg == "d") return m.d();
    if (reg == "x") return m.x;
    if (reg == "y") return m.y;
    if (reg == "sp") return m.sp;
    return m.cc;
}

// What the tools say when a classic run met an unknown opcode (the instruction at qq): its bytes,
// the prebyte with the second byte on the other pages.
inline std::string unknown_opcode_message(Machine& m) {
    uint8_t first = m.peek(m.qq);
    std::string bytes = format("$%02X", first);
    if (first == 0x18 || first == 0x1A || first == 0xCD) bytes += format(" $%02X", m.peek(uint16_t(m.qq + 1)));
    return format("unknown opcode %s at $%04X", bytes.c_str(), m.qq);
}

}  // namespace korvu::cli
