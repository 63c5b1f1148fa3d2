// The I/O screen in an SDL window under a virtual X display (Xvfb): korvu in tmux on the analog
// example, its live I/O screen opened, a click on the slider made by xdotool as a user's mouse
// would, the knob seen under it in a screenshot of the window, and the pin it moved read in the
// pins dialog once the window has gone. Skipped where Xvfb, xdotool or xwd is not installed
// (tools/deps.sh installs them).
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "../tmux_harness.h"

namespace korvu::test {
namespace {

// An X server of its own, for the life of the object, on a display numbered from the test's
// process: one another server holds makes this one end, and the next number is tried. A
// display counts as this server's only while the server still runs once it takes a client.
class VirtualDisplay {
public:
    VirtualDisplay() {
        for (int attempt = 0; attempt < 20 && name_.empty(); ++attempt) {
            const int n = 100 + int((unsigned(getpid()) * 7u + unsigned(attempt) * 13u) % 800u);
            pid_ = fork();
            if (pid_ == 0) {
                const int null = open("/dev/null", O_WRONLY);
                dup2(null, 1), dup2(null, 2);
                const std::string display = ":" + std::to_string(n);
                execlp("Xvfb", "Xvfb", display.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                       static_cast<char*>(nullptr));
                _exit(127);
            }
            if (pid_ < 0) return;
            const std::string name = ":" + std::to_string(n);
            for (int i = 0; i < 500 && pid_ > 0; ++i) {
                if (waitpid(pid_, nullptr, WNOHANG) != 0) {
                    pid_ = -1;  // ended: the display is another's
                    break;
                }
                if (shell_output("DISPLAY=" + name + " xdotool getmouselocation 2>&1").find("x:") != std::string::npos &&
                    waitpid(pid_, nullptr, WNOHANG) == 0) {
                    name_ = name;
                    break;
                }
                usleep(20000);
            }
            if (name_.empty()) stop();
        }
    }
    ~VirtualDisplay() { stop(); }
    const std::string& name() const { return name_; }  // empty: none started

private:
    void stop() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        pid_ = -1;
    }
    pid_t pid_ = -1;
    std::string name_;
};

// The colour (0xRRGGBB) of pixel (x, y) of a screenshot of X window `id`, taken by xwd (its
// picture: a header of big-endian words, a colour map, then rows of 32-bit pixels); -1 when
// there is none.
long pixel_of_window(const std::string& display, const std::string& id, int x, int y) {
    const std::string shot = shell_output("DISPLAY=" + display + " timeout 30 xwd -silent -id " + id);
    const auto word = [&](size_t i) {
        const auto* p = reinterpret_cast<const unsigned char*>(shot.data()) + 4 * i;
        return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
    };
    if (shot.size() < 100 || word(11) != 32) return -1;  // 32 bits a pixel
    const size_t start = word(0) + size_t(word(19)) * 12, at = start + size_t(y) * word(12) + size_t(x) * 4;
    if (at + 4 > shot.size()) return -1;
    const bool msb = word(7) == 1;  // the byte order of a pixel
    const auto* p = reinterpret_cast<const unsigned char*>(shot.data()) + at;
    const uint32_t v = msb ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                           : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    return long(v & 0xFFFFFF);
}

bool have(const char* program) { return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0; }

TEST(IoScreenWindowE2e, AClickInTheWindowMovesTheSlidersPin) {
    if (!have("tmux") || !have("Xvfb") || !have("xdotool") || !have("xwd"))
        GTEST_SKIP() << "tmux, Xvfb, xdotool or xwd is not installed";
    VirtualDisplay display;
    ASSERT_FALSE(display.name().empty()) << "no Xvfb took a client";
    TmuxPane tmux{"korvu_io_window_e2e"};
    ExampleFolder folder{"korvu-io-window-e2e", {"analog.s19", "analog.lst", "analog.def"}};
    tmux.start("cd " + folder.dir.string() + " && env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=" +
               display.name() + " " + KORVU_BIN + " -l -s analog" + TmuxPane::then_report());
    ASSERT_TRUE(tmux.wait_for("Enter starting address, or press [RETURN] for $FFFE >")) << tmux.pane();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
    tmux.keys("C-x");
    ASSERT_TRUE(tmux.wait_for("External Events Menu")) << tmux.pane();
    tmux.keys("4");
    ASSERT_TRUE(tmux.wait_for("Definition file >")) << tmux.pane();
    tmux.keys("a n a l o g . d e f Enter");
    const std::string x = "DISPLAY=" + display.name() + " timeout 30 xdotool ";
    const std::string window = shell_output(x + "search --sync --onlyvisible --class korvu 2>&1 | head -1");
    ASSERT_TRUE(!window.empty() && std::isdigit(uint8_t(window[0]))) << "no window on " << display.name() << ": " << window;
    const std::string id = window.substr(0, window.find('\n'));
    // The slider's track runs from x 420 to 520 at y 250: a click at 475 is 2.75 V, and its
    // knob (light cyan) is then drawn there.
    constexpr long kKnob = 0x55FFFF;
    EXPECT_NE(pixel_of_window(display.name(), id, 475, 250), kKnob);
    shell_output(x + "mousemove --window " + id + " 475 250 click 1");
    bool moved = false;
    for (int i = 0; i < 300 && !moved; ++i) {  // the window shows it at its next frame
        moved = pixel_of_window(display.name(), id, 475, 250) == kKnob;
        if (!moved) usleep(20000);
    }
    EXPECT_TRUE(moved) << "the knob is not under the click in the window";
    shell_output(x + "key --window " + id + " Return");
    ASSERT_TRUE(tmux.wait_for("External Events Menu")) << tmux.pane();
    tmux.keys("5");
    EXPECT_TRUE(tmux.wait_for("2.750 V")) << tmux.pane();
    tmux.keys("Escape");
    EXPECT_TRUE(tmux.wait_gone("2.750 V")) << tmux.pane();
}

}  // namespace
}  // namespace korvu::test
