// korvu's logo in a terminal that says it shows sixel graphics: the picture, then the text
// screen; with -g the text logo. The terminal is a pseudo-terminal answering as one would.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace korvu::test {
namespace {

// Runs korvu with `arg` (or none) on a terminal of 80 x 25 cells of 8 x 16 pixels that
// answers the device attributes request with sixel graphics, until `done` holds for what
// korvu wrote (at most about 30 seconds). Returns what it wrote.
std::string run_on_sixel_terminal(const char* arg, const std::function<bool(const std::string&)>& done) {
    struct winsize ws{25, 80, 640, 400};
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) return {};
    if (pid == 0) {
        setenv("TERM", "xterm-256color", 1);
        if (chdir(KORVU_BINARY_DIR) != 0) _exit(127);
        execl(KORVU_BIN, KORVU_BIN, arg, static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    size_t answered = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done(out) && std::chrono::steady_clock::now() < until) {
        struct pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 200) <= 0) continue;
        char buf[65536];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;
        out.append(buf, size_t(n));
        for (size_t at; (at = out.find("\x1b[c", answered)) != std::string::npos;) {
            (void)!write(master, "\x1b[?62;4;22c", 11);
            answered = at + 3;
        }
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    return out;
}

TEST(GraphicLogoE2e, SixelTerminalShowsThePictureThenTheTextScreen) {
    const std::string out = run_on_sixel_terminal(nullptr, [](const std::string& o) {
        const size_t left = o.find("\x1b[?1049l", o.find("\x1bPq"));
        return left != std::string::npos && o.find("KORVU", left) != std::string::npos;
    });
    const size_t picture = out.find("\x1bPq");
    ASSERT_NE(picture, std::string::npos) << "no sixel image";
    EXPECT_NE(out.find("\x1b[c"), std::string::npos);
    // After the picture the text screen is drawn again, without the text logo.
    const size_t left = out.find("\x1b[?1049l", picture);
    ASSERT_NE(left, std::string::npos);
    EXPECT_NE(out.find("KORVU", left), std::string::npos);
    EXPECT_EQ(out.find("Press a key to start KORVU"), std::string::npos);
}

TEST(GraphicLogoE2e, MinusGShowsTheTextLogoWithoutAsking) {
    const std::string out = run_on_sixel_terminal("-g", [](const std::string& o) {
        return o.find("Press a key to start KORVU") != std::string::npos;
    });
    EXPECT_NE(out.find("Press a key to start KORVU"), std::string::npos);
    EXPECT_EQ(out.find("\x1b[c"), std::string::npos);
    EXPECT_EQ(out.find("\x1bPq"), std::string::npos);
}

// Without a logo to show (-l) the terminal is still asked, for the graphics entries of the
// External Events menu, and no picture is shown.
TEST(GraphicLogoE2e, NoLogoAsksButShowsNoPicture) {
    const std::string out = run_on_sixel_terminal("-l", [](const std::string& o) {
        return o.find("KORVU Main Menu") != std::string::npos;
    });
    EXPECT_NE(out.find("KORVU Main Menu"), std::string::npos);
    EXPECT_NE(out.find("\x1b[c"), std::string::npos);
    EXPECT_EQ(out.find("\x1bPq"), std::string::npos);
}

}  // namespace
}  // namespace korvu::test
