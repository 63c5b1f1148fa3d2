// readMemory, writeMemory and disassemble: simulated memory read and written without the
// on-chip rules (as the simulator's own dialogs do), the instructions with their source lines.
#include <algorithm>

#include "cpu/format.h"
#include "dap/server.h"

namespace korvu::dap {

namespace {

// Serves the editor's memory view and disassembly view. Each request first turns its
// memoryReference and offset into one address within the 64 K, then works from there; memory
// contents travel as base64 text in both directions. Reading stops at the end of memory and
// reports the rest as unreadable, and writing refuses too long a block unless a partial write is
// allowed. Disassembly can also start before or after the address, and fills up with invalid
// entries so that the editor gets the number of instructions it asked for.
constexpr char base64_digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Three bytes make four digits; missing bytes count as zero and their digits become "=". The
// single byte 0x4D gives "TQ==".
std::string base64(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned n = unsigned(bytes[i]) << 16 | (i + 1 < bytes.size() ? unsigned(bytes[i + 1]) << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        out += base64_digits[n >> 18 & 63];
        out += base64_digits[n >> 12 & 63];
        out += i + 1 < bytes.size() ? base64_digits[n >> 6 & 63] : '=';
        out += i + 2 < bytes.size() ? base64_digits[n & 63] : '=';
    }
    return out;
}

// Gathers six bits a digit and gives out a byte once eight are there. "TQ==" gives 12 bits: the
// first 8 are 0x4D and the other 4 are dropped. The padding may be missing, but no more than two
// "=" are taken.
std::optional<std::vector<uint8_t>> from_base64(std::string_view text) {
    std::vector<uint8_t> out;
    unsigned bits = 0, count = 0;
    std::size_t padding = 0;
    for (char c : text) {
        if (c == '=') {
            ++padding;
            continue;
        }
        if (padding) return std::nullopt;  // data after the padding
        // The end is one short to leave out the array's closing zero, which would otherwise pass
        // as a 65th digit.
        const char* at = std::find(std::begin(base64_digits), std::end(base64_digits) - 1, c);
        if (at == std::end(base64_digits) - 1) return std::nullopt;
        bits = bits << 6 | unsigned(at - base64_digits);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out.push_back(uint8_t(bits >> count));
        }
    }
    if (padding > 2) return std::nullopt;
    return out;
}

// The instruction at `at` as its text, and its length in bytes.
std::string instruction_at(Machine& m, uint16_t at, unsigned& length) {
    uint16_t next = 0;
    const InsnText t = m.disassemble(at, next);
    // Cut to 16 bits so that an instruction across the end of memory has its true length: from
    // 0xFFFF to 0x0001 is 2.
    length = unsigned(uint16_t(next - at));
    return insn_string(t);
}

}  // namespace

// Gives the address a request means, or throws. The sum is made in 64 bits so that a result below
// 0 or above 0xFFFF is seen and does not wrap.
uint16_t Server::address(const json& a) const {
    const json& reference = a.value("memoryReference", json());
    if (!reference.is_string()) throw RequestError{"memoryReference must be a string"};
    const std::optional<uint16_t> at = debug::address_of(debugger_.program, reference.get<std::string>());
    if (!at) throw RequestError{"no address or label " + reference.get<std::string>()};
    const int64_t off = whole_number(a, "offset", -0x10000, 0x10000, 0);
    const int64_t where = int64_t(*at) + off;
    if (where < 0 || where > 0xFFFF) throw RequestError{format("the address $%04X%+lld is outside the 64 K of the chip", *at, static_cast<long long>(off))};
    return uint16_t(where);
}

json Server::read_memory(const json& a) {
    require_program();
    const uint16_t at = address(a);
    const int64_t asked = whole_number(a, "count", 0, UINT32_MAX);
    // Bounds the loop however much is asked for: 32 bytes from $FFF0 give 16, and 16 are reported
    // as unreadable.
    const int64_t count = std::min<int64_t>(asked, 0x10000 - int64_t(at));
    std::vector<uint8_t> bytes;
    for (int64_t i = 0; i < count; ++i) bytes.push_back(machine_.peek(uint16_t(at + i)));
    json body = {{"address", format("0x%04X", at)}, {"data", base64(bytes)}};
    if (asked > count) body["unreadableBytes"] = asked - count;
    return body;
}

json Server::write_memory(const json& a) {
    require_program();
    const uint16_t at = address(a);
    const std::optional<std::vector<uint8_t>> bytes = from_base64(a.at("data").get<std::string>());
    if (!bytes) throw RequestError{"data is no base64 text"};
    const std::size_t room = 0x10000 - std::size_t(at);
    // Checked before the first poke, so a refused write leaves memory as it was.
    if (bytes->size() > room && !a.value("allowPartial", false))
        throw RequestError{format("%zu bytes from $%04X pass the end of memory", bytes->size(), at)};
    const std::size_t n = std::min(bytes->size(), room);
    for (std::size_t i = 0; i < n; ++i) machine_.poke(uint16_t(at + i), (*bytes)[i]);
    history_.changed(machine_);
    return {{"offset", 0}, {"bytesWritten", n}};
}

json Server::disassemble(const json& a) {
    require_program();
    Machine& m = machine_;
    const uint16_t base = address(a);
    const int64_t first = whole_number(a, "instructionOffset", -0x10000, 0x10000, 0);
    const int64_t count = whole_number(a, "instructionCount", 0, 0x10000);

    // The instruction starts before `base`: decoded from far enough back that the decoding
    // falls into step with the one at `base`.
    std::vector<int64_t> starts;
    if (first < 0) {
        const int64_t back = -first;
        // Allows five bytes an instruction and eight more: for 2 instructions before $1000 it
        // starts at $0FEE. A start whose decoding jumps over `base` is given up for the next
        // address. The search ends at `base` at the latest, with an empty list.
        for (int64_t origin = std::max<int64_t>(0, int64_t(base) - back * 5 - 8); origin <= base; ++origin) {
            std::vector<int64_t> seen;
            int64_t at = origin;
            while (at < base) {
                seen.push_back(at);
                unsigned length = 1;
                instruction_at(m, uint16_t(at), length);
                at += length;
            }
            if (at == base) {
                starts = std::move(seen);
                break;
            }
        }
        // Decoding began further back than needed, so the surplus at the front goes and the
        // instructions nearest to `base` stay.
        if (int64_t(starts.size()) > back) starts.erase(starts.begin(), starts.end() - back);
        while (int64_t(starts.size()) < back) starts.insert(starts.begin(), -1);  // before address 0
    }
    json out = json::array();
    auto invalid = [&](int64_t where) {
        out.push_back({{"address", format("0x%04llX", static_cast<long long>(std::max<int64_t>(where, 0)))},
                       {"instruction", "??"},
                       {"presentationHint", "invalid"}});
    };
    auto add = [&](uint16_t at) {
        unsigned length = 1;
        const std::string text = instruction_at(m, at, length);
        std::string bytes;
        for (unsigned i = 0; i < length; ++i) bytes += format(i ? " %02X" : "%02X", m.peek(uint16_t(at + i)));
        json insn = {{"address", format("0x%04X", at)}, {"instructionBytes", bytes}, {"instruction", text}};
        // containing may give a label that begins earlier; the symbol is set just where the label
        // itself stands.
        if (const debug::Label* l = debugger_.program.labels().containing(at); l && l->address == at) insn["symbol"] = l->name;
        if (const int line = debugger_.program.line_of(at)) {
            insn["location"] = source_json();
            insn["line"] = line;
        }
        out.push_back(std::move(insn));
        return length;
    };
    int64_t skip = first > 0 ? first : 0;
    for (int64_t s : starts) {
        // With an offset of -10 and a count of 4, the first four of the ten are sent and `base` is
        // not reached.
        if (int64_t(out.size()) == count) break;
        if (s < 0) invalid(0);
        else add(uint16_t(s));
    }
    // Wider than an address, so that running past 0xFFFF shows and does not begin again at 0.
    int64_t at = base;
    while (int64_t(out.size()) < count) {
        if (at > 0xFFFF) {
            invalid(at++);  // each past the end an address of its own: 0x10000, 0x10001, ...
            continue;
        }
        // For a positive offset the instructions are decoded for their length alone, to find where
        // the next one begins.
        if (skip > 0) {
            unsigned length = 1;
            instruction_at(m, uint16_t(at), length);
            at += length;
            --skip;
            continue;
        }
        at += add(uint16_t(at));
    }
    return {{"instructions", out}};
}

}  // namespace korvu::dap
