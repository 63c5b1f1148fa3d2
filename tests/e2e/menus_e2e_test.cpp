// The menus, the data dialogs and a long run of the example, typed and clicked at in a real
// terminal as a person would.
#include <filesystem>
#include <regex>
#include <thread>

#include "../tmux_harness.h"

namespace korvu::test {
namespace {

namespace fs = std::filesystem;

struct MenusE2e : ::testing::Test {
    TmuxPane tmux{"korvu_menus"};
    ExampleFolder folder{"korvu-menus-e2e", {"demo.s19", "demo.lst"}};
    const fs::path dir = folder.dir;

    void SetUp() override {
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    }
    void start(const std::string& args) {
        tmux.start("cd " + dir.string() + " && " + KORVU_BIN + " " + args + TmuxPane::then_report());
    }
    void start_demo(const std::string& options = "") {
        start("-s demo " + options);
        ASSERT_TRUE(tmux.wait_for("Enter starting address, or press [RETURN] for $FFFE >")) << tmux.pane();
        tmux.keys("Enter");
        ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
        ASSERT_TRUE(tmux.wait_gone("Loading Program")) << tmux.pane();
    }
    // A left click on a cell (1-based row and column), as an xterm reports it.
    void click(int row, int col) {
        const std::string at = std::to_string(col) + ";" + std::to_string(row);
        tmux.keys("-l \"$(printf '\\033[<0;" + at + "M\\033[<0;" + at + "m')\"");
    }
    long long cycles() { return tmux.register_cycles(); }
};

TEST_F(MenusE2e, AMissingProgramEndsWithStatusOne) {
    start("-s missing");
    EXPECT_TRUE(tmux.wait_for("The specified .S19 file cannot be read:")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("'missing.S19'")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("No such file or directory")) << tmux.pane();
    tmux.keys("Enter");
    EXPECT_TRUE(tmux.wait_for("EXIT=1")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("icanon echo")) << tmux.pane();
}

TEST_F(MenusE2e, EachMenuOpensByItsAltLetterAndByAClick) {
    start_demo("-i");
    struct Menu {
        const char* alt;
        int col;             // a column of its name on the bar
        const char* first;   // the text of its first entry
    };
    const Menu menus[] = {
        {"M-a", 4, "Use assembler"},        {"M-b", 15, "Add/del break points"},
        {"M-c", 25, "Enable/disable timing"}, {"M-d", 34, "Close this window"},
        {"M-f", 42, "About KORVU..."},      {"M-r", 50, "Interrupt simulation"},
        {"M-v", 57, "Data in memory"},      {"M-w", 66, "Add a watch point"},
        {"M-e", 77, "Return to main menu"},
    };
    for (const Menu& m : menus) {
        tmux.keys(m.alt);
        EXPECT_TRUE(tmux.wait_for(m.first)) << m.alt << "\n" << tmux.pane();
        tmux.keys("Escape");
        EXPECT_TRUE(tmux.wait_gone(m.first)) << m.alt << "\n" << tmux.pane();
        click(1, m.col);
        EXPECT_TRUE(tmux.wait_for(m.first)) << m.col << "\n" << tmux.pane();
        tmux.keys("Escape");
        EXPECT_TRUE(tmux.wait_gone(m.first)) << m.col << "\n" << tmux.pane();
    }
}

TEST_F(MenusE2e, SingleStepFromTheRunMenuAndEditsSeenInTheWindows) {
    start_demo("-i");
    tmux.keys("r");
    ASSERT_TRUE(tmux.wait_for("PC: FFFE")) << tmux.pane();
    tmux.keys("M-r");
    ASSERT_TRUE(tmux.wait_for("Single Step")) << tmux.pane();
    tmux.keys("s");
    EXPECT_TRUE(tmux.wait_for("$FFFE * Vector to $E000")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("PC: E000")) << tmux.pane();

    // A register: A := $5A.
    tmux.keys("C-r");
    ASSERT_TRUE(tmux.wait_for("Change Registers")) << tmux.pane();
    tmux.keys("Down Down 5 a End");
    ASSERT_TRUE(tmux.wait_gone("Change Registers")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("A: 5A")) << tmux.pane();

    // A byte, seen in a watch point on it.
    tmux.keys("C-d");
    ASSERT_TRUE(tmux.wait_for("Enter address to display >")) << tmux.pane();
    tmux.keys("0 0 4 0 Enter");
    ASSERT_TRUE(tmux.wait_for("Location $0040 currently contains")) << tmux.pane();
    tmux.keys("a 5 Enter Enter");
    ASSERT_TRUE(tmux.wait_gone("Memory Modification Screen")) << tmux.pane();
    tmux.keys("D");
    ASSERT_TRUE(tmux.wait_for("Enter the hex display address >")) << tmux.pane();
    tmux.keys("0 0 4 0 Enter");
    EXPECT_TRUE(tmux.wait_for("0040   A5 ")) << tmux.pane();
    tmux.keys("End");
    EXPECT_TRUE(tmux.wait_gone("[PgDn]")) << tmux.pane();

    EXPECT_TRUE(tmux.leave_korvu()) << tmux.pane();
}

TEST_F(MenusE2e, TheExampleRunsFastWithItsInterruptMessagesAndStopsAtAKey) {
    start_demo();  // interrupt messages on
    tmux.keys("r");
    ASSERT_TRUE(tmux.wait_for("PC: FFFE")) << tmux.pane();
    tmux.keys("F4");
    // The messages come one after another over the run's panel while the run goes on.
    ASSERT_TRUE(tmux.wait_for("TOC 2 interrupt executing")) << tmux.pane();
    // The register window is refreshed as the run goes: waited for by the cycles it shows, so
    // a slow or loaded machine only takes longer to get there.
    EXPECT_TRUE(tmux.wait_until([&] { return cycles() > 2'000'000; })) << tmux.pane();
    tmux.keys("x");
    // Stopped: the cycle count stands still.
    long long before = -1, now = cycles();
    for (int i = 0; i < 20 && now != before; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        before = now;
        now = cycles();
    }
    EXPECT_EQ(now, before) << tmux.pane();
    EXPECT_GT(now, 2'000'000) << tmux.pane();
    // Where it stopped: the register window's PC is in the program, and the code window's
    // last line is the step executed last.
    std::smatch mt;
    const std::string p = tmux.pane();
    ASSERT_TRUE(std::regex_search(p, mt, std::regex("PC: (E0[0-9A-F]{2})"))) << p;
    EXPECT_TRUE(std::regex_search(p, std::regex("║ \\$[0-9A-F]{4} (│|\\*) [^\n]*\n[^\n]*╚═══════╧"))) << p;
}

}  // namespace
}  // namespace korvu::test
