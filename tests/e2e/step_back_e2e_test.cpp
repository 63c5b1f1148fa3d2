// A session on the example in a real terminal: a few lines typed with Ctrl-A at $C000, outside
// the listing, PC set there, stepped with F2 (asked once about leaving the program), stepped back
// with F7, and looked at in the source view.
#include "../tmux_harness.h"

namespace korvu::test {
namespace {

struct StepBackE2e : ::testing::Test {
    TmuxPane tmux{"korvu_back_e2e"};
    ExampleFolder folder{"korvu-back-e2e", {"demo.s19", "demo.lst"}};

    void SetUp() override {
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    }
};

TEST_F(StepBackE2e, CodeTypedAtC000IsSteppedAndSteppedBack) {
    tmux.start("cd " + folder.dir.string() + " && " + KORVU_BIN + " -l -i -s demo" + TmuxPane::then_report());
    ASSERT_TRUE(tmux.wait_for("Enter starting address")) << tmux.pane();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
    ASSERT_TRUE(tmux.wait_gone("Loading Program")) << tmux.pane();

    tmux.keys("C-a");
    ASSERT_TRUE(tmux.wait_for(" ----  > ")) << tmux.pane();
    tmux.keys("'org $c000' Enter 'ldaa #$12' Enter 'ldab #$34' Enter 'aba' Enter 'inca' Enter 'bra $c000' Enter");
    ASSERT_TRUE(tmux.wait_for("$C008  > ")) << tmux.pane();
    tmux.keys("x Enter");
    ASSERT_TRUE(tmux.wait_gone("Interpretive Assembler")) << tmux.pane();

    tmux.keys("r");  // the register window
    ASSERT_TRUE(tmux.wait_for("PC: ")) << tmux.pane();
    tmux.keys("C-r");  // PC := C000
    ASSERT_TRUE(tmux.wait_for("Change Registers")) << tmux.pane();
    tmux.keys("C000 End");
    ASSERT_TRUE(tmux.wait_for("PC: C000")) << tmux.pane();

    tmux.keys("F2");
    ASSERT_TRUE(tmux.wait_for("Attempt to execute code outside program boundary")) << tmux.pane();
    tmux.keys("y");
    ASSERT_TRUE(tmux.wait_for("LDAA      #$12")) << tmux.pane();
    tmux.keys("F2");
    ASSERT_TRUE(tmux.wait_for("LDAB      #$34")) << tmux.pane();
    tmux.keys("F2");
    ASSERT_TRUE(tmux.wait_for("ABA")) << tmux.pane();
    ASSERT_TRUE(tmux.wait_for("A: 46")) << tmux.pane();
    EXPECT_EQ(tmux.pane().find("ERROR"), std::string::npos) << tmux.pane();
    EXPECT_EQ(tmux.pane().find("outside program boundary"), std::string::npos) << "asked once";

    tmux.keys("F7");
    ASSERT_TRUE(tmux.wait_for("A: 12")) << tmux.pane();
    EXPECT_NE(tmux.pane().find("PC: C004"), std::string::npos) << tmux.pane();
    EXPECT_EQ(tmux.pane().find("ABA"), std::string::npos) << "the undone step has left the trace";
    tmux.keys("F7");
    ASSERT_TRUE(tmux.wait_for("PC: C002")) << tmux.pane();

    tmux.keys("Tab");
    ASSERT_TRUE(tmux.wait_for("$C002\u25ba\u2502             LDAB      #$34")) << tmux.pane();
    EXPECT_NE(tmux.pane().find("$C005 \u2502             INCA"), std::string::npos) << tmux.pane();
}

}  // namespace
}  // namespace korvu::test
