// Both demonstration programs run as a user runs them: unattended to the end with PNG files,
// without any display, and with options they do not know.
#include <gtest/gtest.h>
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

}  // namespace
}  // namespace korvu::test
