// The requests that show and change the stopped machine: the call stack, the scopes and their
// variables (CPU registers, the I/O register block, the watched bytes), setVariable, evaluate.
#include <cctype>
#include <filesystem>

#include "cpu/format.h"
#include "dap/expression.h"
#include "dap/server.h"

namespace korvu::dap {

namespace {

// Answers the editor's questions about the stopped machine and carries out its changes. A client
// asks for the stack, then the scopes, then the variables of a scope by its number in this enum;
// the CCR row of the registers leads on to its single bits. set_variable takes the same numbers
// and the names that variables gave, so both must keep to one naming. Values are written to the
// machine first and history_ is told afterwards. evaluate looks up one expression, or passes
// console text on to send_sci.
enum Scope : int { registers = 1, ccr_bits = 2, io = 3, watched = 4 };

// From bit 7 down to bit 0: the letter at index i stands for bit 7 - i. The text, the list of bits
// and the setting of a bit rely on this order.
constexpr const char* ccr_names = "SXHINZVC";

std::string hex2(unsigned v) { return format("$%02X", v & 0xFF); }
std::string hex4(unsigned v) { return format("$%04X", v & 0xFFFF); }
std::string reference(uint16_t at) { return format("0x%04X", at); }


// The value and then a letter for a set bit or a dash for a clear one: 0x05 gives "$05 -----Z-C".
std::string ccr_text(uint8_t cc) {
    std::string flags;
    for (int i = 0; i < 8; ++i) flags += (cc >> (7 - i) & 1) ? ccr_names[i] : '-';
    return hex2(cc) + " " + flags;
}

}  // namespace

json Server::source_json() const {
    const std::string& path = debugger_.program.source_path();
    return {{"name", std::filesystem::path(path).filename().string()}, {"path", path}};
}

json Server::location(uint16_t at) const {
    const int line = debugger_.program.line_of(at);
    if (line == 0) return json::object();
    return {{"source", source_json()}, {"line", line}, {"column", 1}};
}

// The label that covers the address, with the distance in decimal: $1010 under a label loop at
// $1000 is "loop+16". Without a label it is the bare address.
std::string Server::routine_name(uint16_t at) const {
    const debug::Label* l = debugger_.program.labels().containing(at);
    if (!l) return hex4(at);
    return at == l->address ? l->name : format("%s+%u", l->name.c_str(), unsigned(at - l->address));
}

// Lists the frames from the innermost out: first where the machine stands, then the call chain
// read from its end. The page asked for is cut out last, so frame ids and the total do not depend
// on it.
json Server::stack_trace(const json& a) {
    require_program();
    Machine& m = machine_;
    json frames = json::array();
    auto add = [&](uint16_t at, std::string name) {
        // Line and column 0 stay in place when location finds no source line.
        json f = {{"id", int(frames.size()) + 1}, {"name", std::move(name)}, {"line", 0}, {"column", 0},
                  {"instructionPointerReference", reference(at)}};
        f.update(location(at));
        frames.push_back(std::move(f));
    };
    add(m.pc, routine_name(m.pc));
    const std::vector<CallFrame>& chain = debugger_.call_chain();
    for (auto f = chain.rbegin(); f != chain.rend(); ++f) {
        // The caller stands at its call; an interrupted program at the instruction it goes back to.
        uint16_t at = f->return_to;
        if (!f->interrupt)
            for (int length : {3, 2})
                if (debug::call_length(m, uint16_t(f->return_to - length)) == length) {
                    at = uint16_t(f->return_to - length);
                    break;
                }
        // Named after `at`, not the return address, which may already lie under the next label
        // when the call is a routine's last instruction.
        std::string name = routine_name(at);
        if (f->interrupt) name += format(" [%s interrupt]", Machine::interrupt_name(f->target));
        add(at, name);
    }
    const int64_t total = int64_t(frames.size());
    // With 5 frames, a startFrame of 3 and 10 levels give the last 2; a start past the end gives
    // an empty page. Levels of 0 or less, or none given, mean the rest of the stack.
    const int64_t start = std::clamp<int64_t>(a.value("startFrame", int64_t(0)), 0, total);
    int64_t levels = a.value("levels", int64_t(0));
    if (levels <= 0 || start + levels > total) levels = total - start;
    json page = json::array();
    for (int64_t i = start; i < start + levels; ++i) page.push_back(frames[std::size_t(i)]);
    return {{"stackFrames", page}, {"totalFrames", total}};
}

json Server::scopes(const json&) {
    require_program();
    json s = json::array({{{"name", "Registers"}, {"presentationHint", "registers"}, {"variablesReference", registers}, {"expensive", false}},
                          {{"name", "I/O registers"}, {"variablesReference", io}, {"expensive", false}}});
    // The Watch scope is offered only when there are watched bytes; the CCR bits are not listed
    // here, as they open from their register's row.
    if (!watch_.empty()) s.push_back({{"name", "Watch"}, {"variablesReference", watched}, {"expensive", false}});
    return {{"scopes", s}};
}

json Server::variables(const json& a) {
    require_program();
    Machine& m = machine_;
    const int ref = int(whole_number(a, "variablesReference", 0, INT32_MAX));
    json vars = json::array();
    // A nonzero `children` is the reference the editor sends back to open the row; `memory` and
    // `evaluate_name` are left out of the reply when not given.
    auto add = [&](std::string name, std::string value, int children = 0, std::optional<uint16_t> memory = {},
                   std::string evaluate_name = {}) {
        json v = {{"name", std::move(name)}, {"value", std::move(value)}, {"variablesReference", children}};
        if (memory) v["memoryReference"] = reference(*memory);
        if (!evaluate_name.empty()) v["evaluateName"] = evaluate_name;
        vars.push_back(std::move(v));
    };
    switch (ref) {
        case registers:
            for (const Register& r : cpu_registers) {
                const uint16_t v = r.get(m);
                if (std::string_view(r.name) == "CCR")
                    add(r.name, ccr_text(m.cc), ccr_bits, {}, "cc");
                else
                    add(r.name, r.bytes == 1 ? hex2(v) : hex4(v), 0, r.bytes == 2 ? std::optional<uint16_t>(v) : std::nullopt,
                        lower(r.name));
            }
            add("Cycles", std::to_string(m.cycles));
            break;
        case ccr_bits:
            for (int i = 0; i < 8; ++i) add(std::string(1, ccr_names[i]), (m.cc >> (7 - i) & 1) ? "1" : "0");
            break;
        case io:
            // Must come before the registers are read, or the timer's count would be out of date.
            m.sync_timer();  // TCNT as it stands
            for (const RegisterName& r : register_names) {
                const uint16_t at = uint16_t(m.reg_base + r.offset);
                // The high byte is at the lower address: 0x12 followed by 0x34 shows as $1234.
                const unsigned v = r.wide ? unsigned(m.peek(at)) << 8 | m.peek(uint16_t(at + 1)) : m.peek(at);
                add(r.name, r.wide ? hex4(v) : hex2(v), 0, at, "[" + hex4(at) + "]");
            }
            break;
        case watched:
            for (uint16_t at : watch_) {
                const debug::Label* l = nullptr;
                // The loop runs to the end, so of several labels at one address the last is shown.
                for (const debug::Label& x : debugger_.program.labels().all())
                    if (x.address == at) l = &x;
                add(l ? l->name : hex4(at), hex2(m.peek(at)), 0, at, "[" + hex4(at) + "]");
            }
            break;
        default: throw RequestError{"no variables with reference " + std::to_string(ref)};
    }
    return {{"variables", vars}};
}

// Checks the name and the value before it touches the machine, so a refused request changes
// nothing. The reply gives the value as variables would show it.
json Server::set_variable(const json& a) {
    require_program();
    Machine& m = machine_;
    const int ref = int(whole_number(a, "variablesReference", 0, INT32_MAX));
    const std::string name = a.at("name").get<std::string>();
    const std::string value = a.at("value").get<std::string>();
    auto bad = [&](const std::string& why) { return RequestError{name + ": " + why}; };
    if (ref == registers) {
        const Register* r = find_register(name);
        if (!r) throw bad("no register of that name (the cycle count cannot be set)");
        // The limit follows the register's width: $1FF is refused for a one-byte register and not
        // cut.
        const std::optional<unsigned> v = typed_value(value, r->bytes == 1 ? 0xFF : 0xFFFF);
        if (!v) throw bad(value + " is no " + (r->bytes == 1 ? "byte" : "16-bit value") + " ($hex, %binary, #decimal)");
        r->set(m, uint16_t(*v));
        m.qq = m.pc;
        history_.changed(m);
        return {{"value", std::string_view(r->name) == "CCR" ? ccr_text(m.cc) : r->bytes == 1 ? hex2(*v) : hex4(*v)}};
    }
    if (ref == ccr_bits) {
        const std::string_view bits = ccr_names;
        // Takes one letter in either case. For "z" the index is 5, and 0x80 >> 5 gives the mask
        // 0x04.
        const std::size_t bit = name.size() == 1 ? bits.find(char(std::toupper(static_cast<unsigned char>(name[0])))) : std::string::npos;
        if (bit == std::string::npos) throw bad("no bit of the condition code register");
        if (value != "0" && value != "1") throw bad("a bit is 0 or 1");
        const uint8_t mask = uint8_t(0x80 >> bit);
        m.cc = value == "1" ? uint8_t(m.cc | mask) : uint8_t(m.cc & ~mask);
        history_.changed(m);
        return {{"value", value}};
    }
    if (ref == io || ref == watched) {
        std::optional<uint16_t> at;
        bool wide = false;
        if (ref == io) {
            // `wide` is taken along with the address, since it sets both the largest value and the
            // number of bytes written.
            for (const RegisterName& r : register_names)
                if (lower(r.name) == lower(name)) at = uint16_t(m.reg_base + r.offset), wide = r.wide;
        } else {
            // The row's name is a label or a $ address, and is turned back into the address here.
            at = debug::address_of(debugger_.program, name);
        }
        if (!at) throw bad("no such register or address");
        const std::optional<unsigned> v = typed_value(value, wide ? 0xFFFF : 0xFF);
        if (!v) throw bad(value + " is no " + (wide ? "16-bit value" : "byte") + " ($hex, %binary, #decimal)");
        if (wide) {
            // High byte first, in the order in which variables reads it back: $1234 puts 0x12 at
            // the address and 0x34 after it.
            m.poke(*at, uint8_t(*v >> 8));
            m.poke(uint16_t(*at + 1), uint8_t(*v));
        } else {
            m.poke(*at, uint8_t(*v));
        }
        history_.changed(m);
        return {{"value", wide ? hex4(*v) : hex2(*v)}};
    }
    throw RequestError{"no variables with reference " + std::to_string(ref)};
}

json Server::evaluate(const json& a) {
    std::string expression = a.at("expression").get<std::string>();
    const std::string context = a.value("context", "");
    // Text typed in the console goes to send_sci unless it begins with "?", so "?count" is an
    // expression and "count" is input. This path comes before require_program and does not ask for
    // a loaded program itself.
    if (context == "repl" && !(expression.size() > 0 && expression[0] == '?')) {
        send_sci(expression);
        return {{"result", ""}, {"variablesReference", 0}};
    }
    if (!expression.empty() && expression[0] == '?') expression.erase(0, 1);
    require_program();
    Machine& m = machine_;
    expression = trimmed(std::move(expression));
    // Brackets read the byte at the address, while the same label without them gives the address
    // itself further down.
    if (expression.size() > 2 && expression.front() == '[' && expression.back() == ']') {
        const std::optional<uint16_t> at = debug::address_of(debugger_.program, expression.substr(1, expression.size() - 2));
        if (!at) throw RequestError{"no address or label " + expression.substr(1, expression.size() - 2)};
        return {{"result", hex2(m.peek(*at))}, {"variablesReference", 0}, {"memoryReference", reference(*at)}};
    }
    // Registers are tried before labels, so a label with a register's name is hidden by it; in
    // brackets it is still reached.
    if (const Register* r = find_register(expression)) {
        const uint16_t v = r->get(m);
        return {{"result", std::string_view(r->name) == "CCR" ? ccr_text(m.cc) : r->bytes == 1 ? hex2(v) : hex4(v)},
                {"variablesReference", 0}};
    }
    if (const std::optional<uint16_t> at = debug::address_of(debugger_.program, expression))
        return {{"result", hex4(*at)}, {"variablesReference", 0}, {"memoryReference", reference(*at)}};
    throw RequestError{"no label, address or register " + expression + " (an address in brackets reads its byte: [$1000])"};
}

}  // namespace korvu::dap
