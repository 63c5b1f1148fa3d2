// The presenters: PNG files, sixel graphics and the terminal probe, the SDL2 window.
#include <gtest/gtest.h>
#include <pty.h>
#include <sixel.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "graphics/graphics.h"
#include "graphics/png.h"
#include "graphics/sdl_window.h"
#include "graphics/sixel.h"

namespace korvu::graphics::test {
namespace {

// A picture with every colour and a background that is not black.
Graphics sample() {
    Graphics g;
    g.init(nullptr);
    g.set_bk_color(light_blue);
    for (int c = 0; c < 16; ++c) {
        g.set_fill_style(solid_fill, c);
        g.bar(40 * c, 0, 40 * c + 39, 100);
    }
    g.set_color(yellow);
    g.circle(320, 300, 100);
    g.set_fill_style(xhatch_fill, red);
    g.fill_ellipse(320, 300, 60, 40);
    return g;
}

std::string temp_dir() {
    const auto dir = std::filesystem::temp_directory_path() / ("korvu_gfx_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    return dir.string();
}

TEST(Png, WrittenFileReadsBackAsTheScreen) {
    const Graphics g = sample();
    const std::string dir = temp_dir();
    ASSERT_EQ(write_png(g.frame(), dir + "/s.png"), "");
    const RgbImage back = read_png(dir + "/s.png");
    EXPECT_EQ(back.width, kWidth);
    EXPECT_EQ(back.height, kHeight);
    EXPECT_TRUE(back.pixels == rgb_of(g.frame()).pixels);
    EXPECT_EQ(back.pixels[size_t(200) * kWidth + 5], 0x5555FFu);  // colour 0 shows the background

    PngPresenter frames(dir);
    frames.present(g.frame());
    frames.present(g.frame());
    EXPECT_EQ(frames.frames(), 2);
    EXPECT_TRUE(std::filesystem::exists(dir + "/frame-0002.png"));
    std::filesystem::remove_all(dir);
}

TEST(Png, FailuresAreReported) {
    const Graphics g = sample();
    EXPECT_NE(write_png(g.frame(), "/nonexistent-dir/x.png"), "");
    std::string error;
    EXPECT_EQ(read_png("/nonexistent-dir/x.png", &error).width, 0);
    EXPECT_NE(error, "");
    PngPresenter frames("/nonexistent-dir");
    frames.present(g.frame());
    EXPECT_NE(frames.error(), "");
}

TEST(Sixel, DecodesBackToTheSamePixels) {
    const Graphics g = sample();
    std::string sixel = encode_sixel(g.frame());
    ASSERT_FALSE(sixel.empty());
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int w = 0, h = 0, ncolors = 0;
    ASSERT_TRUE(SIXEL_SUCCEEDED(sixel_decode_raw(reinterpret_cast<unsigned char*>(sixel.data()), int(sixel.size()),
                                                 &pixels, &w, &h, &palette, &ncolors, nullptr)));
    ASSERT_EQ(w, kWidth);
    ASSERT_EQ(h, kHeight);
    // Every pixel keeps its index; the colours come back as close as sixel's percentages
    // carry them (1 in 100).
    int differing = 0;
    for (size_t i = 0; i < g.frame().pixels.size(); ++i) differing += pixels[i] != g.frame().pixels[i];
    EXPECT_EQ(differing, 0);
    ASSERT_GE(ncolors, 16);
    const auto want = g.frame().palette();
    for (size_t c = 0; c < 16; ++c)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(palette[3 * c + size_t(k)], (want[c] >> (16 - 8 * k)) & 0xFF, 3) << "colour " << c;
    free(pixels);
    free(palette);
}

TEST(Sixel, DeviceAttributesReply) {
    const struct {
        const char* reply;
        bool sixel;
    } rows[] = {
        {"\x1b[?62;4;6;22c", true},   // a VT340-like terminal
        {"\x1b[?65;1;4c", true},      // 4 last
        {"\x1b[?4c", true},
        {"\x1b[?1;2c", false},        // a VT100 with advanced video
        {"\x1b[?62;14;22c", false},   // 14 is not 4
        {"\x1b[?62;44c", false},
        {"\x1b[?62;4", false},        // cut short
        {"\x1b[62;4c", false},        // not a primary attributes reply
        {"", false},
        {"junk\x1b[?64;4c", true},    // after other input
    };
    for (const auto& r : rows) EXPECT_EQ(da1_reports_sixel(r.reply), r.sixel) << testing::PrintToString(r.reply);
}

// The probe on a pseudo-terminal whose other end answers as a terminal would.
bool probe_with_reply(const std::string& reply) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    std::thread terminal([&] {
        std::string asked;
        char buf[16];
        while (asked.find("\x1b[c") == std::string::npos) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return;
            asked.append(buf, size_t(n));
        }
        (void)!write(master, reply.data(), reply.size());
    });
    const bool shows = terminal_shows_sixel(slave, slave, 10000);
    terminal.join();
    close(slave);
    close(master);
    return shows;
}

TEST(Sixel, ProbeAsksTheTerminal) {
    EXPECT_TRUE(probe_with_reply("\x1b[?62;4;22c"));
    EXPECT_FALSE(probe_with_reply("\x1b[?1;2c"));
}

TEST(Sixel, ProbeOnSomethingThatIsNoTerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    EXPECT_FALSE(terminal_shows_sixel(fds[0], fds[1], 10000));
    close(fds[0]);
    close(fds[1]);
}

TEST(SdlWindow, ShowsTheFrameWithoutADisplay) {
    // The dummy driver: a window without a display, and nothing loaded beside SDL itself.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    auto window = SdlWindow::open("KORVU test", &error);
    ASSERT_TRUE(window) << error;
    const Graphics g = sample();
    window->present(g.frame());
    EXPECT_TRUE(window->read_back() == rgb_of(g.frame()).pixels);
    EXPECT_FALSE(window->key_waiting(0));
    unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
}  // namespace korvu::graphics::test
