// The rewriting of ASM11 sources for korvu-as: each construct the device programs use, and the
// scoping of local labels that keeps two procedures' "Loop@@" apart.
#include "tests/devices/asm11_dialect.h"

#include <gtest/gtest.h>

#include "assembler/source_assembler.h"

namespace korvu::test {
namespace {

TEST(Asm11Dialect, EachConstructBecomesMotorolaSyntax) {
    struct Row {
        const char* in;
        const char* out;
    };
    const Row rows[] = {
        {"Start   proc", "Start\t"},
        {"Loop@@  bsr  Go@@  ; again", "Loop_t0\tbsr\tGo_t0\t; again"},
        {"        bsr  ?WaitSPSR", "\tbsr\tt_WaitSPSR"},
        {"        #ROM $B600", "\torg\t$B600"},
        {"        #RAM ORG     $7A", "\torg\t$7A"},
        {"REGS    def  $1000", "REGS\tequ\t$1000"},
        {"#ifmain ;---", "\t#if\t0\t;---"},
        {"        #ListOff", ""},
        {"        lda  #';'", "\tlda\t#';'"},
        {"* a comment @@ kept", "* a comment @@ kept"},
    };
    for (const Row& r : rows) EXPECT_EQ(asm11_to_motorola(r.in, false, "t"), std::string(r.out) + "\n") << r.in;
    EXPECT_EQ(asm11_to_motorola("#ifmain\n", true, "t"), "\t#if\t1\n");
}

// Two procedures with the same local label, and a label standing for the last RTS: assembled,
// each branch goes to its own procedure's label and "Done@@ equ :AnRTS" to the RTS before it.
TEST(Asm11Dialect, LocalLabelsKeepToTheirProcedure) {
    const std::string source = asm11_to_motorola(
        "        #ROM $B600\n"
        "One     proc\n"
        "Loop@@  dex\n"
        "        bne  Loop@@\n"
        "        rts\n"
        "Two     proc\n"
        "Loop@@  dey\n"
        "        bne  Loop@@\n"
        "        beq  Done@@\n"
        "Done@@  equ  :AnRTS\n",
        true, "t");
    const assembler::SourceResult r = assembler::assemble_text("two.asm", source);
    ASSERT_TRUE(r.ok()) << (r.diagnostics.empty() ? "" : r.diagnostics[0].format()) << "\n" << source;
    ASSERT_EQ(r.image.size(), 1u);
    // B600 dex; bne B600; rts; B604 dey; bne B604; beq B603.
    EXPECT_EQ(r.image[0].bytes, (std::vector<uint8_t>{0x09, 0x26, 0xFD, 0x39, 0x18, 0x09, 0x26, 0xFC, 0x27, 0xF9}));
}

}  // namespace
}  // namespace korvu::test
