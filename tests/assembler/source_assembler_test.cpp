// korvu-as's assembler on small sources: the bytes each form makes, the directives and the
// family's extensions, and every error with its line and column.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "assembler/asm_table.h"
#include "assembler/source_assembler.h"
#include "assembler/source_listing.h"
#include "cpu/machine.h"
#include "loader/listing.h"

namespace korvu::test {
namespace {

using assembler::SourceOptions;
using assembler::SourceResult;
using Bytes = std::vector<uint8_t>;

// Sources held in memory: "main.asm" and whatever it includes.
SourceOptions in_memory(std::map<std::string, std::string> files) {
    SourceOptions o;
    // The map is captured by value, because the function object outlives this call's parameter. An
    // empty optional tells the assembler that there is no such file, which is how the "not found"
    // row in kFaults gets its error.
    o.read = [files](const std::string& path) -> std::optional<std::string> {
        auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
    return o;
}

// The text always goes by the name main.asm, which is the name that the expected diagnostics begin
// with.
SourceResult assemble(const std::string& text, SourceOptions o = {}) {
    return assembler::assemble_text("main.asm", text, o);
}

// The bytes from `from` on, as long as they run without a gap.
Bytes bytes_at(const SourceResult& r, uint16_t from) {
    // Chunks are merged by address first, so it does not matter how the assembler divided the
    // image; where two overlap, the later one wins.
    std::map<uint16_t, uint8_t> m;
    for (const auto& c : r.image)
        for (std::size_t i = 0; i < c.bytes.size(); ++i) m[uint16_t(c.address + i)] = c.bytes[i];
    Bytes out;
    // The counter is 32 bits wide so that it can reach 0x10000 and stop there; a 16-bit one would
    // wrap to 0 and go on. A gap ends the run, and no byte at `from` gives an empty result.
    for (uint32_t a = from; m.count(uint16_t(a)) && a < 0x10000; ++a) out.push_back(m[uint16_t(a)]);
    return out;
}

// Goes into failure messages, so that a source that unexpectedly fails shows why.
std::string all_diagnostics(const SourceResult& r) {
    std::string s;
    for (const auto& d : r.diagnostics) s += d.format() + "\n";
    return s;
}

// --- the forms and directives ------------------------------------------------------------

struct Form {
    const char* source;  // assembled from address 0 unless it says otherwise
    // Where reading starts. It is past 0 when the bytes of interest come later, as after RMB 2,
    // which reserves addresses 0 and 1 without putting bytes in the image.
    uint16_t at;
    // The whole run of bytes from `at` up to the first gap, so that a surplus byte fails the test
    // as much as a wrong one.
    Bytes bytes;
};

// GoogleTest finds this by argument-dependent lookup and shows the source text as the parameter,
// in place of a dump of the struct's bytes.
void PrintTo(const Form& f, std::ostream* os) { *os << '"' << f.source << '"'; }

// Branch offsets count from the address after the instruction. "L NOP, BRA L" has the branch at 1
// and the next address at 3, so 0 - 3 gives FD; BRSET to itself is 4 bytes long and gives FC, and
// with the Y prefix 5 bytes and FB. Operators apply strictly from left to right: 2+3*4 is 5*4 =
// 20, and only the parentheses make it 14. A new row needs the bytes worked out by hand in this
// way, not copied from the assembler's output.
const Form kForms[] = {
    // Direct for an address known in pass one below $100; a forward reference is extended;
    // "<" and ">" force the choice.
    {"X EQU $10\n LDAA X", 0, {0x96, 0x10}},
    {" LDAA Y\nY EQU $10", 0, {0xB6, 0x00, 0x10}},
    {" LDAA <Y\nY EQU $10", 0, {0x96, 0x10}},
    {" LDAA >$10", 0, {0xB6, 0x00, 0x10}},
    {" LDAA $100", 0, {0xB6, 0x01, 0x00}},
    {" CLR $10", 0, {0x7F, 0x00, 0x10}},  // no direct form
    {" LDY $10", 0, {0x18, 0xDE, 0x10}},
    {" CPD #$1234", 0, {0x1A, 0x83, 0x12, 0x34}},
    {" LDX 3,Y", 0, {0xCD, 0xEE, 0x03}},
    {" STY 3,X", 0, {0x1A, 0xEF, 0x03}},
    {" JSR $20", 0, {0x9D, 0x20}},
    {" LDD #-1", 0, {0xCC, 0xFF, 0xFF}},
    // ",X" is "0,X"; a blank after the comma is taken.
    {" LDAA ,X", 0, {0xA6, 0x00}},
    {" LDAA 0, X", 0, {0xA6, 0x00}},
    {" ldaa 5,y", 0, {0x18, 0xA6, 0x05}},
    // Inherent: what follows is a comment.
    {" ABA add them up", 0, {0x1B}},
    {" XGDY", 0, {0x18, 0x8F}},
    // Relative, backwards and forwards.
    {"L NOP\n BRA L", 1, {0x20, 0xFD}},
    {" BNE N\n NOP\nN NOP", 0, {0x26, 0x01, 0x01, 0x01}},
    {" BRA *", 0, {0x20, 0xFE}},
    // The bit instructions in both written forms.
    {" BSET 0,X $10", 0, {0x1C, 0x00, 0x10}},
    {" BSET 0,X,#$10", 0, {0x1C, 0x00, 0x10}},
    {" BCLR 5,Y #1", 0, {0x18, 0x1D, 0x05, 0x01}},
    {"PORTA EQU $00\nLOOP BRSET PORTA $80 LOOP", 0, {0x12, 0x00, 0x80, 0xFC}},
    {" BRCLR 2,X,#$01,*", 0, {0x1F, 0x02, 0x01, 0xFC}},
    {" BRCLR ,X,#$01,*", 0, {0x1F, 0x00, 0x01, 0xFC}},
    {" BSET ,Y $01", 0, {0x18, 0x1C, 0x00, 0x01}},
    {" BRSET 2,Y $01 * wait", 0, {0x18, 0x1E, 0x02, 0x01, 0xFB}},
    // Expressions: left to right with no precedence; unary - and ~; groups.
    {" FCB 2+3*4", 0, {20}},
    {" FCB 2+(3*4)", 0, {14}},
    {" FCB -1,~1,-~0", 0, {0xFF, 0xFE, 0x01}},
    {" FDB 1<<8|1,$F0F0>>4", 0, {0x01, 0x01, 0x0F, 0x0F}},
    {" FCB 10/3,7%3,$F0&$3C,$F0^$FF,@17,%1010", 0, {3, 1, 0x30, 0x0F, 15, 10}},
    {" FCB 'A,'B\n FCB 'C'", 0, {0x41, 0x42, 0x43}},
    {" FCB ' ,'A", 0, {0x20, 0x41}},
    {" LDAA #'a'-'A' to upper case", 0, {0x86, 0x20}},
    {" FCB 'A','B',','", 0, {0x41, 0x42, 0x2C}},
    {"TWO MACRO\n FCB \\1\n FCB \\2\n ENDM\n TWO ',','A'", 0, {0x2C, 0x41}},
    {"B EQU $1000\n LDX #B+#4", 0, {0xCE, 0x10, 0x04}},
    {" ORG $C000\n FDB *,*+2", 0xC000, {0xC0, 0x00, 0xC0, 0x02}},
    // Directives.
    {" FCC /A;B/", 0, {0x41, 0x3B, 0x42}},
    {" FCC \"x y\"", 0, {0x78, 0x20, 0x79}},
    {" DB 1, 2\n DW $0304", 0, {1, 2, 3, 4}},
    {" RMB 2\n FCB 9", 2, {9}},
    {" ZMB 2\n BSZ 1\n FCB 9", 0, {0, 0, 0, 9}},
    {" FILL $AA,3", 0, {0xAA, 0xAA, 0xAA}},
    {"N SET 1\n FCB N\nN SET 2\n FCB N", 0, {1, 2}},
    {" NAM test\n TTL title\n OPT l\n PAGE\n SPC 2\n NOP", 0, {0x01}},
    {" NOP\n END\n NOP", 0, {0x01}},
    // Labels: first column, with a colon, indented with a colon; comment lines and CRLF.
    {"* comment\n; comment\n\nstart: NOP\r\n  loop: BRA loop", 1, {0x20, 0xFE}},
    {"LABEL\n BRA LABEL", 0, {0x20, 0xFE}},
    // Conditionals.
    {"#IFDEF NOTDEFINED\n FCB 1\n#ELSE\n FCB 2\n#ENDIF", 0, {2}},
    {"V EQU 3\n#IF V-3\n FCB 1\n#ELSE\n#IFNDEF W\n FCB 2\n#ENDIF\n#ENDIF", 0, {2}},
    {"#IFDEF LATER\n FCB 1\n#ENDIF\nLATER NOP", 0, {0x01}},  // only what is defined above
    // Macros with numbered parameters, a label on the call.
    {"ADD2 MACRO\n ADDA #\\1\n ADDA #\\2\n ENDM\nHERE ADD2 1,2\n BRA HERE", 0, {0x8B, 1, 0x8B, 2, 0x20, 0xFA}},
    // A symbol written in another case than its definition (with a warning).
    {"Count EQU 5\n FCB COUNT", 0, {5}},
};

class SourceForms : public ::testing::TestWithParam<Form> {};

TEST_P(SourceForms, MakeTheirBytes) {
    const SourceResult r = assemble(GetParam().source);
    // Warnings do not make ok() false, so the row whose symbol differs in case from its definition
    // passes here too.
    ASSERT_TRUE(r.ok()) << all_diagnostics(r);
    EXPECT_EQ(bytes_at(r, GetParam().at), GetParam().bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, SourceForms, ::testing::ValuesIn(kForms));

// Definitions given in the options must exist before the first source line, since #IFDEF looks
// only at what is already defined.
TEST(SourceAssembler, DefinesFromTheCommandLineAndTheirValues) {
    const std::string src = "#IFDEF DEBUG\n FCB LEVEL\n#ELSE\n FCB 0\n#ENDIF";
    SourceOptions o;
    // A define's value is text that goes through the expression evaluator: $10+1 gives 0x11.
    o.defines = {{"DEBUG", ""}, {"LEVEL", "$10+1"}};
    EXPECT_EQ(bytes_at(assemble(src, o), 0), Bytes{0x11});
    // LEVEL alone does not select the first branch; DEBUG is now undefined, so the #ELSE byte 0 is
    // the result.
    o.defines = {{"LEVEL", "1"}};
    EXPECT_EQ(bytes_at(assemble(src, o), 0), Bytes{0});
}

TEST(SourceAssembler, IncludesAreFoundBesideTheIncludingFile) {
    // The keys carry the folder, while the sources name just defs.inc and more.inc. Both are found
    // only if the assembler puts the including file's folder, lib/, in front, for the nested
    // include as well. INCLUDE is taken with or without the leading # and the quotes.
    SourceOptions o = in_memory({{"lib/defs.inc", "VALUE EQU 7\n INCLUDE more.inc"}, {"lib/more.inc", "MORE EQU 8"}});
    const SourceResult r = assembler::assemble_text("lib/main.asm", " #INCLUDE \"defs.inc\"\n FCB VALUE,MORE", o);
    ASSERT_TRUE(r.ok()) << all_diagnostics(r);
    EXPECT_EQ(bytes_at(r, 0), (Bytes{7, 8}));
}

TEST(SourceAssembler, ListingLinesOfIncludesAndMacrosCarryTheirCallersNumber) {
    SourceOptions o = in_memory({{"defs.inc", "ONE EQU 1\nTWO EQU 2"}});
    // The two EQU lines from defs.inc both show 0004, the number of the INCLUDE line, and the
    // macro's body line shows 0005, the number of its call. The second column is an address or an
    // EQU's value, not a line number within the include. The body is listed with its parameter
    // filled in: \1 has become TWO.
    const SourceResult r = assembler::assemble_text("main.asm", "PUT MACRO\n FCB \\1\n ENDM\n INCLUDE defs.inc\n PUT TWO\n NOP", o);
    ASSERT_TRUE(r.ok()) << all_diagnostics(r);
    EXPECT_EQ(r.listing,
              "0001                         PUT MACRO\n"
              "0002                          FCB \\1\n"
              "0003                          ENDM\n"
              "0004                          INCLUDE defs.inc\n"
              "0004 0001                    ONE EQU 1\n"
              "0004 0002                    TWO EQU 2\n"
              "0005                          PUT TWO\n"
              "0005 0000 02                  FCB TWO\n"
              "0006 0001 01                  NOP\n");
}

TEST(SourceAssembler, EndGivesTheStartAddressAndTheSRecords) {
    const SourceResult r = assemble(" ORG $C000\nGO LDAA #1\n END GO");
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.start, std::optional<uint16_t>(0xC000));
    // The address from END lands in the S9 record: 03+C0+00 = C3, whose complement is 3C.
    EXPECT_EQ(assembler::srecords(r.image, *r.start), "S105C0008601B3\nS903C0003C\n");
}

TEST(SourceAssembler, SRecordsHold32BytesAndBreakAtGaps) {
    // 40 bytes exceed one record and must be split as 32 and 8. The ORG then leaves a gap that no
    // record may bridge.
    const SourceResult r = assemble(" ORG $1000\n ZMB 40\n ORG $2000\n FCB 1");
    const std::string s = assembler::srecords(r.image, 0);
    // $1000: 32 bytes, $1020: 8, $2000: 1, then S9.
    EXPECT_EQ(s.substr(0, 8), "S1231000");
    // The count byte is the data length plus two address bytes and one checksum byte: 32 data
    // bytes give 23, 8 give 0B and 1 gives 04. The leading newline in the searched text makes sure
    // that the match is the start of a record.
    EXPECT_NE(s.find("\nS10B1020"), std::string::npos) << s;
    EXPECT_NE(s.find("\nS1042000"), std::string::npos) << s;
    // The last record is ten characters and a newline, hence the 11.
    EXPECT_EQ(s.substr(s.size() - 11), "S9030000FC\n");
}

TEST(SourceAssembler, ListingColumnsAreTheOnesTheIndexReads) {
    // The addresses follow from the sizes: LDX takes three bytes from C000, so LOOP is C003; BRA
    // takes two, so ZMB starts at C005; its 8 bytes put BUF at C00D.
    const SourceResult r = assemble(" ORG $C000\nSTART LDX #$1234\nLOOP\n BRA LOOP\nV EQU $42\n ZMB 8\nBUF RMB 2");
    ASSERT_TRUE(r.ok());
    // A line holds six object bytes at most; the other two of ZMB 8 go on a continuation line with
    // neither number nor address. The source text starts in the same column whatever stands before
    // it. For EQU, the address column shows the value.
    EXPECT_EQ(r.listing,
              "0001 c000                     ORG $C000\n"
              "0002 c000 ce 12 34           START LDX #$1234\n"
              "0003 c003                    LOOP\n"
              "0004 c003 20 fe               BRA LOOP\n"
              "0005 0042                    V EQU $42\n"
              "0006 c005 00 00 00 00 00 00   ZMB 8\n"
              "     00 00\n"
              "0007 c00d                    BUF RMB 2\n");
    ListingIndex index;
    // Three lines count as code: LDX, BRA and ZMB. ORG, EQU, RMB, the bare label and the
    // continuation line make no entry of their own, so entry 1 is the BRA at C003.
    ASSERT_EQ(index.build(r.listing, ListingLayout::standard), 3u);
    EXPECT_EQ(index.address(1), 0xC003);
    ASSERT_NE(index.find_label("LOOP"), nullptr);
    EXPECT_EQ(index.find_label("LOOP")->address, 0xC003);
    EXPECT_EQ(index.find_label("START")->address, 0xC000);
    EXPECT_EQ(index.find_label("V"), nullptr);  // a value, not a place in the program
    ASSERT_NE(index.find_label("BUF"), nullptr);  // reserved memory
    EXPECT_EQ(index.find_label("BUF")->address, 0xC00D);
}

// --- errors ------------------------------------------------------------------------------

struct Fault {
    // Names the row in test output; it is not compared with anything.
    const char* what;
    const char* source;
    // Lines and columns count from 1. In " LDAA #1+FOO" the blank is column 1 and FOO starts at
    // column 10, so the position is that of the faulty part, not of the statement.
    int line;
    int column;
    // The message after "error: ", compared in full.
    const char* text;
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.what; }

// The distances in the branch rows are worked out from the next address. BRA $82 at 0 needs $82 -
// 2 = 128, one more than the 127 allowed; BRA $0F81 at $1000 needs -129, one below -128; the
// four-byte BRSET to $200 needs 512 - 4 = 508, which is 381 too many. In the phase error row, ORG
// uses FWD before its definition, so L is 0 in the first pass and $0100 in the second.
const Fault kFaults[] = {
    {"unknown mnemonic", " NOP\n LDAX #1", 2, 2, "unknown mnemonic 'LDAX'"},
    {"no immediate mode", " STAA #1", 1, 7, "STAA has no immediate mode"},
    {"no direct mode", " CLR <$10", 1, 6, "CLR has no direct mode"},
    {"no indexed mode", " BSR 0,X", 1, 6, "BSR has no indexed mode"},
    {"bad index register", " LDAA 5,Z", 1, 9, "bad index register 'Z' (X or Y)"},
    {"missing operand", " LDAA", 1, 2, "LDAA needs an operand"},
    {"bit instruction short", " BRSET 0,X $80", 1, 12, "BRSET needs an address, a mask and a target"},
    {"undefined symbol", " NOP\n LDAA #1+FOO", 2, 10, "undefined symbol 'FOO'"},
    {"doubly defined", "A NOP\nA NOP", 2, 1, "symbol 'A' is already defined (line 1)"},
    {"doubly defined EQU", "A EQU 1\n  A: NOP", 2, 3, "symbol 'A' is already defined (line 1)"},
    {"branch too far forward", " BRA $82", 1, 6, "branch out of range by 1 bytes"},
    {"branch too far back", " ORG $1000\n BRA $0F81", 2, 6, "branch out of range by 1 bytes"},
    {"bit branch too far", " BRSET 0,X $01 $200", 1, 16, "branch out of range by 381 bytes"},
    {"immediate too large", " LDAA #256", 1, 8, "value 256 ($0100) does not fit in 8 bits"},
    {"word too large", " FDB $10000", 1, 6, "value 65536 ($0000) does not fit in 16 bits"},
    {"byte too large", " FCB 1,-129", 1, 8, "value -129 ($FF7F) does not fit in 8 bits"},
    {"direct address too large", " LDAA <$100", 1, 8, "value 256 ($0100) does not fit in 8 bits"},
    {"offset too large", " LDAA 256,X", 1, 7, "offset 256 does not fit in 0..255"},
    {"bad hex number", " LDAA #$G1", 1, 8, "bad number '$G1'"},
    {"bad binary number", " FCB %102", 1, 6, "bad number '%102'"},
    {"bad decimal number", " FCB 12AB", 1, 6, "bad number '12AB'"},
    {"empty hex number", " FCB $", 1, 6, "bad number '$'"},
    {"number too large", " FDB 4294967296", 1, 6, "number '4294967296' is too large"},
    {"division by zero", " FCB 1/0", 1, 7, "division by zero"},
    {"unterminated string", " FCC /abc", 1, 6, "unterminated string"},
    {"missing ENDIF", " NOP\n#IFNDEF X\n NOP", 2, 1, "missing #ENDIF for this conditional"},
    {"ENDIF without IF", " #ENDIF", 1, 2, "#ENDIF without #IF"},
    {"second ELSE", "#IF 1\n#ELSE\n#ELSE\n#ENDIF", 3, 1, "second #ELSE for one #IF"},
    {"condition on a later symbol", "#IF LATER\n#ENDIF\nLATER EQU 1", 1, 5, "undefined symbol 'LATER'"},
    {"include not found", " NOP\n INCLUDE \"nofile.inc\"", 2, 10, "include file 'nofile.inc' not found"},
    {"recursive include", " INCLUDE main.asm", 1, 10, "recursive include of 'main.asm'"},
    {"phase error", " ORG FWD\nL NOP\nFWD EQU $100", 2, 1, "symbol 'L' has a different value in the second pass ($0100, was $0000)"},
    {"EQU without label", " EQU 5", 1, 2, "EQU needs a label"},
    {"bad label", "1ABC NOP", 1, 1, "bad label '1ABC'"},
    {"missing ENDM", "M MACRO\n NOP", 1, 1, "missing ENDM for macro 'M'"},
    {"ENDM alone", " ENDM", 1, 2, "ENDM without MACRO"},
    {"runaway macro", "M MACRO\n M\n ENDM\n M", 2, 2, "macro calls nested too deeply (more than 16)"},
    {"code past $FFFF", " ORG $FFFF\n FDB 1", 2, 1, "the code runs past $FFFF"},
    {"GNU syntax", " .byte 1", 1, 2, "'.byte' is a directive of the GNU assembler's syntax, not Motorola's"},
    {"segment directive", " #ROM", 1, 2, "'#ROM' (a segment directive of another assembler dialect) is not taken by korvu-as"},
    {"at-sign macro call", " @cmd x", 1, 2, "'@cmd': macro calls with '@' are of another assembler dialect, not taken by korvu-as"},
    {"local label", "Loop@@ NOP", 1, 1, "'Loop@@': local labels with '@' are of another assembler dialect, not taken by korvu-as"},
    {"local label used", " BRA Loop@@", 1, 6, "'Loop@@': local labels with '@' are of another assembler dialect, not taken by korvu-as"},
    {"return label", " BNE :AnRTS", 1, 6, "':AnRTS': a label with ':' in front is of another assembler dialect, not taken by korvu-as"},
    {"procedure", "NAME PROC", 1, 6, "'PROC' (a procedure directive of another assembler dialect) is not taken by korvu-as"},
    {"repeat count", " INX:2", 1, 2, "'INX:2': a repeat count after the mnemonic is of another assembler dialect, not taken by korvu-as"},
};

class SourceFaults : public ::testing::TestWithParam<Fault> {};

TEST_P(SourceFaults, AreReportedWhereTheyAre) {
    const Fault& f = GetParam();
    // The source can also be read under its own name, so that the recursive include names a file
    // that exists; other names, such as nofile.inc, are not found.
    const SourceResult r = assembler::assemble_text("main.asm", f.source, in_memory({{"main.asm", f.source}}));
    EXPECT_FALSE(r.ok());
    ASSERT_FALSE(r.diagnostics.empty());
    // Only the first diagnostic is compared, since one fault may lead to further messages; they
    // are printed if the comparison fails.
    const auto& d = r.diagnostics.front();
    EXPECT_EQ(d.format(), "main.asm:" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": error: " + f.text)
        << all_diagnostics(r);
}

INSTANTIATE_TEST_SUITE_P(Table, SourceFaults, ::testing::ValuesIn(kFaults));

TEST(SourceAssembler, WarningsDoNotFailAndAreFormedAlike) {
    // Three doubtful but usable lines: a symbol in another case, a # that JMP cannot take, and an
    // operand of END that is no symbol.
    const SourceResult r = assemble("Count EQU 5\n LDAA #COUNT\n JMP #Count\n END Start here");
    EXPECT_TRUE(r.ok());
    // Stops the test on a wrong count, before the diagnostics are read by index.
    ASSERT_EQ(r.warnings, 3) << all_diagnostics(r);
    EXPECT_EQ(r.diagnostics[0].format(), "main.asm:2:8: warning: symbol 'COUNT' taken as 'Count' (the case differs)");
    EXPECT_EQ(r.diagnostics[1].format(), "main.asm:3:6: warning: JMP has no immediate mode; '#' ignored, the operand taken as the address");
    EXPECT_EQ(r.diagnostics[2].format(), "main.asm:4:6: warning: END's operand 'Start' is not an address; taken as a comment");
}

TEST(SourceAssembler, IncludesNestOnlySoDeep) {
    // Every name reads the same text, so each level includes one more file.
    SourceOptions o;
    // Counts the files read and also numbers the next name. As the names differ, the check for a
    // file including itself does not apply, and the depth limit has to end the chain.
    int reads = 0;
    o.read = [&reads](const std::string&) -> std::optional<std::string> {
        return " INCLUDE x" + std::to_string(++reads) + ".inc";
    };
    const SourceResult r = assembler::assemble_text("main.asm", " INCLUDE x.inc", o);
    ASSERT_FALSE(r.ok());
    EXPECT_NE(all_diagnostics(r).find("includes nested too deeply (more than 16)"), std::string::npos) << all_diagnostics(r);
    // Bounds the work done, not just the message: with a limit of 16 levels the reading must stop
    // soon after it, and 20 leaves a little room.
    EXPECT_LT(reads, 20);
}

TEST(SourceAssembler, MacrosThatMultiplyStopAtTheLineLimit) {
    // Each level calls the next ten times: 10^8 lines, were nothing to stop them.
    std::string src;
    // Eight levels stay below the nesting limit of 16, so that the limit on lines is the one
    // reached. M0 holds OPT lines, which make no bytes; otherwise the code could run past $FFFF
    // first.
    for (int level = 0; level < 8; ++level) {
        src += "M" + std::to_string(level) + " MACRO\n";
        for (int k = 0; k < 10; ++k) src += level == 0 ? " OPT l\n" : " M" + std::to_string(level - 1) + "\n";
        src += " ENDM\n";
    }
    src += " M7\n";
    const SourceResult r = assemble(src);
    ASSERT_FALSE(r.ok());
    // The limit is reported once, although several macro calls are still open when it is reached.
    EXPECT_EQ(r.errors, 1);
    EXPECT_NE(r.diagnostics[0].text.find("more than 250000 lines to assemble"), std::string::npos) << all_diagnostics(r);
}

TEST(SourceAssembler, ErrorsLeaveTheImageOfThePassAsIsButAreCountedOnce) {
    // FOO is used twice, and the assembler makes two passes over the source. Two errors, not four,
    // show that a use is not counted again in the other pass.
    const SourceResult r = assemble(" LDAA FOO\n LDAB FOO\n NOP");
    EXPECT_EQ(r.errors, 2);
    EXPECT_EQ(r.diagnostics.size(), 2u);
}

// --- the shared instruction table ---------------------------------------------------------

// Aliases and the CPU's own names for the same opcode.
std::string cpu_name(std::string m) {
    // The left side is a spelling that the assembler accepts, the right side the one in the CPU's
    // opcode pages. BHS and BCC, for example, are one opcode under two names, so comparing the
    // names directly would fail.
    static const std::map<std::string, std::string> same = {
        {"lda", "ldaa"}, {"ldb", "ldab"}, {"sta", "staa"}, {"stb", "stab"}, {"ora", "oraa"},
        {"orb", "orab"}, {"ldad", "ldd"}, {"stad", "std"}, {"cmpd", "cpd"}, {"cmpx", "cpx"},
        {"cmpy", "cpy"}, {"bhs", "bcc"}, {"blo", "bcs"}, {"lsla", "asla"}, {"lslb", "aslb"},
        {"lsl", "asl"}, {"lsld", "asld"}};
    auto it = same.find(m);
    if (it != same.end()) m = it->second;
    // The opcode pages hold upper-case names. The cast is needed because toupper is undefined for
    // negative char values.
    for (char& c : m) c = char(std::toupper(static_cast<unsigned char>(c)));
    return m;
}

TEST(InstructionTable, EveryEncodingIsTheCpusOpcodeForThatMnemonicAndMode) {
    using assembler::AsmMode;
    // The CPU pages divide modes more finely than the assembler's table: they separate 8-bit from
    // 16-bit immediates, and the bit instructions and bit branches from plain direct or indexed
    // ones. An encoding is right if the CPU's mode is one of those listed for its assembler mode.
    const std::pair<AsmMode, std::vector<Mode>> modes[] = {
        {AsmMode::inherent, {Mode::inh}},
        {AsmMode::immediate, {Mode::imm8, Mode::imm16}},
        {AsmMode::direct, {Mode::dir, Mode::bit_dir, Mode::brbit_dir}},
        {AsmMode::extended, {Mode::ext}},
        {AsmMode::indexed_x, {Mode::idx, Mode::bit_idx, Mode::brbit_idx}},
        {AsmMode::indexed_y, {Mode::idy, Mode::bit_idy, Mode::brbit_idy}},
        {AsmMode::relative, {Mode::rel}},
    };
    int forms = 0;
    for (const auto& e : assembler::asm_list) {
        // An entry with an empty name marks the end of the list; what follows it is not an
        // instruction.
        if (*e.inst == '\0') break;
        for (const auto& [mode, cpu_modes] : modes) {
            // Empty when the mnemonic does not have this mode, which is no error here.
            const auto enc = assembler::encoding(e, mode);
            if (!enc) continue;
            ++forms;
            // The prebyte chooses the page in which the opcode is looked up; without one of the
            // three it is the main page.
            const auto& page = enc->prebyte == 0x18 ? page_18 : enc->prebyte == 0x1A ? page_1a : enc->prebyte == 0xCD ? page_cd : page_main;
            const Op& op = page[enc->opcode];
            // Must stop the test on an empty slot, since the next line compares the name as text.
            ASSERT_NE(op.mnemonic, nullptr) << e.inst;
            EXPECT_EQ(op.mnemonic, cpu_name(e.inst)) << e.inst << " mode " << int(mode);
            EXPECT_NE(std::find(cpu_modes.begin(), cpu_modes.end(), op.mode), cpu_modes.end()) << e.inst << " mode " << int(mode);
            // Cycle counts stand in both tables, so a change to one has to be made in the other.
            EXPECT_EQ(enc->cycles, op.cycles) << e.inst;
            EXPECT_GT(enc->cycles, 0) << e.inst;
            if (op.mode == Mode::imm16 || op.mode == Mode::imm8) {
                // The operand size depends on the instruction: LDAA takes one immediate byte and
                // LDX two.
                EXPECT_EQ(enc->operand_bytes, op.mode == Mode::imm16 ? 2 : 1) << e.inst;
            }
        }
    }
    // 145 mnemonics of the CPU's own and their forms: more than 300 in all.
    EXPECT_GT(forms, 300);
}

// Together with the test before it, this holds the two tables equal in both directions: an opcode
// added to a CPU page fails here until asm_list can produce it.
TEST(InstructionTable, EveryCpuOpcodeHasAnEncoding) {
    // The other way round: no opcode of the four pages is out of the assemblers' reach (TEST,
    // which runs only in the chip's test mode, apart).
    std::vector<std::pair<uint8_t, uint8_t>> reached;
    for (const auto& e : assembler::asm_list) {
        if (*e.inst == '\0') break;
        // Goes through the modes by number, so relative has to remain the last value of AsmMode; a
        // mode added after it would not be tried.
        for (int m = 0; m <= int(assembler::AsmMode::relative); ++m)
            if (const auto enc = assembler::encoding(e, assembler::AsmMode(m))) reached.emplace_back(enc->prebyte, enc->opcode);
    }
    // Here the main page is paired with prebyte 0, and encoding() must give exactly that value for
    // instructions without a prefix.
    const std::pair<uint8_t, const std::array<Op, 256>*> pages[] = {{0, &page_main}, {0x18, &page_18}, {0x1A, &page_1a}, {0xCD, &page_cd}};
    for (const auto& [prebyte, page] : pages)
        for (int code = 0; code < 256; ++code) {
            const Op& op = (*page)[std::size_t(code)];
            // Skips empty slots, the prefix bytes themselves and illegal codes, none of which is
            // an instruction to be assembled.
            if (!op.mnemonic || op.mode == Mode::prebyte || op.mode == Mode::illegal || std::string(op.mnemonic) == "TEST") continue;
            // The prebyte is part of what is searched for, because one code means different things
            // on different pages: 8F is XGDX on the main page and XGDY after 18.
            EXPECT_NE(std::find(reached.begin(), reached.end(), std::make_pair(prebyte, uint8_t(code))), reached.end())
                << op.mnemonic << " $" << std::hex << int(prebyte) << " " << code;
        }
}

}  // namespace
}  // namespace korvu::test
