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
    ASSERT_TRUE(tmux.take_the_start_address()) << tmux.pane();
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

// As the README's BUFFALO example goes: the program run first, then Alt-S for its window. Alt-S
// and Alt-Z act while it runs; the run goes on and takes the keys typed.
TEST(SerialE2e, AltSAndAltZDuringARunLeaveItRunning) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    TmuxPane tmux{"korvu_serial_run_e2e"};
    ExampleFolder folder{"korvu-serial-run-e2e", {"echo.s19", "echo.lst"}};
    tmux.start("cd " + folder.dir.string() + " && " + KORVU_BIN + " -s echo -i" + TmuxPane::then_report());
    ASSERT_TRUE(tmux.take_the_start_address()) << tmux.pane();
    tmux.keys("F4");
    ASSERT_TRUE(tmux.wait_for("Program running...")) << tmux.pane();
    tmux.keys("M-s");
    ASSERT_TRUE(tmux.wait_for("< Serial: keys to the SCI, Esc: commands >")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("Program running...")) << tmux.pane();
    tmux.keys("M-z");
    tmux.keys("h c 1 1");
    EXPECT_TRUE(tmux.wait_for("hc11")) << tmux.pane();
    EXPECT_NE(tmux.pane().find("Program running..."), std::string::npos) << tmux.pane();
    tmux.keys("F2");  // not the window's: stops the run
    EXPECT_TRUE(tmux.wait_gone("Program running...")) << tmux.pane();
    EXPECT_TRUE(tmux.leave_korvu()) << tmux.pane();
}

// BUFFALO in the chip-exact mode: what it does to the register block is the chip's own and says
// nothing, so no box comes up to take a key, and every key typed reaches the monitor.
TEST(SerialE2e, BuffaloInTheChipExactModeGetsEveryKeyTyped) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    TmuxPane tmux{"korvu_serial_buffalo_e2e"};
    ExampleFolder folder{"korvu-serial-buffalo-e2e", {}};
    fs::copy_file(fs::path(KORVU_SHARED_DIR) / "programs/buffalo/buf34.s19", folder.dir / "buf34.s19");
    tmux.start("cd " + folder.dir.string() + " && " + KORVU_BIN + " -x -l -s buf34" + TmuxPane::then_report());
    ASSERT_TRUE(tmux.take_the_start_address()) << tmux.pane();
    tmux.keys("F4");
    ASSERT_TRUE(tmux.wait_for("Program running...")) << tmux.pane();
    tmux.keys("M-s");
    ASSERT_TRUE(tmux.wait_for("< Serial: keys to the SCI, Esc: commands >")) << tmux.pane();
    EXPECT_TRUE(tmux.buffalo_shows_memory()) << tmux.pane();
    EXPECT_EQ(tmux.pane().find("write only register"), std::string::npos) << tmux.pane();
    tmux.keys("F2");
    EXPECT_TRUE(tmux.wait_gone("Program running...")) << tmux.pane();
    EXPECT_TRUE(tmux.leave_korvu()) << tmux.pane();
}

}  // namespace
}  // namespace korvu::test
