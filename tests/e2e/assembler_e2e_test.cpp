// korvu -a in a real terminal: set an origin, type a few lines, leave with x, and find the
// bytes in the global data window and the lines in interp.asm.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "../tmux_harness.h"

namespace korvu::test {
namespace {

namespace fs = std::filesystem;

struct AssemblerE2e : ::testing::Test {
    TmuxPane tmux{"korvu_asm_e2e"};
    ExampleFolder folder{"korvu-asm-e2e", {}};
    const fs::path dir = folder.dir;

    void SetUp() override {
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_F(AssemblerE2e, TypedLinesLandInMemoryAndInInterpAsm) {
    tmux.start("cd " + dir.string() + " && " + KORVU_BIN + " -a" + TmuxPane::then_report());
    ASSERT_TRUE(tmux.wait_for("KORVU: Interpretive Assembler ready, please set program ORG")) << tmux.pane();
    ASSERT_TRUE(tmux.wait_for(" ----  > ")) << tmux.pane();
    tmux.keys("'org $c000' Enter");
    ASSERT_TRUE(tmux.wait_for("Org set to $C000")) << tmux.pane();
    tmux.keys("'ldaa #$41' Enter 'staa $c010' Enter 'bra $c000' Enter");
    ASSERT_TRUE(tmux.wait_for("$C007  > ")) << tmux.pane();
    tmux.keys("'bra $d000' Enter");
    ASSERT_TRUE(tmux.wait_for("Branch too far")) << tmux.pane();
    tmux.keys("x Enter");
    ASSERT_TRUE(tmux.wait_gone("Interpretive Assembler")) << tmux.pane();

    std::ifstream in(dir / "interp.asm");
    std::stringstream file;
    file << in.rdbuf();
    EXPECT_EQ(file.str(), "\torg $c000\n\tldaa #$41\n\tstaa $c010\n\tbra $c000\n");

    tmux.keys("g");
    ASSERT_TRUE(tmux.wait_for("Enter start address :>")) << tmux.pane();
    tmux.keys("c000 Enter");
    EXPECT_TRUE(tmux.wait_for("C000> 86 41 B7 C0 10 20 F9")) << tmux.pane();
}

}  // namespace
}  // namespace korvu::test
