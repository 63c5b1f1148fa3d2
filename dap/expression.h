// What the user types about the machine in an editor: values ($hex, %binary, #decimal, plain
// hexadecimal), the CPU registers by name, and the conditions and hit counts of breakpoints.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cpu/machine.h"
#include "debug/launch.h"
#include "debug/program.h"

namespace korvu::dap {

// The text without the blanks around it; in lower case.
std::string trimmed(std::string s);
std::string lower(std::string s);

// A value typed by the user: $hex, 0xhex, %binary, #decimal, or plain hexadecimal as everywhere
// in the simulator; nothing above `most`.
std::optional<unsigned> typed_value(std::string s, unsigned most);

// The CPU registers by name: width in bytes, how to read and write them.
struct Register {
    const char* name;
    int bytes;
    uint16_t (*get)(const Machine&);
    void (*set)(Machine&, uint16_t);
};
extern const Register cpu_registers[8];
const Register* find_register(const std::string& name);  // any case; "cc" is CCR

// A breakpoint's condition: `A == $12`, `[count] >= 3`, `X != table`, or one operand (true when
// not zero). An operand is a register, a byte of memory in brackets ([$40], [label]), a value or
// a label (its address).
class Condition {
public:
    // Nothing, with `error` set, when the text is no condition.
    static std::optional<Condition> parse(const debug::Program& program, const std::string& text, std::string& error);
    bool holds(Machine& m) const;

private:
    struct Operand {
        enum Kind : uint8_t { value, reg, byte } kind = value;
        uint16_t n = 0;  // the value, or the byte's address
        const Register* r = nullptr;
        unsigned of(Machine& m) const;
    };
    enum class Op : uint8_t { nonzero, eq, ne, lt, le, gt, ge };
    Operand left_, right_;
    Op op_ = Op::nonzero;
};

// A breakpoint's hit count: `5` or `>= 5` stops from the fifth hit on, `== 5` at the fifth only,
// `> 5`, `< 5`, `<= 5`, and `% 5` at every fifth.
class HitCondition {
public:
    static std::optional<HitCondition> parse(const std::string& text, std::string& error);
    bool holds(uint64_t hits) const;

private:
    enum class Op : uint8_t { eq, lt, le, gt, ge, every } op_ = Op::ge;
    uint64_t n_ = 0;
};

}  // namespace korvu::dap
