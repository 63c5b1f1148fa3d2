// The graphic logo of korvu: its picture, its closing rectangles, its font failure, and the
// --logo-png option.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/graphic_logo.h"
#include "graphics/png.h"
#include "tests/graphics/png_golden.h"

namespace korvu::test {
namespace {

using namespace graphics;

// Runs the logo in memory and through the korvu program itself. The pause callback only adds up or
// ignores the times, so the tests need not wait for them. With false as the last argument the logo
// picture is left on the screen; without it the closing rectangles run and end in plain blue.
// Recorder counts the frames shown on the way.
struct Recorder : Presenter {
    int frames = 0;
    void present(const FrameBuffer&) override { ++frames; }
};

TEST(GraphicLogo, PictureOnceTheCreditIsTyped) {
    Graphics g;
    // Registered before init, which keeps registered fonts.
    g.register_font(triplex_font);
    g.init(nullptr);
    int paused = 0;
    ASSERT_TRUE(graphic_logo(g, [&](int ms) { paused += ms; }, false));
    EXPECT_GT(paused, 0);
    graphics::test::expect_png_golden("logo", g.frame());
}

TEST(GraphicLogo, ClosingRectanglesMeetAndCoverTheScreen) {
    Graphics g;
    g.register_font(triplex_font);
    auto recorder = std::make_unique<Recorder>();
    // The pointer is taken before g gets ownership of the recorder, and is good for as long as g
    // keeps it.
    Recorder* shown = recorder.get();
    g.init(std::move(recorder));
    ASSERT_TRUE(graphic_logo(g, [](int) {}));
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) ASSERT_EQ(g.get_pixel(x, y), blue) << x << "," << y;
    // Shown as it grew, and the finished picture last.
    EXPECT_GT(shown->frames, 10);
}

TEST(GraphicLogo, FailsWhenTheStrokedFontCannotBeSet) {
    Graphics g;
    g.init(nullptr);  // the triplex font not registered
    EXPECT_FALSE(graphic_logo(g, [](int) {}));
}

TEST(GraphicLogo, CommandLineWritesThePicture) {
    const std::string dir = std::filesystem::temp_directory_path() / ("korvu_logo_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string png = dir + "/logo.png";
    ASSERT_EQ(std::system((std::string(KORVU_BIN) + " --logo-png " + png + " </dev/null").c_str()), 0);
    const RgbImage written = read_png(png);
    const RgbImage golden = read_png(std::string(KORVU_SOURCE_DIR) + "/tests/golden/graphics/logo.png");
    EXPECT_EQ(written.width, kWidth);
    EXPECT_TRUE(written.pixels == golden.pixels);
    // The README's picture is the same one.
    EXPECT_TRUE(read_png(std::string(KORVU_SOURCE_DIR) + "/docs/logo.png").pixels == golden.pixels);

    // system() returns a wait status, so WEXITSTATUS takes the exit code out: 2 for a missing file
    // name, 1 for a path that cannot be written.
    EXPECT_EQ(WEXITSTATUS(std::system((std::string(KORVU_BIN) + " --logo-png 2>/dev/null").c_str())), 2);
    EXPECT_EQ(WEXITSTATUS(std::system((std::string(KORVU_BIN) + " --logo-png " + dir + "/no/such/dir.png 2>/dev/null").c_str())), 1);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvu::test
