// Every instruction of the four opcode pages, typed as the machine writes its instruction
// text, assembled and executed: the machine must write the same text back. This is the check
// that the assembler's table and the opcode pages agree.
#include <string>

#include "assembler/line_assembler.h"
#include "cpu/format.h"
#include "tests/machine_fixture.h"

namespace korvu::test {
namespace {

using assembler::LineAssembler;
using assembler::LineResult;

constexpr uint16_t kOrg = 0xC000;

// The operand as the machine's text writes it: "$5A", "$5A,X", "#$1234", "$5A $C3 $10" ...,
// with the relative offset `rel` ("$10") where an offset stands.
std::string operand(Mode mode, const std::string& rel) {
    switch (mode) {
    case Mode::inh: return "";
    case Mode::imm8: return "#$5A";
    case Mode::imm16: return "#$1234";
    case Mode::dir: return "$5A";
    case Mode::idx: return "$5A,X";
    case Mode::idy: return "$5A,Y";
    case Mode::ext: return "$1234";
    case Mode::rel: return rel;
    case Mode::bit_dir: return "$5A $C3";
    case Mode::bit_idx: return "$5A,X $C3";
    case Mode::bit_idy: return "$5A,Y $C3";
    case Mode::brbit_dir: return "$5A $C3 " + rel;
    case Mode::brbit_idx: return "$5A,X $C3 " + rel;
    case Mode::brbit_idy: return "$5A,Y $C3 " + rel;
    default: return "?";
    }
}

// Bytes of the instruction: prefix, opcode and operand.
std::size_t length(Mode mode, bool prefixed) {
    std::size_t n = prefixed ? 2 : 1;
    switch (mode) {
    case Mode::inh: return n;
    case Mode::imm16:
    case Mode::ext: return n + 2;
    case Mode::bit_dir:
    case Mode::bit_idx:
    case Mode::bit_idy: return n + 2;
    case Mode::brbit_dir:
    case Mode::brbit_idx:
    case Mode::brbit_idy: return n + 3;
    default: return n + 1;
    }
}

std::string squeeze(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
    return out;
}

struct AssemblerRoundTrip : MachineFixture {};

TEST_F(AssemblerRoundTrip, EveryInstructionReadsBackAsTyped) {
    struct Page {
        const std::array<Op, 256>* rows;
        int prefix;  // -1 for the main page
    };
    const Page pages[] = {{&page_main, -1}, {&page_18, 0x18}, {&page_1a, 0x1A}, {&page_cd, 0xCD}};
    int rows_checked = 0;
    for (const Page& page : pages) {
        for (int code = 0; code < 256; ++code) {
            const Op& row = (*page.rows)[std::size_t(code)];
            if (!row.mnemonic || row.mode == Mode::prebyte || row.mode == Mode::illegal) continue;
            const std::string where = format("page %02X opcode %02X %s", page.prefix & 0xFF, code, row.mnemonic);
            const std::size_t len = length(row.mode, page.prefix >= 0);
            const std::string typed_target = format("$%04X", unsigned(kOrg + len + 0x10));
            std::string line = row.mnemonic;
            const std::string op = operand(row.mode, typed_target);
            if (!op.empty()) line += " " + op;

            LineAssembler a(m);
            a.org_address = kOrg;
            const LineResult r = a.assemble(line);
            if (std::string_view(row.mnemonic) == "TEST") {  // a factory test mode, not assembled
                EXPECT_EQ(r.done, LineResult::not_found) << where;
                continue;
            }
            ASSERT_EQ(r.done, LineResult::assembled) << where << ": " << line;
            EXPECT_EQ(a.org_address, kOrg + int(len)) << where;
            EXPECT_EQ(m.peek(kOrg), page.prefix >= 0 ? page.prefix : code) << where;
            if (page.prefix >= 0) {
                EXPECT_EQ(m.peek(kOrg + 1), code) << where;
            }

            m.pc = kOrg;
            m.dinst_execute(m.read(kOrg));
            ++rows_checked;
            if (m.text.kind != InsnText::op) {  // STOP writes what it did instead
                EXPECT_STREQ(row.mnemonic, "STOP") << where;
                continue;
            }
            EXPECT_EQ(m.text.row, &row) << where << ": decoded as another row";
            std::string expected = row.mnemonic;
            const std::string back = operand(row.mode, "$10");
            if (!back.empty()) expected += " " + back;
            EXPECT_EQ(squeeze(m.string()), expected) << where;
        }
    }
    EXPECT_GT(rows_checked, 300);
}

}  // namespace
}  // namespace korvu::test
