// korvu itself in a real terminal, on the example program: load, step through its source
// lines, run and stop, run to a breakpoint, leave and save, and leave the main menu after.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "../tmux_harness.h"

namespace korvu::test {
namespace {

namespace fs = std::filesystem;

struct KorvuE2e : ::testing::Test {
    TmuxPane tmux{"korvu_e2e"};
    ExampleFolder folder{"korvu-e2e", {"demo.s19", "demo.lst"}};
    const fs::path dir = folder.dir;

    void SetUp() override {
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
        // -i: no interrupt messages, so a run goes at full speed.
        tmux.start("cd " + dir.string() + " && " + KORVU_BIN + " -s demo -i" + TmuxPane::then_report());
        ASSERT_TRUE(tmux.wait_for("Enter starting address, or press [RETURN] for $FFFE >")) << tmux.pane();
    }
};

TEST_F(KorvuE2e, StepRunBreakAndLeaveWithASave) {
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
    ASSERT_TRUE(tmux.wait_gone("Loading Program")) << tmux.pane();
    for (int i = 0; i < 3; ++i) tmux.keys("F2");
    EXPECT_TRUE(tmux.wait_for("$FFFE * Vector to $E000")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("$E000 │ _start:    lds      #0x00ff")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("$E003 │            ldx      #REGS")) << tmux.pane();

    tmux.keys("r");  // opened on the registers as they stand: pc at the next instruction
    EXPECT_TRUE(tmux.wait_for("PC: E006")) << tmux.pane();

    // Run, and stop it with a key.
    tmux.keys("F4");
    EXPECT_TRUE(tmux.wait_for("Program running...")) << tmux.pane();
    tmux.keys("x");
    EXPECT_TRUE(tmux.wait_gone("Program running...")) << tmux.pane();

    // A breakpoint on "jsr delay" in the editor, then reset and run to it.
    tmux.keys("C-b");
    ASSERT_TRUE(tmux.wait_for("Break Points")) << tmux.pane();
    tmux.keys("E 0 2 3 End");
    ASSERT_TRUE(tmux.wait_gone("Break Points")) << tmux.pane();
    tmux.keys("F3");
    ASSERT_TRUE(tmux.wait_for("Press <RETURN> to reset")) << tmux.pane();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_gone("Press <RETURN> to reset")) << tmux.pane();
    tmux.keys("F4");
    EXPECT_TRUE(tmux.wait_for("Breakpoint set at next instruction (E023)")) << tmux.pane();
    // The register window shows where execution stands, as the message does.
    EXPECT_TRUE(tmux.wait_for("PC: E023")) << tmux.pane();

    // Leave, saving the session under the default name.
    tmux.keys("F10");
    ASSERT_TRUE(tmux.wait_for("to disk (Y/N/ESC)?")) << tmux.pane();
    tmux.keys("y");
    ASSERT_TRUE(tmux.wait_for("Filename:")) << tmux.pane();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("KORVU Main Menu")) << tmux.pane();
    EXPECT_TRUE(tmux.quit_from_main_menu()) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("icanon echo")) << tmux.pane();
    EXPECT_TRUE(fs::exists(dir / "korvu.sav"));
}

// The example's counter `ticks` lies at $0000: watched by its label in the watch point editor,
// shown in use at once, made a data breakpoint with Tab, it stops a run and goes into the file.
TEST_F(KorvuE2e, TheCounterAtAddressZeroIsWatchedAndStopsARun) {
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
    ASSERT_TRUE(tmux.wait_gone("Loading Program")) << tmux.pane();
    tmux.keys("C-w");
    ASSERT_TRUE(tmux.wait_for("Watch Points")) << tmux.pane();
    tmux.keys("Down Down t");
    ASSERT_TRUE(tmux.wait_for("Label > t")) << tmux.pane();
    tmux.keys("icks Enter");
    EXPECT_TRUE(tmux.wait_for("3) 0000         ")) << "in use before the cursor leaves it\n" << tmux.pane();
    tmux.keys("Tab");
    EXPECT_TRUE(tmux.wait_for("3) 0000 write ")) << tmux.pane();
    tmux.keys("End");
    ASSERT_TRUE(tmux.wait_gone("Watch Points")) << tmux.pane();
    tmux.keys("w");
    EXPECT_TRUE(tmux.wait_for("< Watch Points >")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_until([&] { return std::regex_search(tmux.pane(), std::regex("0000  [0-9A-F]{2}W")); }))
        << tmux.pane();
    tmux.keys("F4");
    EXPECT_TRUE(tmux.wait_for("Data breakpoint: $0000 written (00)")) << tmux.pane();

    tmux.keys("F10");
    ASSERT_TRUE(tmux.wait_for("to disk (Y/N/ESC)?")) << tmux.pane();
    tmux.keys("y");
    ASSERT_TRUE(tmux.wait_for("Filename:")) << tmux.pane();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("KORVU Main Menu")) << tmux.pane();
    EXPECT_TRUE(tmux.quit_from_main_menu()) << tmux.pane();
    std::ifstream in(dir / "korvu.sav");
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(saved.find("Watch -> 0000 0\nWatch -> 0000 0\nWatch -> 0000 1\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\nWatch stops\nStop -> 2 written 00\n"), std::string::npos) << saved;
}

// P in the source view: each line's E-cycles after a run to a breakpoint, in a column at the
// window's right end; P again hides it.
TEST_F(KorvuE2e, PShowsTheCyclesEachLineSpent) {
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
    ASSERT_TRUE(tmux.wait_gone("Loading Program")) << tmux.pane();
    tmux.keys("C-b");
    ASSERT_TRUE(tmux.wait_for("Break Points")) << tmux.pane();
    tmux.keys("E 0 2 3 End");
    ASSERT_TRUE(tmux.wait_gone("Break Points")) << tmux.pane();
    tmux.keys("p");
    ASSERT_TRUE(tmux.wait_for("Cycles per line: counted from now, P hides them")) << tmux.pane();
    ASSERT_TRUE(tmux.wait_gone("Cycles per line: counted from now")) << tmux.pane();
    tmux.keys("F4");
    ASSERT_TRUE(tmux.wait_for("Breakpoint set at next instruction (E023)")) << tmux.pane();
    ASSERT_TRUE(tmux.wait_gone("Breakpoint set at next instruction")) << tmux.pane();
    // bsr 6 cycles, main's ldaa 4, the jsr not yet run: each at the window's right end.
    auto column = [&](const std::string& code, const std::string& cycles) {
        return std::regex_search(tmux.pane(), std::regex(code + " +\u2502 +" + cycles + "  \u2551"));
    };
    EXPECT_TRUE(tmux.wait_until([&] { return column("bsr   program_table", "6"); })) << tmux.pane();
    EXPECT_TRUE(column("main:   ldaa  toggles", "4")) << tmux.pane();
    EXPECT_TRUE(column("jsr   delay", "-")) << tmux.pane();
    tmux.keys("P");
    EXPECT_TRUE(tmux.wait_gone("\u2502        6  \u2551")) << tmux.pane();
    EXPECT_TRUE(tmux.leave_korvu()) << tmux.pane();
}

// The terminal's cursor is shown where the address is typed, after the prompt's "> ", while the
// prompt waits for a key or a click; typing moves it on.
TEST_F(KorvuE2e, TheStartAddressPromptShowsTheCursorAfterItsPrompt) {
    const std::string prompt = "Enter starting address, or press [RETURN] for $FFFE > ";
    const std::string pane = tmux.pane();
    std::size_t row = 0, at = 0;
    for (std::size_t line = 0, start = 0; start < pane.size(); ++row) {
        const std::size_t end = std::min(pane.find('\n', start), pane.size());
        if ((line = pane.find(prompt, start)) < end) {
            // Cells before the prompt: UTF-8 lead bytes only (the box's frame is not ASCII).
            for (std::size_t k = start; k < line; ++k) at += (uint8_t(pane[k]) & 0xC0) != 0x80;
            break;
        }
        start = end + 1;
    }
    const std::string expected = std::to_string(at + prompt.size()) + "," + std::to_string(row) + " 1\n";
    auto cursor = [&] { return tmux.command("display -p -t " + tmux.session() + " '#{cursor_x},#{cursor_y} #{cursor_flag}'"); };
    EXPECT_TRUE(tmux.wait_until([&] { return cursor() == expected; })) << cursor() << " not " << expected << pane;
    tmux.keys("e");
    EXPECT_TRUE(tmux.wait_until([&] {
        return cursor() == std::to_string(at + prompt.size() + 1) + "," + std::to_string(row) + " 1\n";
    })) << cursor();
    tmux.keys("Escape");
    EXPECT_TRUE(tmux.wait_for("Enter 1-6 from the above selections")) << tmux.pane();
    EXPECT_TRUE(tmux.quit_from_main_menu()) << tmux.pane();
}

TEST_F(KorvuE2e, LeavingWithoutSavingWritesNothing) {
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
    tmux.keys("F10");
    ASSERT_TRUE(tmux.wait_for("to disk (Y/N/ESC)?")) << tmux.pane();
    tmux.keys("Escape");  // stays in the session
    ASSERT_TRUE(tmux.wait_gone("to disk (Y/N/ESC)?")) << tmux.pane();
    tmux.keys("F2");
    EXPECT_TRUE(tmux.wait_for("Vector to $E000")) << tmux.pane();
    EXPECT_TRUE(tmux.leave_korvu()) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("icanon echo")) << tmux.pane();
    EXPECT_FALSE(fs::exists(dir / "korvu.sav"));
}

}  // namespace
}  // namespace korvu::test
