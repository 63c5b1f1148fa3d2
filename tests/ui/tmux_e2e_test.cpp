// End-to-end: the probe program in a real terminal (tmux at 80 x 25), typed at as a person
// would, its pane read back. Waits poll the pane, never sleep a fixed time.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

namespace {

std::string run(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

struct TmuxProbe : ::testing::Test {
    std::string session = "korvu_probe_" + std::to_string(getpid());
    std::string sock = "-L korvu_test_" + std::to_string(getpid());

    void SetUp() override {
        if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
        // After the probe ends, the pane shows its exit status and the terminal modes.
        const std::string inner = std::string(KORVU_SCREEN_PROBE) +
                                  "; echo EXIT=\\$?; stty -a | tr ' ' '\\n' | grep -E '^-?(icanon|echo)$' | tr '\\n' ' '; echo; tput cnorm >/dev/null; exec cat";
        run("tmux " + sock + " -u new-session -d -x 80 -y 25 -s " + session + " -e TERM=xterm-256color \"" + inner + "\"");
        ASSERT_TRUE(wait_for("KORVU - Motorola")) << pane();
    }
    void TearDown() override {
        if (have_tmux()) run("tmux " + sock + " kill-server 2>/dev/null");
    }
    std::string pane() { return run("tmux " + sock + " capture-pane -p -t " + session); }
    // The pane with its colours, as SGR sequences.
    std::string pane_coloured() { return run("tmux " + sock + " capture-pane -p -e -t " + session); }
    void keys(const std::string& k) { run("tmux " + sock + " send-keys -t " + session + " " + k); }
    // Polls the pane until `text` appears (at most about 10 seconds).
    bool wait_for(const std::string& text) {
        for (int i = 0; i < 400; ++i) {
            if (pane().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    pid_t probe_pid() {
        std::string pids = run("tmux " + sock + " list-panes -t " + session + " -F '#{pane_pid}'");
        return pid_t(std::stol(run("pgrep -P " + pids.substr(0, pids.find('\n')) + " screen_probe || echo 0")));
    }
};

TEST_F(TmuxProbe, DrawsGlyphsDecodesKeysAndClicks) {
    std::string p = pane();
    EXPECT_NE(p.find("╔══< Probe >"), std::string::npos) << p;
    EXPECT_NE(p.find("♦☼φ■░↑↓"), std::string::npos) << p;
    // The frame is PC colour 11 (light cyan): bright cyan on a 16-colour terminal.
    EXPECT_NE(pane_coloured().find("\x1b[96m╔"), std::string::npos) << pane_coloured();
    keys("F2");
    EXPECT_TRUE(wait_for("key 3C00")) << pane();
    keys("C-c");  // reaches the program as a key
    EXPECT_TRUE(wait_for("key 2E03")) << pane();
    keys("M-q");
    EXPECT_TRUE(wait_for("key 1000")) << pane();
    // A left click at column 10, row 4 in the SGR form: driver units (72, 24).
    keys("-H 1b 5b 3c 30 3b 31 30 3b 34 4d 1b 5b 3c 30 3b 31 30 3b 34 6d");
    EXPECT_TRUE(wait_for("click  72  24 1")) << pane();
    keys("m");
    EXPECT_TRUE(wait_for("Probe message shown")) << pane();
    keys("q");
    EXPECT_TRUE(wait_for("EXIT=0")) << pane();
    EXPECT_TRUE(wait_for("icanon echo")) << pane();
}

TEST_F(TmuxProbe, TooSmallATerminalAsksToBeEnlargedAndGrowingRedraws) {
    run("tmux " + sock + " resize-window -t " + session + " -x 60 -y 20");
    ASSERT_TRUE(wait_for("Please enlarge the terminal to at least 80 x 25")) << pane();
    run("tmux " + sock + " resize-window -t " + session + " -x 80 -y 25");
    ASSERT_TRUE(wait_for("╔══< Probe >")) << pane();
    const std::string p = pane();
    EXPECT_EQ(p.find("Please enlarge"), std::string::npos) << p;
    EXPECT_NE(p.find("♦☼φ■░↑↓"), std::string::npos) << p;
}

TEST_F(TmuxProbe, FatalPanelEndsWithStatusOneAndTheTerminalBack) {
    keys("f");
    ASSERT_TRUE(wait_for("< KORVU - Error Panel >")) << pane();
    EXPECT_NE(pane().find("Press <RETURN> to exit"), std::string::npos);
    keys("Enter");
    EXPECT_TRUE(wait_for("EXIT=1")) << pane();
    EXPECT_TRUE(wait_for("icanon echo")) << pane();
}

TEST_F(TmuxProbe, SigtermPutsTheTerminalBack) {
    const pid_t pid = probe_pid();
    ASSERT_GT(pid, 0);
    kill(pid, SIGTERM);
    EXPECT_TRUE(wait_for("EXIT=143")) << pane();
    EXPECT_TRUE(wait_for("icanon echo")) << pane();
}

}  // namespace
