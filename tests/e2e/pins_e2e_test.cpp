// The pins in a real terminal: korvu on the analog example, a stimulus loaded in the "Analog and
// pins" dialog and a voltage typed, the program run against them, the pins as it left them, and
// the graphic views refused where the terminal shows no graphics.
#include <filesystem>

#include "../tmux_harness.h"

namespace korvu::test {
namespace {

namespace fs = std::filesystem;

TEST(PinsE2e, AStimulusLoadedInTheDialogPlaysWhileTheProgramRuns) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    TmuxPane tmux{"korvu_pins_e2e"};
    ExampleFolder folder{"korvu-pins-e2e", {"analog.s19", "analog.lst", "analog.stim"}};
    const fs::path dir = folder.dir;
    tmux.start("cd " + dir.string() + " && env -u DISPLAY -u WAYLAND_DISPLAY " + KORVU_BIN + " -l -s analog" +
               TmuxPane::then_report());
    ASSERT_TRUE(tmux.wait_for("Enter starting address, or press [RETURN] for $FFFE >")) << tmux.pane();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
    ASSERT_TRUE(tmux.wait_gone("Loading Program")) << tmux.pane();
    tmux.keys("M-n");
    ASSERT_TRUE(tmux.wait_for("Analog and pins")) << tmux.pane();
    tmux.keys("s");
    ASSERT_TRUE(tmux.wait_for("Stimulus file (empty: none) >")) << tmux.pane();
    tmux.keys("a n a l o g . s t i m Enter");
    EXPECT_TRUE(tmux.wait_for("analog.stim, 5 of 210 played")) << tmux.pane();
    tmux.keys("Down Down Down Enter");
    ASSERT_TRUE(tmux.wait_for("PE3: volts from 0 to 5 >")) << tmux.pane();
    tmux.keys("4 . 8 Enter");
    EXPECT_TRUE(tmux.wait_for("PE3    analog input   4.800 V")) << tmux.pane();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_gone("Analog and pins")) << tmux.pane();
    tmux.keys("r");  // the register window, to see how far the run has come
    ASSERT_TRUE(tmux.wait_for("PC: ")) << tmux.pane();
    tmux.keys("F4");
    ASSERT_TRUE(tmux.wait_for("Press a key to stop")) << tmux.pane();
    // Stopped only once the run is past the stimulus's last change (cycle 102,000), however
    // long the machine takes to get there.
    EXPECT_TRUE(tmux.wait_until([&] { return tmux.register_cycles() > 102'000; })) << tmux.pane();
    tmux.keys("x");
    ASSERT_TRUE(tmux.wait_gone("Press a key to stop")) << tmux.pane();
    tmux.keys("M-n");
    EXPECT_TRUE(tmux.wait_for("analog.stim, 210 of 210 played")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("PE2    analog input   4.500 V")) << tmux.pane();
    tmux.keys("Escape");
    ASSERT_TRUE(tmux.wait_gone("Analog and pins")) << tmux.pane();
    tmux.keys("C-x");
    ASSERT_TRUE(tmux.wait_for("5) Analog and pins")) << tmux.pane();
    tmux.keys("3");
    EXPECT_TRUE(tmux.wait_for("A/D plot: no graphics (no display, no sixel terminal)")) << tmux.pane();
    ASSERT_TRUE(tmux.wait_gone("A/D plot: no graphics")) << tmux.pane();
    // The I/O screen says so too, before any definition file is asked for.
    ASSERT_TRUE(tmux.wait_for("5) Analog and pins")) << tmux.pane();
    tmux.keys("4");
    EXPECT_TRUE(tmux.wait_for("User I/O screen: no graphics (no display, no sixel terminal)")) << tmux.pane();
    EXPECT_EQ(tmux.pane().find("Definition file >"), std::string::npos) << tmux.pane();
    ASSERT_TRUE(tmux.wait_gone("User I/O screen: no graphics")) << tmux.pane();
    tmux.keys("Escape");
    EXPECT_TRUE(tmux.leave_korvu()) << tmux.pane();
}

}  // namespace
}  // namespace korvu::test
