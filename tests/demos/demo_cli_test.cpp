// Both demonstration programs run as a user runs them: unattended to the end with PNG files,
// without any display, and with options they do not know.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "graphics/png.h"
#include "tests/tmux_harness.h"

namespace korvu::test {
namespace {

using namespace graphics;

std::string temp_dir(const std::string& name) {
    const std::string dir =
        std::filesystem::temp_directory_path() / ("korvu_" + name + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    return dir;
}

// Whether `written` shows the same pixels as tests/golden/graphics/<golden>.png.
void expect_same_picture(const std::string& written, const std::string& golden) {
    std::string error;
    const RgbImage got = read_png(written, &error);
    ASSERT_EQ(got.width, kWidth) << error;
    const RgbImage want = read_png(std::string(KORVU_SOURCE_DIR) + "/tests/golden/graphics/" + golden + ".png");
    EXPECT_TRUE(got.pixels == want.pixels) << written << " differs from " << golden;
}

// Without a display and with no terminal that shows sixel graphics.
const std::string kNoDisplay = "env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ";

TEST(DemoCli, AddemoRunsToTheEndWritingItsScreen) {
    const std::string dir = temp_dir("addemo");
    const std::string out = shell_output(kNoDisplay + KORVU_ADDEMO_BIN + " --png " + dir +
                                         " --fast </dev/null 2>&1; echo \"status=$?\"");
    EXPECT_NE(out.find("Welcome to the KORVU A/D - D/A demonstration program."), std::string::npos) << out;
    EXPECT_NE(out.find("Thank you...\nstatus=0"), std::string::npos) << out;
    EXPECT_EQ(out.find("KORVU Error"), std::string::npos) << out;
    expect_same_picture(dir + "/frame-0001.png", "addemo_plot");
    EXPECT_FALSE(std::filesystem::exists(dir + "/frame-0002.png"));
    std::filesystem::remove_all(dir);
}

TEST(DemoCli, IodemoRunsToTheEndWritingItsScreensAndPasses) {
    const std::string dir = temp_dir("iodemo");
    const std::string out = shell_output(kNoDisplay + KORVU_IODEMO_BIN + " --png " + dir +
                                         " --fast </dev/null 2>&1; echo \"status=$?\"");
    EXPECT_NE(out.find("    device=GAUGE,position=(100,300),port=$103e,title=\"Strain\",min=0,max=10;\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Now let's try something a little more ambitious..."), std::string::npos) << out;
    EXPECT_NE(out.find("Thank you...\nstatus=0"), std::string::npos) << out;
    // The sample screen, then the sixteen passes of the animation once.
    expect_same_picture(dir + "/frame-0001.png", "iodemo_sample");
    expect_same_picture(dir + "/frame-0003.png", "iodemo_pass_1");
    expect_same_picture(dir + "/frame-0012.png", "iodemo_pass_10");
    EXPECT_TRUE(std::filesystem::exists(dir + "/frame-0017.png"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/frame-0018.png"));
    std::filesystem::remove_all(dir);
}

struct Failure {
    const char* args;
    const char* output;  // a part of what the program writes
    int status;
};

TEST(DemoCli, FailuresGiveTheirTextAndStatus) {
    for (const std::string program : {"addemo", "iodemo"}) {
        const std::string bin = program == "addemo" ? KORVU_ADDEMO_BIN : KORVU_IODEMO_BIN;
        const Failure cases[] = {
            {"--fast", "KORVU Error <No graphics display found>\nPress [RETURN] to the simulator", 0},
            {"--fast --png /proc/korvu", "\n\nError loading graphics driver", 255},
            // The folder and the system's reason.
            {"--fast --png /proc/korvu", "/proc/korvu: cannot write PNG files there: No such file or directory", 255},
            {"--fast --png /dev/null/x", "/dev/null/x: cannot write PNG files there: Not a directory", 255},
            {"--bogus", ": unknown option --bogus\nUsage: ", 2},
            {"--png", ": --png needs a folder", 2},
            {"--help", "  --fast     no typing or pause delays", 0},
        };
        for (const Failure& c : cases) {
            const std::string out =
                shell_output(kNoDisplay + bin + " " + c.args + " </dev/null 2>&1; echo \"status=$?\"");
            EXPECT_NE(out.find(c.output), std::string::npos) << program << " " << c.args << ":\n" << out;
            EXPECT_NE(out.find("status=" + std::to_string(c.status) + "\n"), std::string::npos)
                << program << " " << c.args << ":\n" << out;
        }
        // Without graphics the closing text still follows, after the one message for each
        // graphics screen, and nothing waits for a screen nobody sees.
        const std::string out = shell_output(kNoDisplay + bin + " --fast </dev/null");
        EXPECT_NE(out.find("Thank you..."), std::string::npos) << out;
        size_t errors = 0;
        for (size_t at = out.find("KORVU Error"); at != std::string::npos; at = out.find("KORVU Error", at + 1)) ++errors;
        EXPECT_EQ(errors, program == "addemo" ? 1u : 2u) << out;
    }
}

// In a window (SDL's dummy driver stands for a display here), the end of standard input is
// the key that ends each screen.
TEST(DemoCli, EndOfInputEndsEveryScreenInAWindow) {
    for (const char* bin : {KORVU_ADDEMO_BIN, KORVU_IODEMO_BIN}) {
        const std::string out =
            shell_output(std::string("SDL_VIDEODRIVER=dummy ") + bin + " --fast </dev/null 2>&1; echo \"status=$?\"");
        EXPECT_EQ(out.find("KORVU Error"), std::string::npos) << bin << ":\n" << out;
        EXPECT_NE(out.find("Thank you...\nstatus=0"), std::string::npos) << bin << ":\n" << out;
    }
}

struct TerminalRun {
    std::string out;      // what the program wrote
    int status = -1;      // its exit status, or the signal that ended it + 128
    bool cooked = false;  // whether the terminal echoes and reads lines again afterwards
};

// Runs `bin` --fast in a terminal that shows sixel graphics: it answers each device
// attributes request, and once an image has followed the answer presses Return (or, with
// `terminate`, sends SIGTERM).
TerminalRun run_in_sixel_terminal(const char* bin, bool terminate = false) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("SDL_VIDEODRIVER");
        execl(bin, bin, "--fast", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    size_t answered_at = std::string::npos;  // where the last unanswered screen began
    size_t looked = 0;
    for (;;) {
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) {
            kill(pid, SIGKILL);  // it waits for what will not come
            break;
        }
        char buf[65536];
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // the program has ended
        out.append(buf, size_t(n));
        for (size_t at; (at = out.find("\x1b[c", looked)) != std::string::npos; looked = at + 3) {
            const std::string_view reply = "\x1b[?62;4;22c";
            (void)!write(master, reply.data(), reply.size());
            answered_at = at;
        }
        if (answered_at != std::string::npos && out.find("\x1bP", answered_at) != std::string::npos) {
            if (terminate) kill(pid, SIGTERM);
            else (void)!write(master, "\r", 1);
            answered_at = std::string::npos;
        }
    }
    TerminalRun run;
    run.out = out;
    int status = -1;
    waitpid(pid, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    struct termios t;
    run.cooked = tcgetattr(master, &t) == 0 && (t.c_lflag & ECHO) && (t.c_lflag & ICANON);
    close(master);
    return run;
}

TEST(DemoCli, ShowsItsScreensAsSixelGraphicsInATerminalThatHasThem) {
    for (const char* bin : {KORVU_ADDEMO_BIN, KORVU_IODEMO_BIN}) {
        const TerminalRun run = run_in_sixel_terminal(bin);
        EXPECT_EQ(run.status, 0) << bin;
        EXPECT_NE(run.out.find("\x1bP"), std::string::npos) << bin;
        EXPECT_EQ(run.out.find("KORVU Error"), std::string::npos) << bin;
        EXPECT_NE(run.out.find("Thank you..."), std::string::npos) << bin;
        EXPECT_TRUE(run.cooked) << bin;
    }
}

TEST(DemoCli, TerminalComesBackWhenASignalEndsTheSixelScreen) {
    const TerminalRun run = run_in_sixel_terminal(KORVU_IODEMO_BIN, true);
    EXPECT_EQ(run.status, 128 + SIGTERM);
    const size_t image = run.out.rfind("\x1bP"), normal_screen = run.out.rfind("\x1b[?1049l");
    ASSERT_NE(image, std::string::npos);
    EXPECT_TRUE(normal_screen != std::string::npos && normal_screen > image);
    EXPECT_TRUE(run.cooked);
}

}  // namespace
}  // namespace korvu::test
