// Typed lines to bytes at the origin, with the message each one shows.
#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "assembler/asm_table.h"
#include "assembler/line_assembler.h"
#include "tests/machine_fixture.h"

namespace korvu::test {
namespace {

using assembler::LineAssembler;
using assembler::LineResult;
using Bytes = std::vector<uint8_t>;

// The filler must differ from what a row expects just past its own bytes, since finding it there
// is the proof that the assembler wrote no further. It is put in with poke and read with peek, so
// it suits only addresses that hold what is poked into them.
constexpr uint8_t kUntouched = 0xEE;

// One typed line and its whole expected outcome. Two kinds of row leave bytes empty: a line that
// fails, and an ORG line, which assembles but writes nothing. For both, the test then looks for
// the filler at the origin itself.
struct Case {
    int org;              // the origin before the line, -1 for none
    const char* line;
    bool assembles;
    Bytes bytes;          // written at the origin
    const char* message;  // "" for none
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// A failing row is then shown as its typed line and not as a dump of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.line << '"'; }

// The rows do not build on one another: each gets a new assembler and its own origin. A relative
// offset counts from the end of the instruction, so "bra $c081" at $C000 gives $C081 - $C002 =
// $7F, the furthest forward, and $BF82 gives -128, or $80. From $FFF0 the next instruction is
// $FFF2, and $FFF2 + $1E wraps to $0010. For a decimal address the typed digits count, not the
// value: "80" is direct, while "050" and "200" have three digits and become extended.
const Case kCases[] = {
    // The basic forms.
    {0xC000, "ldaa #$41", true, {0x86, 0x41}, ""},
    {0xC000, "LDAA #$FF", true, {0x86, 0xFF}, ""},
    {0xC000, "ldx #$1234", true, {0xCE, 0x12, 0x34}, ""},
    {0xC000, "ldx #5", true, {0xCE, 0x00, 0x05}, ""},
    {0xC000, "ldy #$1234", true, {0x18, 0xCE, 0x12, 0x34}, ""},
    {0xC000, "cpd #$0010", true, {0x1A, 0x83, 0x00, 0x10}, ""},
    {0xC000, "ldaa $50", true, {0x96, 0x50}, ""},
    {0xC000, "ldaa $0050", true, {0xB6, 0x00, 0x50}, ""},
    {0xC000, "ldaa 80", true, {0x96, 0x50}, ""},
    {0xC000, "ldaa 256", true, {0xB6, 0x01, 0x00}, ""},
    // A decimal address picks its mode by its digits, as a hexadecimal one does.
    {0xC000, "ldaa 0050", true, {0xB6, 0x00, 0x32}, ""},
    {0xC000, "ldaa 050", true, {0xB6, 0x00, 0x32}, ""},
    {0xC000, "ldaa 200", true, {0xB6, 0x00, 0xC8}, ""},
    {0xC000, "ldaa 05", true, {0x96, 0x05}, ""},
    {0xC000, "staa 40000", true, {0xB7, 0x9C, 0x40}, ""},
    {0xC000, "clr 010", true, {0x7F, 0x00, 0x0A}, ""},
    {0xC000, "ldaa %11001000", true, {0x96, 0xC8}, ""},  // binary: by its value
    {0xC000, "bset 016 $80", false, {}, "Operand too big"},
    {0xC000, "bset 16 $80", true, {0x14, 0x10, 0x80}, ""},
    {0xC000, "bset 100,x $80", true, {0x1C, 0x64, 0x80}, ""},
    {0xC000, "inc $50", true, {0x7C, 0x00, 0x50}, ""},
    {0xC000, "ldaa 5,x", true, {0xA6, 0x05}, ""},
    {0xC000, "ldaa 5,y", true, {0x18, 0xA6, 0x05}, ""},
    {0xC000, "ldaa 5 , Y", true, {0x18, 0xA6, 0x05}, ""},
    {0xC000, "ldx 0,y", true, {0xCD, 0xEE, 0x00}, ""},
    {0xC000, "cpy 0,x", true, {0x1A, 0xAC, 0x00}, ""},
    {0xC000, "ldy $50", true, {0x18, 0xDE, 0x50}, ""},
    {0xC000, "sty $1000", true, {0x18, 0xFF, 0x10, 0x00}, ""},
    {0xC000, "jmp $c000", true, {0x7E, 0xC0, 0x00}, ""},
    {0xC000, "  inca", true, {0x4C}, ""},
    {0xC000, "\tiny", true, {0x18, 0x08}, ""},
    {0xC000, "fcb $10,$20,$30", true, {0x10, 0x20, 0x30}, ""},
    {0xC000, "fdb $1234", true, {0x12, 0x34}, ""},
    {0xC000, "fdb 5", true, {0x00, 0x05}, ""},
    {0xC000, "org $d000", true, {}, "Org set to $D000"},
    {-1, "ORG $D000", true, {}, "Org set to $D000"},
    {0xC000, "ldaa #5 five", true, {0x86, 0x05}, "Extra character(s) ignored"},
    {0xC000, "inca 5", true, {0x4C}, "Extra character(s) ignored"},

    // Branches: the offset from the next instruction, worked out modulo 64 K.
    {0xC000, "bra $c081", true, {0x20, 0x7F}, ""},
    {0xC000, "bra $c082", false, {}, "Branch too far"},
    {0xC000, "bra $bf82", true, {0x20, 0x80}, ""},
    {0xC000, "bra $bf81", false, {}, "Branch too far"},
    {0xC000, "bsr $c000", true, {0x8D, 0xFE}, ""},
    {0xFFF0, "bra $0010", true, {0x20, 0x1E}, ""},
    {0x0010, "bne $fff0", true, {0x26, 0xDE}, ""},

    // The mnemonic ends at the blank: the operand never joins it.
    {0xC000, "dec $a0", true, {0x7A, 0x00, 0xA0}, ""},
    {0xC000, "dec $00a0", true, {0x7A, 0x00, 0xA0}, ""},
    {0xC000, "deca", true, {0x4A}, ""},
    {0xC000, "lda $b0", true, {0x96, 0xB0}, ""},
    {0xC000, "sta $b0", true, {0x97, 0xB0}, ""},
    {0xC000, "lda $d0", true, {0x96, 0xD0}, ""},
    {0xC000, "ldaa#$41", true, {0x86, 0x41}, ""},
    {0xC000, "ldaab 5", false, {}, "Instruction not found"},

    // Each number has its own base.
    {0xC000, "fcb $10,20,%11", true, {0x10, 0x14, 0x03}, ""},
    {0xC000, "ldaa #255", true, {0x86, 0xFF}, ""},
    {0xC000, "ldaa #%11111111", true, {0x86, 0xFF}, ""},
    {0xC000, "ldaa #256", false, {}, "Number too large..."},
    {0xC000, "ldaa #$100", false, {}, "Number too large..."},
    {0xC000, "ldaa #%111111111", false, {}, "Number too large..."},
    {0xC000, "ldaa $100,x", false, {}, "Number too large..."},

    // A 16-bit operand never loses digits.
    {0xC000, "ldx #65535", true, {0xCE, 0xFF, 0xFF}, ""},
    {0xC000, "ldx #65536", false, {}, "Number too large..."},
    {0xC000, "ldx #$12345", false, {}, "Number too large..."},
    {0xC000, "ldx #%10000000000000000", false, {}, "Number too large..."},
    {0xC000, "ldaa $12345", false, {}, "Number too large..."},
    {0xC000, "ldaa 99999999999999999999999", false, {}, "Number too large..."},
    {0xC000, "fdb 70000", false, {}, "Number too large..."},
    {0xC000, "fdb $00001", false, {}, "Number too large..."},
    {0xC000, "bra $10000", false, {}, "Number too large..."},
    {0xC000, "org $12345", false, {}, "ORG: address too big!"},
    {0xC000, "org 65536", false, {}, "ORG: address too big!"},

    // "#" and "," where the class has no such form.
    {0xC000, "stx #5", false, {}, "No # option for this opcode"},
    {0xC000, "inca #5", false, {}, "No # option for this opcode"},
    {0xC000, "aby #1", false, {}, "No # option for this opcode"},
    {0xC000, "bra #$c000", false, {}, "No # option for this opcode"},
    {0xC000, "org #$c000", false, {}, "No # option for this opcode"},
    {0xC000, "fcb #5", false, {}, "No # option for this opcode"},
    {0xC000, "fdb #5", false, {}, "No # option for this opcode"},
    {0xC000, "psha 0,x", false, {}, "Index mode syntax error"},
    {0xC000, "iny 0,x", false, {}, "Index mode syntax error"},
    {0xC000, "bra 5,x", false, {}, "Index mode syntax error"},
    {0xC000, "org 0,x", false, {}, "Index mode syntax error"},
    {0xC000, "fdb 0,x", false, {}, "Index mode syntax error"},
    {0xC000, "ldaa 5,z", false, {}, "Index mode syntax error"},
    {0xC000, "ldaa 5,x,y", false, {}, "Index mode syntax error"},

    // FCC: delimited text as typed; "#" and "," are text.
    {0xC000, "fcc /Hi, #1/", true, {'H', 'i', ',', ' ', '#', '1'}, ""},
    {0xC000, "FCC 'AbC' tail", true, {'A', 'b', 'C'}, "Extra character(s) ignored"},
    {0xC000, "fcc", false, {}, "FCC: text needs a delimiter"},
    {0xC000, "fcc    ", false, {}, "FCC: text needs a delimiter"},
    {0xC000, "fcc /abc", false, {}, "FCC: no closing delimiter"},

    // FCB limits.
    {0xC000, "fcb $100", false, {}, "FCB: Only bytes allowed"},
    {0xC000, "fcb 1,256", false, {}, "FCB: Only bytes allowed"},

    // Bad numbers.
    {0xC000, "ldaa", false, {}, "Value req'd or bad number base"},
    {0xC000, "ldaa #", false, {}, "Value req'd or bad number base"},
    {0xC000, "ldaa #$", false, {}, "Value req'd or bad number base"},
    {0xC000, "ldaa #ff", false, {}, "Value req'd or bad number base"},
    {0xC000, "fcb 1,,2", false, {}, "Value req'd or bad number base"},
    {0xC000, "ldaa #1f", false, {}, "Warning - possible bad number"},
    {0xC000, "ldaa #$4g", false, {}, "ERROR: Bad hexadecimal value entered, only use 0\x1d" "F"},
    {0xC000, "ldaa #%102", false, {}, "Invalid number"},
    {0xC000, "ldaa #12z", false, {}, "Invalid number"},
    {0xC000, "frob 5", false, {}, "Instruction not found"},
    {0xC000, "#5", false, {}, "Instruction not found"},
    {-1, "ldaa #$41", false, {}, "Program ORG not specified"},
    {-1, "fcb 1", false, {}, "Program ORG not specified"},

    // Bit instructions: address or offset, mask and, for BRSET/BRCLR, the branch target.
    {0xC000, "bset $10 $80", true, {0x14, 0x10, 0x80}, ""},
    {0xC000, "bclr $10 $80", true, {0x15, 0x10, 0x80}, ""},
    {0xC000, "bset 5,x $80", true, {0x1C, 0x05, 0x80}, ""},
    {0xC000, "bclr 5,y #$01", true, {0x18, 0x1D, 0x05, 0x01}, ""},
    {0xC000, "bset 5,x,$80", true, {0x1C, 0x05, 0x80}, ""},
    {0xC000, "brset $10 $80 $c010", true, {0x12, 0x10, 0x80, 0x0C}, ""},
    {0xC000, "brclr $10 $80 $c010", true, {0x13, 0x10, 0x80, 0x0C}, ""},
    {0xC000, "brset 5,x $80 $c000", true, {0x1E, 0x05, 0x80, 0xFC}, ""},
    {0xC000, "brclr 5,y $80 $c010", true, {0x18, 0x1F, 0x05, 0x80, 0x0B}, ""},
    {0xFFF0, "brset 0,x 1 $0010", true, {0x1E, 0x00, 0x01, 0x1C}, ""},
    {0xC000, "bset $10 $80 flag", true, {0x14, 0x10, 0x80}, "Extra character(s) ignored"},
    {0xC000, "bset $100 $80", false, {}, "Operand too big"},
    {0xC000, "bset $0010 $80", false, {}, "Operand too big"},
    {0xC000, "brset 256,x $80 $c000", false, {}, "Operand too big"},
    {0xC000, "bset $10", false, {}, "Invalid BRxxx parameters, nothing written to memory!"},
    {0xC000, "brset $10 $80", false, {}, "Invalid BRxxx parameters, nothing written to memory!"},
    {0xC000, "brset 5,x $80", false, {}, "Invalid BRxxx parameters, nothing written to memory!"},
    {0xC000, "bset 5,z $80", false, {}, "Index mode syntax error"},
    {0xC000, "bset #5 $80", false, {}, "No # option for this opcode"},
    {0xC000, "bset $10 $180", false, {}, "Number too large..."},
    {0xC000, "brset $10 $80 $c100", false, {}, "Branch too far"},
    {0xC000, "brset $10 $80 $10000", false, {}, "Number too large..."},
};

// For the tests that feed several lines to one assembler or prepare memory first, which a row of
// the table cannot express.
struct LineAssemblerTest : MachineFixture {};

// Joins the machine from the fixture with a row as the parameter. GoogleTest builds a new object
// of this class for each row, so what one line writes cannot reach the next.
class LineTable : public MachineFixture, public ::testing::WithParamInterface<Case> {};

TEST_P(LineTable, WritesItsBytesAtTheOriginAndSaysWhatItShould) {
    const Case& c = GetParam();
    // A row without an origin still needs a place to watch, so $C000 is filled and examined for
    // it. The assembler itself is given the -1.
    const uint16_t at = uint16_t(c.org < 0 ? 0xC000 : c.org);
    // Eight bytes are enough for the longest row, the six characters of "fcc /Hi, #1/", with room
    // for the filler check behind it. A longer row needs a larger count here. The cast lets the
    // addresses wrap at 64 K.
    for (int i = 0; i < 8; ++i) m.poke(uint16_t(at + i), kUntouched);
    LineAssembler a(m);
    // The origin is set directly and not by an ORG line, so that a fault in ORG cannot upset the
    // other rows and -1 can be given at all.
    a.org_address = c.org;
    const LineResult r = a.assemble(c.line);

    // The result has more than one way to fail, such as not_found. They are folded into one yes or
    // no here, and the message tells them apart.
    EXPECT_EQ(r.done == LineResult::assembled, c.assembles);
    // The whole list is compared, so a second message fails the row just as a missing one does.
    const std::vector<std::string> messages =
        *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{};
    EXPECT_EQ(r.messages, messages);
    Bytes written;
    // The count comes from the table and not from the result, so a line that writes too little
    // shows the filler among its bytes. One that writes too much is caught by the check that
    // follows.
    for (std::size_t i = 0; i < c.bytes.size(); ++i) written.push_back(m.peek(uint16_t(at + i)));
    EXPECT_EQ(written, c.bytes);
    EXPECT_EQ(m.peek(uint16_t(at + c.bytes.size())), kUntouched) << "nothing beyond the instruction";
    // ORG rows are left out, because their origin goes to the operand and not past written bytes.
    // The mask makes an origin beyond $FFFF start again at zero.
    if (c.assembles && !c.bytes.empty()) {
        EXPECT_EQ(a.org_address, (at + int(c.bytes.size())) & 0xFFFF) << "the origin moves on";
    }
    // This holds for the rows with -1 too: a failed line must not set an origin where there was
    // none.
    if (!c.assembles) {
        EXPECT_EQ(a.org_address, c.org) << "an error leaves the origin";
    }
}

// The tests are numbered by their row, from zero, so a row put in the middle renumbers those after
// it. A name used in a test filter then means another line.
INSTANTIATE_TEST_SUITE_P(Lines, LineTable, ::testing::ValuesIn(kCases));

// Three bytes from $FFFF: the opcode takes the last address, the operand goes to $0000 and $0001,
// and the origin is ($FFFF + 3) & $FFFF = $0002.
TEST_F(LineAssemblerTest, TheOriginWrapsFromFFFFToZero) {
    LineAssembler a(m);
    a.org_address = 0xFFFF;
    ASSERT_EQ(a.assemble("ldx #$1234").done, LineResult::assembled);
    EXPECT_EQ(m.peek(0xFFFF), 0xCE);
    EXPECT_EQ(m.peek(0x0000), 0x12);
    EXPECT_EQ(m.peek(0x0001), 0x34);
    EXPECT_EQ(a.org_address, 0x0002);
}

// One assembler takes all five lines, with the origin first set by the typed ORG. The rest add 2 +
// 3 + 2 + 1 = 8 bytes, hence $C008 at the end.
TEST_F(LineAssemblerTest, ALineContinuesWhereTheLastEnded) {
    LineAssembler a(m);
    // ASSERT and not EXPECT: after a line that failed, the following ones would land at other
    // addresses and the byte checks would mean nothing.
    for (const char* line : {"org $c000", "ldaa #$41", "staa $1000", "fcc /ok/", "rts"})
        ASSERT_EQ(a.assemble(line).done, LineResult::assembled) << line;
    const Bytes want = {0x86, 0x41, 0xB7, 0x10, 0x00, 'o', 'k', 0x39};
    for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(m.peek(uint16_t(0xC000 + i)), want[i]) << i;
    EXPECT_EQ(a.org_address, 0xC008);
}

// The bytes go through the memory manager as the program's own writes would.
TEST_F(LineAssemblerTest, AssembledBytesObeyTheRegisterAndEepromRules) {
    LineAssembler a(m);
    // Both flags are set behind the register's back with poke. The assembled $80 then clears bit 7
    // alone, $C0 & ~$80 = $40, where a plain store would have left $80.
    m.poke(r(reg::TFLG1), 0xC0);
    a.org_address = r(reg::TFLG1);
    ASSERT_EQ(a.assemble("fcb $80").done, LineResult::assembled);
    EXPECT_EQ(m.peek(r(reg::TFLG1)), 0x40) << "writing a one clears the flag";

    a.org_address = 0xB600;  // the EEPROM, not in programming mode
    // The content is read first because the test does not set it. The line still counts as
    // assembled although the memory did not take the byte: the result tells about the line, not
    // about what the address holds afterwards.
    const uint8_t before = m.peek(0xB600);
    ASSERT_EQ(a.assemble("fcb $12").done, LineResult::assembled);
    EXPECT_EQ(m.peek(0xB600), before) << "a plain write does not program the EEPROM";
}

// Lines made of mnemonics and operand characters in random order: an error writes nothing and
// keeps the origin; a line that assembles writes exactly its bytes and moves the origin on.
TEST_F(LineAssemblerTest, AnyLineWritesAllOfItsBytesOrNone) {
    // The pieces are joined without separators, so a blank or tab appears only when it is drawn.
    // That gives run-together mnemonics as well as operands in odd places. New pieces should stay
    // short, as the filled area below is sized for these.
    const char* pieces[] = {"ldaa", "bset", "brclr", "fcc", "fcb", "org", "bra", "inca", "ldy", "x",
                            "y", "#", "$", "%", ",", " ", "\t", "/", "0", "1", "7", "f", "ff",
                            "100", "12345", "c0", "z"};
    // The fixed seed and the plain remainder give the same lines on each run and with each
    // standard library, so a failure can be repeated. The standard distributions do not promise
    // that.
    std::mt19937 rng(11);
    LineAssembler a(m);
    for (int n = 0; n < 20000; ++n) {
        std::string line;
        // From none to seven pieces; none gives an empty line, which has to obey the same rules.
        const int parts = int(rng() % 8);
        for (int i = 0; i < parts; ++i) line += pieces[rng() % std::size(pieces)];
        // Two lines in three start at $C000. Of the others, odd n has no origin and even n starts
        // at $FFFE, where an instruction of three bytes or more wraps: n = 3 gives -1, n = 6 gives
        // $FFFE.
        a.org_address = n % 3 ? 0xC000 : (n % 2 ? -1 : 0xFFFE);
        const int before = a.org_address;
        const uint16_t at = uint16_t(before < 0 ? 0xC000 : before);
        // Seven pieces of at most five characters make 35 characters, so 64 bytes leave room
        // behind what such a line can write.
        for (int i = 0; i < 64; ++i) m.poke(uint16_t(at + i), kUntouched);
        const LineResult r = a.assemble(line);
        // A failed line must keep the origin, give exactly one message and leave the whole filled
        // area as it was, not just its first byte.
        if (r.done != LineResult::assembled) {
            ASSERT_EQ(a.org_address, before) << line;
            ASSERT_EQ(r.messages.size(), 1u) << line;
            for (int i = 0; i < 64; ++i) ASSERT_EQ(m.peek(uint16_t(at + i)), kUntouched) << line;
            continue;
        }
        // There is no table of expected bytes here, so the result's own list is the measure:
        // memory must hold exactly that, followed by the filler.
        for (std::size_t i = 0; i < r.bytes.size(); ++i) ASSERT_EQ(m.peek(uint16_t(at + i)), r.bytes[i]) << line;
        ASSERT_EQ(m.peek(uint16_t(at + r.bytes.size())), kUntouched) << line;
        // A line that assembles without bytes, such as ORG, may put the origin elsewhere, so
        // nothing is claimed about it.
        if (!r.bytes.empty()) {
            ASSERT_EQ(a.org_address, (at + int(r.bytes.size())) & 0xFFFF) << line;
        }
    }
}

// The end marker is an entry whose mnemonic has no characters. It is left out of the count and
// checked separately as the last entry.
TEST(AsmTable, HoldsTheMnemonicsOnceEachAndEndsWithTheMarker) {
    std::vector<std::string> seen;
    for (const auto& e : assembler::asm_list)
        if (*e.inst) seen.push_back(e.inst);
    // The fixed count shows a mnemonic lost or added by mistake; it has to be changed together
    // with the table.
    EXPECT_EQ(seen.size(), 159u);
    EXPECT_EQ(*assembler::asm_list.back().inst, '\0');
    // adjacent_find compares neighbours only, so the names are sorted first to bring equal ones
    // together.
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
}

}  // namespace
}  // namespace korvu::test
