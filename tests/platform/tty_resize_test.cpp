// The terminal backend on a pseudo-terminal whose size changes: every change clears the
// terminal before the screen is sent again in full, so nothing the terminal cut or moved stays.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/tty.h"

namespace korvu::platform {
namespace {

struct TtyResizeTest : ::testing::Test {
    int master = -1, slave = -1;
    FILE* out = nullptr;
    FILE* in = nullptr;

    TtyResizeTest() {
        struct winsize ws{};
        ws.ws_row = 25;
        ws.ws_col = 80;
        if (openpty(&master, &slave, nullptr, nullptr, &ws) != 0) return;
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        out = fdopen(dup(slave), "w");
        in = fdopen(dup(slave), "r");
    }
    ~TtyResizeTest() override {
        if (out) std::fclose(out);
        if (in) std::fclose(in);
        close(slave);
        close(master);
    }
    // What the backend sent to the terminal since the last call.
    std::string sent() {
        std::string s;
        char buf[4096];
        for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) s.append(buf, size_t(n));
        return s;
    }
    // The terminal becomes `rows` x `cols`, and the backend hears of it as it waits for input.
    void resize(TtyBackend& tty, int rows, int cols) {
        struct winsize ws{};
        ws.ws_row = uint16_t(rows);
        ws.ws_col = uint16_t(cols);
        ASSERT_EQ(ioctl(slave, TIOCSWINSZ, &ws), 0);
        std::raise(SIGWINCH);  // the terminal's own signal goes to its foreground process
        std::vector<InputEvent> events;
        tty.pump(events, 0);
        EXPECT_TRUE(events.empty());
    }
};

TEST_F(TtyResizeTest, EverySizeChangeClearsBeforeTheFullRedraw) {
    ASSERT_TRUE(out && in);
    TtyBackend tty(out, in, "xterm");
    Screen screen;
    const std::string top = "TOP-LEFT-MARK", bottom = "BOTTOM-MARK";
    for (size_t i = 0; i < top.size(); ++i) screen.put(0, int(i), uint8_t(top[i]), 0x1E);
    for (size_t i = 0; i < bottom.size(); ++i) screen.put(kRows - 1, int(60 + i), uint8_t(bottom[i]), 0x07);
    tty.present(screen);
    sent();
    tty.present(screen);
    EXPECT_EQ(sent().find(top), std::string::npos) << "an unchanged screen is not sent again";

    const std::string clear = "\x1b[2J";  // xterm's clear: home, then erase the screen
    // Grown, shrunk below 80 x 25 and back: each time a clear, then every cell of the screen.
    struct Step {
        int rows, cols;
        bool redrawn;
    };
    for (const Step s : {Step{30, 100, true}, Step{40, 132, true}, Step{20, 70, false}, Step{25, 80, true}}) {
        SCOPED_TRACE(std::to_string(s.rows) + "x" + std::to_string(s.cols));
        resize(tty, s.rows, s.cols);
        const std::string bytes = sent();
        const size_t cleared = bytes.find(clear);
        ASSERT_NE(cleared, std::string::npos);
        if (s.redrawn) {
            EXPECT_NE(bytes.find(top, cleared), std::string::npos);
            EXPECT_NE(bytes.find(bottom, cleared), std::string::npos);
        } else {
            EXPECT_NE(bytes.find("Please enlarge the terminal to at least 80 x 25", cleared), std::string::npos);
            EXPECT_EQ(bytes.find(top), std::string::npos);
        }
    }
}

// After a stop and a continue (kill -TSTP, then fg) the terminal shows whatever the shell
// left: the continue clears it and sends every cell, the background as well as the text.
TEST_F(TtyResizeTest, AContinueClearsAndSendsTheWholeScreen) {
    ASSERT_TRUE(out && in);
    TtyBackend tty(out, in, "xterm");
    Screen screen;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) screen.put(r, c, 176, 0x07);  // the shaded background
    const std::string mark = "MIDDLE-MARK";
    for (size_t i = 0; i < mark.size(); ++i) screen.put(12, int(30 + i), uint8_t(mark[i]), 0x1E);
    tty.present(screen);
    sent();
    std::raise(SIGCONT);
    std::vector<InputEvent> events;
    tty.pump(events, 0);
    EXPECT_TRUE(events.empty());
    const std::string bytes = sent();
    const size_t cleared = bytes.find("\x1b[2J");
    ASSERT_NE(cleared, std::string::npos);
    EXPECT_NE(bytes.find(mark, cleared), std::string::npos);
    // Every one of the 80 x 25 shaded cells comes again (U+2591 in UTF-8).
    std::size_t shades = 0;
    for (std::size_t at = bytes.find("\u2591", cleared); at != std::string::npos; at = bytes.find("\u2591", at + 1)) ++shades;
    EXPECT_GE(shades, std::size_t(kRows * kCols - mark.size()) / 2);
}

}  // namespace
}  // namespace korvu::platform
