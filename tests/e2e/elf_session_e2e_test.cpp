// A session on an ELF program built by the test, with no listing beside it: the source view
// shows its source lines with their addresses, and F2 steps through them.
#include "../tmux_harness.h"
#include "tests/loader/elf_build.h"

namespace korvu::test {
namespace {

TEST(ElfSessionE2e, TheSourceViewShowsTheElfsLinesAndFollowsTheSteps) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    ElfFolder f;
    ASSERT_FALSE(f.build("sample", elf_sample_source).empty());
    TmuxPane tmux{"korvu_elf_e2e"};
    tmux.start("cd " + f.path("") + " && " + KORVU_BIN + " -s sample.elf" + TmuxPane::then_report());
    ASSERT_TRUE(tmux.wait_for("Enter starting address")) << tmux.pane();
    tmux.keys("E000 Enter");
    ASSERT_TRUE(tmux.wait_for("Instruction Window")) << tmux.pane();
    tmux.keys("Tab");
    ASSERT_TRUE(tmux.wait_for("$E000\u25ba\u2502 _start: lds   #0x00ff")) << tmux.pane();
    EXPECT_NE(tmux.pane().find("$E00C \u2502 twice:  asla"), std::string::npos) << tmux.pane();
    EXPECT_NE(tmux.pane().find("\u2502 ; doubles A"), std::string::npos) << tmux.pane();
    tmux.keys("F2");
    ASSERT_TRUE(tmux.wait_for("$E003\u25ba\u2502         ldab  #3")) << tmux.pane();
    tmux.keys("F2");
    tmux.keys("F2");
    ASSERT_TRUE(tmux.wait_for("$E00C\u25ba\u2502 twice:  asla")) << tmux.pane();
    EXPECT_TRUE(tmux.leave_korvu()) << tmux.pane();
}

}  // namespace
}  // namespace korvu::test
