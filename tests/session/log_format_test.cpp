/*
 * Checks character by character the text built for the log, the printer and the trace display.
 * Both log_line and code_line take either disassembled text or the fields of a listing line, and
 * lay the two out differently. PrinterPages carries state between calls, since it counts lines to
 * know where a page begins.
 */
#include "session/log_format.h"

#include <gtest/gtest.h>

#include "session/code_text.h"

namespace korvu {
namespace {

// The registers all differ, so two swapped in the output would show; PC is E003 while the first
// lines are for E000, which tells the address argument from the register.
const LogRegisters regs{0x12, 0xAB, 0x1234, 0xFEDC, 0xE003, 0x00FF, 0xD4};
const std::string blanks8(8, ' ');

TEST(LogFormat, LineLayoutsWithAndWithoutAListing) {
    EXPECT_EQ(log_line(0xE000, "LDAA      #$12", regs),
              "E000  LDAA      #$12           A=12 B=AB X=1234 Y=FEDC PC=E003 SP=00FF CC=D4\n");
    EXPECT_EQ(log_line(0xE000, SourceFields{"loop", "ldaa", "#$12", "a comment "}, regs),
              "E000 loop     ldaa #$12       A=12 B=AB X=1234 Y=FEDC PC=E003 SP=00FF CC=D4\n");
    // address, label in 8, opcode in 4, operand in 9, each after one blank; two blanks before A=
    EXPECT_EQ(log_line(0xE016, SourceFields{blanks8, "abx", blanks8, ""}, regs),
              "E016 " + blanks8 + " abx  " + std::string(9, ' ') + "  A=12 B=AB X=1234 Y=FEDC PC=E003 SP=00FF CC=D4\n");
    // Longer fields push the rest along; nothing is cut or overrun.
    std::string label(40, 'L');
    std::string line = log_line(0x0001, SourceFields{label, "ldaa", "#$12", ""}, regs);
    EXPECT_EQ(line, "0001 " + label + " ldaa #$12       A=12 B=AB X=1234 Y=FEDC PC=E003 SP=00FF CC=D4\n");
}

TEST(LogFormat, PrinterPagesHoldAHeaderAnd62Lines) {
    EXPECT_EQ(printer_header("PROG.S19"), "\fKORVU: Runtime listing of PROG.S19\n\n");
    PrinterPages pages;
    std::vector<std::size_t> headers;
    for (std::size_t n = 1; n <= 130; ++n) {
        std::string out = pages.next("line\n", "PROG.S19");
        if (out.starts_with("\f")) {
            EXPECT_EQ(out, printer_header("PROG.S19") + "line\n");
            headers.push_back(n);
        } else {
            EXPECT_EQ(out, "line\n");
        }
    }
    EXPECT_EQ(headers, (std::vector<std::size_t>{1, 63, 125}));
}

TEST(CodeText, TraceLines) {
    EXPECT_EQ(code_line(0xE000, "LDAA      #$12"), " $E000 \xB3             LDAA      #$12");
    EXPECT_EQ(vector_line(0xFFFE, "Vector to $E000"), " $FFFE * Vector to $E000");
    std::string line = code_line(0xE000, SourceFields{"loop", "ldaa", "#$12", "a comment "});
    // label in 10, opcode in 8, operand in 15, comment in 40, cut to 78 columns
    EXPECT_EQ(line, " $E000 \xB3 loop       ldaa     #$12            a comment " + std::string(23, ' '));
    // The comment starts after 9 + 11 + 9 + 16 = 45 columns, which leaves it 33 of its 40: 10
    // characters of text and 23 blanks.
    EXPECT_EQ(line.size(), code_line_width);
    std::string cut = code_line(0xE000, SourceFields{"loop", "ldaa", "#$12", std::string(100, 'c')});
    EXPECT_EQ(cut.size(), code_line_width);
}

}  // namespace
}  // namespace korvu
