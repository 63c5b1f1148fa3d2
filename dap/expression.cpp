/*
 * Turns the text a user types about the machine into values, registers and tests that can be run
 * each time a breakpoint is reached. Parsing and testing are kept apart: the two parse() functions
 * work once on the text and report errors in words, while holds() works on the stored result. A
 * Condition keeps where its operands are found, not what they held, so it reads the machine anew
 * at each test. A HitCondition sees only the count its caller passes in. The number and register
 * lookups are shared with the requests that show and set variables.
 */
#include "dap/expression.h"

#include <cctype>
#include <string_view>

namespace korvu::dap {

std::string trimmed(std::string s) {
    while (!s.empty() && s.front() == ' ') s.erase(0, 1);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string lower(std::string s) {
    // std::tolower is undefined for negative values, which a plain char may have, hence the cast.
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The prefix picks the radix and is cut off: "10" gives 16, "#10" gives 10 and "%10" gives 2. A
// prefix with nothing after it is not cut, so it fails as a digit.
std::optional<unsigned> typed_value(std::string s, unsigned most) {
    s = trimmed(std::move(s));
    int radix = 16;
    if (s.size() > 1 && s[0] == '$') s.erase(0, 1);
    else if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) s.erase(0, 2);
    else if (s.size() > 1 && s[0] == '%') radix = 2, s.erase(0, 1);
    else if (s.size() > 1 && s[0] == '#') radix = 10, s.erase(0, 1);
    if (s.empty() || s.size() > 16) return std::nullopt;
    unsigned v = 0;
    for (char c : s) {
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                                                      : 99;
        if (d >= radix) return std::nullopt;
        v = v * unsigned(radix) + unsigned(d);
        // Testing after each digit keeps v small enough for the next multiplication: with `most`
        // at 0xFFFF the largest step is 0xFFFF * 16 + 15, which fits in 32 bits.
        if (v > most) return std::nullopt;
    }
    return v;
}

// The setters of the one-byte registers cut the value to 8 bits without a word, so callers check
// it against `bytes` first. D is A and B taken together, so setting it changes both.
const Register cpu_registers[8] = {
    {"PC", 2, [](const Machine& m) { return m.pc; }, [](Machine& m, uint16_t v) { m.pc = v; }},
    {"SP", 2, [](const Machine& m) { return m.sp; }, [](Machine& m, uint16_t v) { m.sp = v; }},
    {"A", 1, [](const Machine& m) { return uint16_t(m.a); }, [](Machine& m, uint16_t v) { m.a = uint8_t(v); }},
    {"B", 1, [](const Machine& m) { return uint16_t(m.b); }, [](Machine& m, uint16_t v) { m.b = uint8_t(v); }},
    {"D", 2, [](const Machine& m) { return m.d(); }, [](Machine& m, uint16_t v) { m.set_d(v); }},
    {"X", 2, [](const Machine& m) { return m.x; }, [](Machine& m, uint16_t v) { m.x = v; }},
    {"Y", 2, [](const Machine& m) { return m.y; }, [](Machine& m, uint16_t v) { m.y = v; }},
    {"CCR", 1, [](const Machine& m) { return uint16_t(m.cc); }, [](Machine& m, uint16_t v) { m.cc = uint8_t(v); }},
};

// The result points into the static table, so a Condition can keep it for as long as it likes.
const Register* find_register(const std::string& name) {
    const std::string n = lower(name) == "cc" ? "ccr" : lower(name);
    for (const Register& r : cpu_registers)
        if (lower(r.name) == n) return &r;
    return nullptr;
}

unsigned Condition::Operand::of(Machine& m) const {
    switch (kind) {
        case reg: return r->get(m);
        case byte: return m.peek(n);
        case value: break;
    }
    return n;
}

std::optional<Condition> Condition::parse(const debug::Program& program, const std::string& text, std::string& error) {
    auto operand = [&](std::string s, Operand& o) {
        s = trimmed(std::move(s));
        if (s.size() > 2 && s.front() == '[' && s.back() == ']') {
            const std::string inside = s.substr(1, s.size() - 2);
            const std::optional<uint16_t> at = debug::address_of(program, trimmed(inside));
            if (!at) return error = "no address or label " + inside, false;
            o = {Operand::byte, *at, nullptr};
            return true;
        }
        // The order settles names that could be read in two ways. A register comes first, then a
        // number, then a label: "A" is the register, and a label called FACE is hidden by the
        // number $FACE.
        if (const Register* r = find_register(s)) return o = {Operand::reg, 0, r}, true;
        if (const std::optional<unsigned> v = typed_value(s, 0xFFFF)) return o = {Operand::value, uint16_t(*v), nullptr}, true;
        if (const std::optional<uint16_t> at = debug::address_of(program, s)) return o = {Operand::value, *at, nullptr}, true;
        error = s.empty() ? "a comparison needs a value on each side" : "no register, value or label " + s;
        return false;
    };
    static constexpr struct {
        std::string_view text;
        Op op;
    } ops[] = {{"==", Op::eq}, {"!=", Op::ne}, {"<=", Op::le}, {">=", Op::ge}, {"<", Op::lt}, {">", Op::gt}, {"=", Op::eq}};
    Condition c;
    // Operators of two characters are searched before those of one, or "<=" would be split at "<".
    // In "[count] >= 3" the operator is found at 8, leaving "[count] " and " 3", which operand()
    // trims.
    for (const auto& o : ops)
        if (const std::size_t at = text.find(o.text); at != std::string::npos) {
            c.op_ = o.op;
            if (!operand(text.substr(0, at), c.left_) || !operand(text.substr(at + o.text.size()), c.right_)) return std::nullopt;
            return c;
        }
    if (!operand(text, c.left_)) return std::nullopt;
    return c;
}

bool Condition::holds(Machine& m) const {
    // With a single operand right_ is still the default value 0 and is not used. The comparison is
    // unsigned, so a byte of $FF is 255 and greater than 1.
    const unsigned l = left_.of(m), r = right_.of(m);
    switch (op_) {
        case Op::nonzero: return l != 0;
        case Op::eq: return l == r;
        case Op::ne: return l != r;
        case Op::lt: return l < r;
        case Op::le: return l <= r;
        case Op::gt: return l > r;
        case Op::ge: return l >= r;
    }
    return false;
}

std::optional<HitCondition> HitCondition::parse(const std::string& text, std::string& error) {
    static constexpr struct {
        std::string_view text;
        Op op;
    } ops[] = {{"==", Op::eq}, {"<=", Op::le}, {">=", Op::ge}, {"<", Op::lt}, {">", Op::gt}, {"=", Op::eq}, {"%", Op::every}};
    std::string rest = trimmed(text);
    HitCondition h;
    for (const auto& o : ops)
        if (rest.rfind(o.text, 0) == 0) {
            h.op_ = o.op;
            rest = trimmed(rest.substr(o.text.size()));
            break;
        }
    uint64_t n = 0;
    // Eighteen decimal digits always fit in 64 bits. For longer or non-digit text the sum below
    // may wrap, but the result is then thrown away. The number is decimal here, so "10" is ten,
    // while in a condition it is sixteen.
    bool digits = !rest.empty() && rest.size() <= 18;
    for (char c : rest) {
        digits = digits && std::isdigit(static_cast<unsigned char>(c));
        n = n * 10 + uint64_t(c - '0');
    }
    // Zero is refused after % because holds() divides by the number.
    if (!digits || (h.op_ == Op::every && n == 0)) {
        error = "a hit count is a number, after ==, >=, >, <=, < or % if wanted";
        return std::nullopt;
    }
    h.n_ = n;
    return h;
}

bool HitCondition::holds(uint64_t hits) const {
    switch (op_) {
        case Op::eq: return hits == n_;
        case Op::lt: return hits < n_;
        case Op::le: return hits <= n_;
        case Op::gt: return hits > n_;
        case Op::ge: return hits >= n_;
        case Op::every: return hits % n_ == 0;
    }
    return false;
}

}  // namespace korvu::dap
