// The I/O screen on a terminal that shows sixel graphics and reports the mouse: korvu on the
// analog example, its I/O screen live, a click on the slider sent as xterm's SGR report moves
// PE1, which the pins dialog then shows; the mouse reports are turned on for the screen and off
// after it, and a korvu ended by a signal while the screen is up leaves them off too. The
// terminal is a pseudo-terminal answering as one would.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "../tmux_harness.h"

namespace korvu::test {
namespace {

// korvu on a terminal of 80 x 25 cells of 8 x 16 pixels that says it shows sixel graphics.
class SixelTerminal {
public:
    explicit SixelTerminal(const std::string& dir) {
        struct winsize ws{25, 80, 640, 400};
        pid_ = forkpty(&master_, nullptr, nullptr, &ws);
        if (pid_ == 0) {
            setenv("TERM", "xterm-256color", 1);
            unsetenv("DISPLAY"), unsetenv("WAYLAND_DISPLAY"), unsetenv("SDL_VIDEODRIVER");
            if (chdir(dir.c_str()) != 0) _exit(127);
            execl(KORVU_BIN, KORVU_BIN, "-l", "-s", "analog", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~SixelTerminal() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
    }
    // Reads until `text` comes after what was read before (at most 30 seconds).
    bool wait_for(const std::string& text) {
        const size_t from = seen_;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < until) {
            if (const size_t at = out_.find(text, from); at != std::string::npos) {
                seen_ = at + text.size();
                return true;
            }
            if (!read_some()) return false;
        }
        return false;
    }
    void send(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
    // Ends korvu by `sig`; what it wrote to the end.
    std::string end_by(int sig) {
        const size_t from = out_.size();
        kill(pid_, sig);
        while (read_some()) {
        }
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return out_.substr(from);
    }
    const std::string& output() const { return out_; }

private:
    bool read_some() {
        struct pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, 200) == 0) return true;
        char buf[65536];
        const ssize_t n = read(master_, buf, sizeof buf);
        if (n <= 0) return false;
        out_.append(buf, size_t(n));
        for (size_t at; (at = out_.find("\x1b[c", answered_)) != std::string::npos;) {
            send("\x1b[?62;4;22c");
            answered_ = at + 3;
        }
        return true;
    }
    int master_ = -1;
    pid_t pid_ = -1;
    std::string out_;
    size_t seen_ = 0, answered_ = 0;
};

// Into the session and its live I/O screen of examples/analog.def (the screen's words come
// between cursor moves: one word is looked for).
void open_io_screen(SixelTerminal& t) {
    ASSERT_TRUE(t.wait_for("$FFFE")) << t.output();
    t.send("\r");
    ASSERT_TRUE(t.wait_for("Instruction")) << t.output();
    t.send("\x18");  // Ctrl-X
    ASSERT_TRUE(t.wait_for("External")) << t.output();
    t.send("4");
    ASSERT_TRUE(t.wait_for("Definition")) << t.output();
    t.send("analog.def\r");
    ASSERT_TRUE(t.wait_for("\x1b[?1002h\x1b[?1006h")) << "no mouse reports asked for";
    ASSERT_TRUE(t.wait_for("\x1bP")) << "no picture";
}

TEST(IoScreenMouseE2e, AClickOnTheSliderMovesItsPin) {
    ExampleFolder folder{"korvu-io-mouse-e2e", {"analog.s19", "analog.lst", "analog.def"}};
    SixelTerminal t(folder.dir.string());
    open_io_screen(t);
    if (HasFatalFailure()) return;
    // The picture is shrunk to 512 x 384 to stand above the last row: cell (47, 12) is frame
    // pixel (475, 250), 55 pixels along the slider from its low end at x 420: 2.75 V.
    t.send("\x1b[<0;48;13M\x1b[<0;48;13m");
    ASSERT_TRUE(t.wait_for("\x1bP")) << "no picture after the click";
    t.send("\r");
    ASSERT_TRUE(t.wait_for("\x1b[?1006l\x1b[?1002l")) << "the mouse reports stay on";
    ASSERT_TRUE(t.wait_for("External")) << "back in the External Events menu";
    t.send("5");  // the pins dialog
    EXPECT_TRUE(t.wait_for("2.750 V")) << t.output().substr(t.output().size() - 3000);
}

TEST(IoScreenMouseE2e, ASignalWhileTheScreenIsUpTurnsTheReportsOff) {
    ExampleFolder folder{"korvu-io-signal-e2e", {"analog.s19", "analog.lst", "analog.def"}};
    SixelTerminal t(folder.dir.string());
    open_io_screen(t);
    if (HasFatalFailure()) return;
    const std::string last = t.end_by(SIGTERM);
    EXPECT_NE(last.find("\x1b[?1002l"), std::string::npos) << "drag reports left on";
    EXPECT_NE(last.find("\x1b[?1006l"), std::string::npos);
}

}  // namespace
}  // namespace korvu::test
