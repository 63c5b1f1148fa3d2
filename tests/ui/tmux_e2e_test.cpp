// End-to-end: the probe program in a real terminal (tmux at 80 x 25), typed at as a person
// would, its pane read back.
#include <csignal>

#include "../tmux_harness.h"

namespace korvu::test {
namespace {

struct TmuxProbe : ::testing::Test {
    TmuxPane tmux{"korvu_probe"};

    void SetUp() override {
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
        // After the probe ends, the pane shows its exit status and the terminal modes.
        tmux.start(std::string(KORVU_SCREEN_PROBE) + TmuxPane::then_report());
        ASSERT_TRUE(tmux.wait_for("KORVU - Motorola")) << tmux.pane();
    }
};

TEST_F(TmuxProbe, DrawsGlyphsDecodesKeysAndClicks) {
    std::string p = tmux.pane();
    EXPECT_NE(p.find("╔══< Probe >"), std::string::npos) << p;
    EXPECT_NE(p.find("♦☼φ■░↑↓"), std::string::npos) << p;
    // The frame is PC colour 11 (light cyan): bright cyan on a 16-colour terminal.
    EXPECT_NE(tmux.pane_coloured().find("\x1b[96m╔"), std::string::npos) << tmux.pane_coloured();
    tmux.keys("F2");
    EXPECT_TRUE(tmux.wait_for("key 3C00")) << tmux.pane();
    tmux.keys("C-c");  // reaches the program as a key
    EXPECT_TRUE(tmux.wait_for("key 2E03")) << tmux.pane();
    tmux.keys("M-q");
    EXPECT_TRUE(tmux.wait_for("key 1000")) << tmux.pane();
    // A left click at column 10, row 4 in the SGR form: driver units (72, 24).
    tmux.keys("-H 1b 5b 3c 30 3b 31 30 3b 34 4d 1b 5b 3c 30 3b 31 30 3b 34 6d");
    EXPECT_TRUE(tmux.wait_for("click  72  24 1")) << tmux.pane();
    tmux.keys("m");
    EXPECT_TRUE(tmux.wait_for("Probe message shown")) << tmux.pane();
    tmux.keys("q");
    EXPECT_TRUE(tmux.wait_for("EXIT=0")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("icanon echo")) << tmux.pane();
}

TEST_F(TmuxProbe, TooSmallATerminalAsksToBeEnlargedAndGrowingRedraws) {
    tmux.command("resize-window -t " + tmux.session() + " -x 60 -y 20");
    ASSERT_TRUE(tmux.wait_for("Please enlarge the terminal to at least 80 x 25")) << tmux.pane();
    tmux.command("resize-window -t " + tmux.session() + " -x 80 -y 25");
    ASSERT_TRUE(tmux.wait_for("╔══< Probe >")) << tmux.pane();
    const std::string p = tmux.pane();
    EXPECT_EQ(p.find("Please enlarge"), std::string::npos) << p;
    EXPECT_NE(p.find("♦☼φ■░↑↓"), std::string::npos) << p;
}

TEST_F(TmuxProbe, FatalPanelEndsWithStatusOneAndTheTerminalBack) {
    tmux.keys("f");
    ASSERT_TRUE(tmux.wait_for("< KORVU - Error Panel >")) << tmux.pane();
    EXPECT_NE(tmux.pane().find("Press <RETURN> to exit"), std::string::npos);
    tmux.keys("Enter");
    EXPECT_TRUE(tmux.wait_for("EXIT=1")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("icanon echo")) << tmux.pane();
}

TEST_F(TmuxProbe, SigtermPutsTheTerminalBack) {
    const pid_t pid = tmux.child("screen_probe");
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    EXPECT_TRUE(tmux.wait_for("EXIT=143")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("icanon echo")) << tmux.pane();
}

}  // namespace
}  // namespace korvu::test
