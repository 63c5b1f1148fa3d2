// The "interp.asm" that a run writes, assembled again by the Debian cross-assembler
// (m68hc11-as): the same lines give the same bytes as KORVU wrote into memory.
//
// Two differences of notation are bridged for it: it has no absolute ORG (the code is placed
// at a label instead), and it reads a number in a branch as the offset itself, so the branch
// targets are written relative to that label. Direct addresses are not compared here (it picks
// the extended form for them); the round trip over the opcode pages covers those. FCC is left
// out: the cross-assembler ends its text with a zero byte.
#include <regex>
#include <sstream>
#include <string>

#include "assembler/assemble.h"
#include "platform/keys.h"
#include "tests/session/session_fixture.h"
#include "tests/tmux_harness.h"

namespace korvu::test {
namespace {

constexpr uint16_t kOrg = 0xC000;

const char* const kLines[] = {
    "org $c000",
    // relative, and the bit instructions that branch (first, so that their targets are near)
    "bra $c000", "bne $c070", "bsr $c020", "beq $bfa0", "blo $c000",
    "brset 5,x $80 $c000", "brclr 0,y $01 $c030",
    // inherent
    "inca", "aby", "xgdy", "mul", "pshx", "puly", "tsy", "idiv",
    // immediate
    "ldaa #$41", "ldab #200", "adca #%1010", "ldx #$1234", "ldy #$1234", "cpd #$0010",
    "cpy #$10", "cpx #4660", "lds #$00ff", "addd #1", "subd #$8000",
    // indexed X and Y
    "ldaa 5,x", "ldaa 5,y", "staa 0,x", "ldx 0,y", "stx 2,y", "cpx 7,y", "cpy 0,x", "ldy 3,x",
    "sty 3,x", "sty 4,y", "cpd 1,x", "cpd 1,y", "std $10,y", "inc 4,y", "jmp 0,x", "jsr 9,y",
    "ldd 255,x",
    // extended, four digits
    "ldaa $1234", "staa $1000", "ldx $0050", "sty $1000", "ldy $2000", "cpd $2000",
    "jmp $c000", "jsr $e000", "inc $0050", "clr $1004", "std $0100",
    // bit instructions
    "bset 5,x $80", "bclr 5,y #$01", "bset $ff,x %00000001",
    // data
    "fcb $10,20,%11", "fdb $1234", "fdb 5",
};

std::string run(const std::string& cmd) { return shell_output(cmd + " 2>&1; echo \"rc=$?\""); }

struct CrossAssembler : SessionFixture {};

TEST_F(CrossAssembler, TheWrittenFileAssemblesToTheSameBytes) {
    if (!shell_output("command -v m68hc11-as").size()) GTEST_SKIP() << "m68hc11-as is not installed";
    allocate();
    ui.mwindow();
    for (const char* line : kLines) {
        be.push_text(line);
        be.push_key(platform::key::enter);
    }
    be.push_text("x");
    be.push_key(platform::key::enter);
    assemble(m, ui);
    const std::string kept = read_file("interp.asm");
    ASSERT_FALSE(kept.empty());

    // The file for the cross-assembler: ORG becomes a label, branch targets relative to it.
    const std::regex branch(R"(^(\s+b(ra|ne|sr|eq|lo|rset|rclr)\b.*\s)\$([0-9a-f]{4})$)");
    std::istringstream in(kept);
    std::string gas, line;
    int lines = 0;
    while (std::getline(in, line)) {
        ++lines;
        std::smatch mt;
        if (line.find("org") != std::string::npos)
            gas += "base:\n";
        else if (std::regex_match(line, mt, branch))
            gas += mt[1].str() + "base+$" + mt[3].str() + "-$c000\n";
        else
            gas += line + "\n";
    }
    EXPECT_EQ(lines, int(std::size(kLines))) << "every line assembled and was kept:\n" << kept;
    write_file("gas.s", gas);
    ASSERT_EQ(run("m68hc11-as --mri -S -o gas.o gas.s"), "rc=0\n") << gas;
    ASSERT_EQ(run("m68hc11-objcopy -O binary -j .text gas.o gas.bin"), "rc=0\n");
    const std::string theirs = read_file("gas.bin");
    ASSERT_FALSE(theirs.empty());
    for (std::size_t i = 0; i < theirs.size(); ++i)
        EXPECT_EQ(m.peek(uint16_t(kOrg + i)), uint8_t(theirs[i])) << "byte " << i << " at $" << std::hex << kOrg + i;
}

}  // namespace
}  // namespace korvu::test
