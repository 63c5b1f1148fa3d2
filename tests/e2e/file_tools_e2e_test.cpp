// korvu in a real terminal: the example picked from the "?" list, a file viewed and searched,
// the calculator and its help, the shell escape.
#include <filesystem>

#include "../tmux_harness.h"

namespace korvu::test {
namespace {

namespace fs = std::filesystem;

// Drives one long korvu session through a tmux pane, each tool opened from the session the one
// before it returned to. Keys are sent, then the test waits for text that shows korvu has acted on
// them, and after closing a window it waits for that window's text to go, so the next keys reach
// the right place. ASSERT guards the steps that later ones build on; EXPECT checks details.
TEST(FileToolsE2e, PickViewSearchCalculateAndShell) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    TmuxPane tmux{"korvu_files"};
    ExampleFolder folder{"korvu-files-e2e", {"demo.s19", "demo.lst", "demo.s"}};
    const fs::path dir = folder.dir;
    // SHELL is fixed so that the shell escape does not depend on the user's own shell. The report
    // added at the end runs after korvu and prints the terminal modes checked last.
    tmux.start("cd " + dir.string() + " && SHELL=/bin/sh " + KORVU_BIN + " -l -i" + TmuxPane::then_report());
    ASSERT_TRUE(tmux.wait_for("KORVU Main Menu")) << tmux.pane();
    tmux.keys("1");
    ASSERT_TRUE(tmux.wait_for("Enter the name of the 'S19' file to simulate =>")) << tmux.pane();
    // The quotes keep the shell that passes the keys on from taking ? as a file name pattern; the
    // * below needs them too.
    tmux.keys("'?' Enter");
    ASSERT_TRUE(tmux.wait_for("<<< .S19 files available in the current directory: >>>")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("demo.s19    586")) << tmux.pane();
    tmux.keys("Enter");  // the highlighted first name
    ASSERT_TRUE(tmux.wait_for("Enter starting address")) << tmux.pane();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
    // The instruction window can be up while the program is still loading, so its text alone does
    // not mean keys are welcome.
    ASSERT_TRUE(tmux.wait_gone("Loading Program")) << tmux.pane();

    tmux.keys("C-v");
    ASSERT_TRUE(tmux.wait_for("Enter filename to view or press [C/R] alone to exit")) << tmux.pane();
    tmux.keys("demo.s Enter");
    ASSERT_TRUE(tmux.wait_for("Viewing file:       demo.s")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("; demo: a small 68HC11 program")) << tmux.pane();
    tmux.keys("/");
    ASSERT_TRUE(tmux.wait_for("Enter string to search for below:")) << tmux.pane();
    // Quoted as one argument, or the three spaces would be lost between separate keys.
    tmux.keys("'jsr   delay' Enter");
    ASSERT_TRUE(tmux.wait_gone("Enter string to search for below:")) << tmux.pane();
    // The page starts at the line found.
    EXPECT_TRUE(tmux.wait_for("─║\n ║         jsr   delay")) << tmux.pane();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_gone("Viewing file:")) << tmux.pane();
    // Closing a file leads back to the filename prompt, which an empty name ends.
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_gone("Enter filename to view")) << tmux.pane();

    tmux.keys("h");
    ASSERT_TRUE(tmux.wait_for("HexCalc")) << tmux.pane();
    tmux.keys("F1");  // the calculator's help, over it
    ASSERT_TRUE(tmux.wait_for("the 32-bit complement")) << tmux.pane();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_gone("the 32-bit complement")) << tmux.pane();
    // Shows that division keeps its fraction: 3.5 * 2 is 7, where a whole-number 3 * 2 would give
    // 6.
    tmux.keys("7 / 2 '*' 2 =");
    EXPECT_TRUE(tmux.wait_for("> 00000007 <")) << tmux.pane();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_gone("HexCalc")) << tmux.pane();

    // The shell: Ctrl-C there does not reach KORVU; after "exit" its screen stays up until a key,
    // then the session comes back.
    tmux.keys("!");
    ASSERT_TRUE(tmux.wait_for("Type exit to return to KORVU")) << tmux.pane();
    tmux.keys("'echo shell-here' Enter");
    ASSERT_TRUE(tmux.wait_for("shell-here\n")) << tmux.pane();
    tmux.keys("C-c");
    tmux.keys("'echo still-here' Enter");
    ASSERT_TRUE(tmux.wait_for("still-here\n")) << tmux.pane();
    tmux.keys("exit Enter");
    ASSERT_TRUE(tmux.wait_for("Press a key to return to KORVU")) << tmux.pane();
    EXPECT_NE(tmux.pane().find("still-here"), std::string::npos) << tmux.pane();
    EXPECT_EQ(tmux.pane().find("< Instruction Window >"), std::string::npos) << tmux.pane();
    tmux.keys("Space");
    ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
    EXPECT_EQ(tmux.pane().find("still-here"), std::string::npos) << "the whole screen is KORVU's again";

    EXPECT_TRUE(tmux.leave_korvu()) << tmux.pane();
    // Line input and echo are on again, as a shell needs them.
    EXPECT_TRUE(tmux.wait_for("icanon echo")) << tmux.pane();
}

}  // namespace
}  // namespace korvu::test
