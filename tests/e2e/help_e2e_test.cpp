// F1 in korvu itself, in a real terminal: at a prompt, on the simulator screen with its pages,
// during a run, at the main menu; the help file beside the executable, or one of the working
// folder first.
#include <filesystem>
#include <fstream>

#include "../tmux_harness.h"
#include "ui/help_file.h"

namespace korvu::test {
namespace {

namespace fs = std::filesystem;

// Each test gets its own tmux pane and a working folder set up with the demo program. dir is
// declared after folder because members are initialised in that order and it copies folder.dir.
struct HelpE2e : ::testing::Test {
    TmuxPane tmux{"korvu_help_e2e"};
    ExampleFolder folder{"korvu-help-e2e", {"demo.s19", "demo.lst"}};
    const fs::path dir = folder.dir;

    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so the tests need no check of their
        // own.
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    }
    // Returns once the start address prompt is up, so a test can send its first key straight away.
    // Files that korvu should find in the folder must be written before this call.
    void start() {
        // -i: no interrupt messages, so a run goes on until a key stops it.
        tmux.start("cd " + dir.string() + " && " + KORVU_BIN + " -s demo -i" + TmuxPane::then_report());
        ASSERT_TRUE(tmux.wait_for("Enter starting address, or press [RETURN] for $FFFE >")) << tmux.pane();
    }
};

TEST_F(HelpE2e, F1AtAPromptOnTheScreenDuringARunAndAtTheMainMenu) {
    start();
    tmux.keys("F1");
    ASSERT_TRUE(tmux.wait_for("KORVU: Help Screen")) << tmux.pane();
    EXPECT_NE(tmux.pane().find("Start address"), std::string::npos) << tmux.pane();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_gone("KORVU: Help Screen")) << tmux.pane();
    // wait_gone has already seen the help close, so one look at the pane is enough here.
    EXPECT_NE(tmux.pane().find("Enter starting address"), std::string::npos) << "the prompt is back as it was";

    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
    // The window title alone is not taken as ready: the loading message must also have gone before
    // F1 is sent.
    ASSERT_TRUE(tmux.wait_gone("Loading Program")) << tmux.pane();
    tmux.keys("F1");
    ASSERT_TRUE(tmux.wait_for("The simulator screen")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("PgDn for more...")) << tmux.pane();
    tmux.keys("PageDown");
    EXPECT_TRUE(tmux.wait_for("R registers (PC: the next instruction)")) << tmux.pane();
    EXPECT_NE(tmux.pane().find("The simulator screen"), std::string::npos) << "the title on every page";
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_gone("KORVU: Help Screen")) << tmux.pane();

    tmux.keys("F4");
    ASSERT_TRUE(tmux.wait_for("Program running...")) << tmux.pane();
    tmux.keys("F1");
    ASSERT_TRUE(tmux.wait_for("KORVU: Help Screen")) << tmux.pane();
    EXPECT_NE(tmux.pane().find("Running"), std::string::npos) << tmux.pane();
    tmux.keys("Escape");  // closes the help; the run goes on
    ASSERT_TRUE(tmux.wait_gone("KORVU: Help Screen")) << tmux.pane();
    // Shows that Escape was taken by the help alone; the x below is the key that ends the run.
    EXPECT_NE(tmux.pane().find("Program running..."), std::string::npos) << tmux.pane();
    tmux.keys("x");
    ASSERT_TRUE(tmux.wait_gone("Program running...")) << tmux.pane();

    ASSERT_TRUE(tmux.leave_session()) << tmux.pane();
    tmux.keys("F1");
    ASSERT_TRUE(tmux.wait_for("KORVU: Help Screen")) << tmux.pane();
    EXPECT_NE(tmux.pane().find("KORVU Main Menu"), std::string::npos) << tmux.pane();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_gone("KORVU: Help Screen")) << tmux.pane();
    EXPECT_TRUE(tmux.quit_from_main_menu()) << tmux.pane();
}

TEST_F(HelpE2e, AHelpFileInTheWorkingFolderComesFirstWhateverItsCase) {
    // The index is the topic number: 4 is what F1 asks for at the start address prompt. Topics 0
    // to 3 stay empty, so topic 2, the main menu's, has nothing to show further down.
    std::vector<ui::help_file::Topic> topics(5);
    topics[4] = {"A help file of this folder", {{"its own text"}}};
    // The upper-case name is what tests the case rule. The stream is a temporary, closed at the
    // end of this statement, so the file is complete before korvu starts.
    std::ofstream(dir / "KORVU.HLP", std::ios::binary) << ui::help_file::build(topics);
    start();
    tmux.keys("F1");
    ASSERT_TRUE(tmux.wait_for("A help file of this folder")) << tmux.pane();
    EXPECT_NE(tmux.pane().find("its own text"), std::string::npos) << tmux.pane();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_gone("KORVU: Help Screen")) << tmux.pane();
    tmux.keys("Escape");  // no program: the main menu
    ASSERT_TRUE(tmux.wait_for("Enter 1-6 from the above selections")) << tmux.pane();
    tmux.keys("F1");
    // An empty topic gives this message, not the text of another help file.
    EXPECT_TRUE(tmux.wait_for("No help available!")) << "this file has no topic 2: " << tmux.pane();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_gone("KORVU: Help Screen")) << tmux.pane();
    EXPECT_TRUE(tmux.quit_from_main_menu()) << tmux.pane();
}

}  // namespace
}  // namespace korvu::test
