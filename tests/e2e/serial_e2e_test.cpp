// The serial terminal window in a real terminal: korvu on the echo example, keys typed into the
// window reach the program's receiver and its echo shows in the window.
#include <filesystem>

#include "../tmux_harness.h"

namespace korvu::test {
namespace {

namespace fs = std::filesystem;

TEST(SerialE2e, TypedKeysComeBackFromTheEchoProgram) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    TmuxPane tmux{"korvu_serial_e2e"};
    ExampleFolder folder{"korvu-serial-e2e", {"echo.s19", "echo.lst"}};
    const fs::path dir = folder.dir;
    tmux.start("cd " + dir.string() + " && " + KORVU_BIN + " -s echo -i" + TmuxPane::then_report());
    ASSERT_TRUE(tmux.wait_for("Enter starting address, or press [RETURN] for $FFFE >")) << tmux.pane();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
    ASSERT_TRUE(tmux.wait_gone("Loading Program")) << tmux.pane();
    tmux.keys("M-s");
    ASSERT_TRUE(tmux.wait_for("< Serial: keys to the SCI, Esc: commands >")) << tmux.pane();
    tmux.keys("F4");
    ASSERT_TRUE(tmux.wait_for("Program running...")) << tmux.pane();
    tmux.keys("k o r v u 4 2");
    EXPECT_TRUE(tmux.wait_for("korvu42")) << tmux.pane();
    tmux.keys("F2");  // not a character: stops the run
    EXPECT_TRUE(tmux.wait_gone("Program running...")) << tmux.pane();
    EXPECT_TRUE(tmux.leave_korvu()) << tmux.pane();
}

}  // namespace
}  // namespace korvu::test
