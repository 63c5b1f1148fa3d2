// korvu on a bundled board in a real terminal: --board evb alone brings BUFFALO up as the
// program, on the chip-exact EVB, answering at its prompt in the serial window.
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "../tmux_harness.h"

namespace korvu::test {
namespace {

namespace fs = std::filesystem;

TEST(BoardE2e, TheEvbBoardRunsBuffaloWithNoProgramNamed) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    if (!fs::exists(fs::path(KORVU_BINARY_DIR) / "buffalo/buf34.s19")) GTEST_SKIP() << "no BUFFALO image";
    TmuxPane tmux{"korvu_board_e2e"};
    ExampleFolder folder{"korvu-board-e2e", {}};
    tmux.start("cd " + folder.dir.string() + " && " + KORVU_BIN + " -l --board evb" + TmuxPane::then_report());
    ASSERT_TRUE(tmux.wait_for("Enter starting address, or press [RETURN] for $FFFE >")) << tmux.pane();
    EXPECT_NE(tmux.pane().find("[chip-exact, EVB]"), std::string::npos) << tmux.pane();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
    ASSERT_TRUE(tmux.wait_gone("Loading Program")) << tmux.pane();
    tmux.keys("F4");
    ASSERT_TRUE(tmux.wait_for("Program running...")) << tmux.pane();
    tmux.keys("M-s");
    ASSERT_TRUE(tmux.wait_for("< Serial: keys to the SCI, Esc: commands >")) << tmux.pane();
    EXPECT_TRUE(tmux.buffalo_shows_memory()) << tmux.pane();
    tmux.keys("F2");
    EXPECT_TRUE(tmux.wait_gone("Program running...")) << tmux.pane();
    EXPECT_TRUE(tmux.leave_korvu()) << tmux.pane();
}

// The CME-11 board's LCD has its panel from the session's first screen, and the program's
// greeting appears in it while the program runs.
TEST(BoardE2e, TheBoardsLcdIsShownInItsPanelFromTheStart) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    TmuxPane tmux{"korvu_board_lcd"};
    ExampleFolder folder{"korvu-board-lcd", {"cme11.s19", "cme11.lst"}};
    tmux.start("cd " + folder.dir.string() + " && " + KORVU_BIN + " --board cme11 -s cme11" + TmuxPane::then_report());
    ASSERT_TRUE(tmux.take_the_start_address()) << tmux.pane();
    ASSERT_TRUE(tmux.wait_for("< LCD lcd20x4 (Alt-Y) >")) << tmux.pane();
    tmux.keys("F4");
    EXPECT_TRUE(tmux.wait_for("║ CME-11 keypad:")) << tmux.pane();
    tmux.keys("F2");
    EXPECT_TRUE(tmux.wait_gone("Program running...")) << tmux.pane();
    EXPECT_TRUE(tmux.leave_korvu()) << tmux.pane();
}

// A board that cannot be read is said on standard error before the terminal is taken.
TEST(BoardE2e, AFaultyBoardIsRefusedBeforeTheScreen) {
    ExampleFolder folder{"korvu-board-refused", {}};
    std::ofstream(folder.dir / "mine.board") << "mode=expanded\nmap=8000-FFFF=rom:none.bin\n";
    const std::string command = "cd " + folder.dir.string() + " && " + KORVU_BIN + " --board ./mine.board 2>&1";
    FILE* p = ::popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    for (char buf[256]; std::fgets(buf, sizeof buf, p);) out += buf;
    EXPECT_EQ(WEXITSTATUS(::pclose(p)), 2);
    EXPECT_EQ(out, "Error:\n\tThe board <./mine.board>: ./mine.board: line 2, column 5: no file none.bin\n\n");
}

}  // namespace
}  // namespace korvu::test
