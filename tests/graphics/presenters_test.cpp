// The presenters: PNG files, sixel graphics and the terminal probe, the SDL2 window.
#include <gtest/gtest.h>
#include <pty.h>
#include <SDL.h>
#include <sixel.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "graphics/graphics.h"
#include "graphics/open_presenter.h"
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
    // Sixteen bars 40 pixels wide fill the 640 columns down to row 100; the first, in colour 0,
    // shows the light blue background.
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
    // The process id keeps runs side by side apart. Calls within one process share the directory,
    // and the caller removes it.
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
    // Row 200 is below the bars, and x = 5 is left of the circle, which starts at 220, so nothing
    // was drawn here.
    EXPECT_EQ(back.pixels[size_t(200) * kWidth + 5], 0x5555FFu);  // colour 0 shows the background

    PngPresenter frames(dir);
    frames.present(g.frame());
    frames.present(g.frame());
    EXPECT_EQ(frames.frames(), 2);
    EXPECT_TRUE(std::filesystem::exists(dir + "/frame-0002.png"));
    // Given the count so far, 2, a second presenter goes on with frame 3 and leaves the earlier
    // files alone.
    PngPresenter again(dir, frames.frames());
    again.present(g.frame());
    EXPECT_EQ(again.frames(), 3);
    EXPECT_TRUE(std::filesystem::exists(dir + "/frame-0003.png"));
    std::filesystem::remove_all(dir);
}

// As every output: through a link (the link kept), over an old file whole, and a device that
// fails the write reported and left where it is.
TEST(Png, WrittenAsEveryOtherOutput) {
    const Graphics g = sample();
    const std::string dir = temp_dir();
    std::ofstream(dir + "/old.png") << "old";
    std::filesystem::create_symlink(dir + "/old.png", dir + "/link.png");
    ASSERT_EQ(write_png(g.frame(), dir + "/link.png"), "");
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/link.png"));
    EXPECT_TRUE(read_png(dir + "/old.png").pixels == rgb_of(g.frame()).pixels);
    std::filesystem::create_symlink("/dev/full", dir + "/full.png");
    EXPECT_EQ(write_png(g.frame(), dir + "/full.png"), dir + "/full.png: No space left on device");
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/full.png"));
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    std::filesystem::remove_all(dir);
}

TEST(Png, FailuresAreReported) {
    const Graphics g = sample();
    // write_png returns the error text, which is empty on success.
    EXPECT_NE(write_png(g.frame(), "/nonexistent-dir/x.png"), "");
    std::string error;
    // A failed read gives a picture of width 0, which expect_png_golden relies on.
    EXPECT_EQ(read_png("/nonexistent-dir/x.png", &error).width, 0);
    EXPECT_NE(error, "");
    PngPresenter frames("/nonexistent-dir");
    // present() returns nothing, so the failure is kept for error().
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
    // Decodes to one palette index per pixel and a palette of three bytes per colour; both buffers
    // are the caller's to free.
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
    // Palette entries are 0xRRGGBB: shifts of 16, 8 and 0 pick red, green and blue. One percent of
    // 255 is 2.55, hence the tolerance of 3.
    const auto want = g.frame().palette();
    for (size_t c = 0; c < 16; ++c)
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(palette[3 * c + size_t(k)], (want[c] >> (16 - 8 * k)) & 0xFF, 3) << "colour " << c;
    free(pixels);
    free(palette);
}

TEST(Sixel, FittingShrinksKeepingShapeAndThinLines) {
    Graphics g;
    g.init(nullptr);
    g.set_color(yellow);
    // One pixel wide, each the second of two rows (columns) that shrink into one.
    g.line(0, 3, 639, 3);
    g.line(3, 0, 3, 479);
    int w = 0, h = 0;
    // Both limits exceed the frame, and it is not enlarged to meet them, so the pixels come back
    // unchanged.
    const std::vector<uint8_t> same = fit_frame(g.frame(), 2000, 2000, w, h);
    EXPECT_EQ(w, kWidth);
    EXPECT_EQ(h, kHeight);
    EXPECT_TRUE(same == g.frame().pixels);
    // 480 / 640 = 3/4 is a tighter limit than 1000 / 480, so both sides shrink by 3/4, to 480 by
    // 360.
    const std::vector<uint8_t> small = fit_frame(g.frame(), 480, 1000, w, h);  // 3/4
    ASSERT_EQ(w, 480);
    ASSERT_EQ(h, 360);
    int row = 0, column = 0;
    for (int x = 0; x < w; ++x) row += small[size_t(2 * w + x)] == yellow;
    for (int y = 0; y < h; ++y) column += small[size_t(y * w + 2)] == yellow;
    EXPECT_EQ(row, w);
    EXPECT_EQ(column, h);
    // 240 / 480 = 1/2 is tighter than 1000 / 640, so the width follows to 320.
    fit_frame(g.frame(), 1000, 240, w, h);  // the height decides
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);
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
    // PrintToString shows the escape character in a readable form if a row fails.
    for (const auto& r : rows) EXPECT_EQ(da1_reports_sixel(r.reply), r.sixel) << testing::PrintToString(r.reply);
}

// The probe on a pseudo-terminal whose other end answers as a terminal would.
bool probe_with_reply(const std::string& reply) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return false;
    // The probe waits for its reply on this thread, so the other end has to answer from a second
    // one.
    std::thread terminal([&] {
        std::string asked;
        char buf[16];
        // The request may arrive in pieces, so they are collected until it is whole.
        while (asked.find("\x1b[c") == std::string::npos) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return;
            asked.append(buf, size_t(n));
        }
        (void)!write(master, reply.data(), reply.size());
    });
    const bool shows = terminal_shows_sixel(slave, slave, 10000);
    // Joined before the descriptors are closed, as the thread still uses master and the caller's
    // reply.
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
    // Neither end of a pipe is a terminal, so the answer is no, though nothing ever replies.
    EXPECT_FALSE(terminal_shows_sixel(fds[0], fds[1], 10000));
    close(fds[0]);
    close(fds[1]);
}

// The terminal's side of a pseudo-terminal: what a presenter writes, kept in `out` until it
// leaves the alternate screen.
std::thread terminal_output(int master, std::string& out) {
    return std::thread([master, &out] {
        char buf[65536];
        while (out.find("\x1b[?1049l") == std::string::npos) {
            const ssize_t n = read(master, buf, sizeof buf);
            if (n <= 0) return;
            out.append(buf, size_t(n));
        }
    });
}

// The presenter on a pseudo-terminal: the picture arrives as sixel graphics on the alternate
// screen, keys typed come back one by one, and the terminal's modes are put back.
TEST(Sixel, PresenterDrawsAndReadsKeysOnATerminal) {
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    struct termios before;
    ASSERT_EQ(tcgetattr(slave, &before), 0);
    const Graphics g = sample();
    std::string out;
    std::thread terminal = terminal_output(master, out);
    {
        SixelPresenter presenter(slave, slave);
        struct termios raw;
        ASSERT_EQ(tcgetattr(slave, &raw), 0);
        EXPECT_FALSE(raw.c_lflag & ECHO);
        presenter.present(g.frame());
        EXPECT_FALSE(presenter.key_waiting(0));
        ASSERT_EQ(write(master, "x\r", 2), 2);
        EXPECT_TRUE(presenter.key_waiting(10000));
        EXPECT_EQ(presenter.read_key(), 'x');
        EXPECT_EQ(presenter.read_key(), 13);
    }
    terminal.join();
    struct termios after;
    ASSERT_EQ(tcgetattr(slave, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    close(slave);
    close(master);

    EXPECT_EQ(out.find("\x1b[?1049h"), 0u);  // the alternate screen first
    const size_t start = out.find("\x1bP"), end = out.find("\x1b\\", start);
    ASSERT_NE(start, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    std::string sixel = out.substr(start, end + 2 - start);
    unsigned char* pixels = nullptr;
    unsigned char* palette = nullptr;
    int w = 0, h = 0, ncolors = 0;
    ASSERT_TRUE(SIXEL_SUCCEEDED(sixel_decode_raw(reinterpret_cast<unsigned char*>(sixel.data()), int(sixel.size()),
                                                 &pixels, &w, &h, &palette, &ncolors, nullptr)));
    ASSERT_EQ(w * h, kWidth * kHeight);
    EXPECT_TRUE(std::equal(g.frame().pixels.begin(), g.frame().pixels.end(), pixels));
    free(pixels);
    free(palette);
}

TEST(Sixel, TerminalCellsMapToTheFramesPixels) {
    struct Case {
        int col, row, cell_w, cell_h, image_w, image_h;
        Point frame;
    };
    const Case cases[] = {
        {0, 0, 8, 16, 640, 480, {4, 8}},        // the middle of the top left cell
        {79, 29, 8, 16, 640, 480, {636, 472}},  // the last cell of the picture
        {32, 12, 5, 10, 320, 240, {324, 250}},  // a picture shrunk to half
        {100, 0, 8, 16, 640, 480, {804, 8}},    // right of the picture: off the frame
        {3, 3, 10, 20, 0, 0, {22400, 33600}},   // no picture yet: no division by 0
    };
    for (const Case& c : cases) {
        const Point p = frame_point_of_cell(c.col, c.row, c.cell_w, c.cell_h, c.image_w, c.image_h);
        EXPECT_EQ(p.x, c.frame.x) << c.col << "," << c.row;
        EXPECT_EQ(p.y, c.frame.y) << c.col << "," << c.row;
    }
}

// The mouse on a terminal: reports asked for only when the pointer is, decoded from xterm's SGR
// form into the frame's pixels (the terminal's cells of 10 x 20 pixels here), between the keys
// in the order they came; other sequences dropped, a lone Esc kept, and reports off at the end.
TEST(Sixel, PresenterReadsTheMouseOnATerminal) {
    int master = -1, slave = -1;
    struct winsize ws{};
    ws.ws_col = 100, ws.ws_row = 40, ws.ws_xpixel = 1000, ws.ws_ypixel = 800;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
    std::string out;
    std::thread terminal = terminal_output(master, out);
    const auto type = [&](std::string_view bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    };
    {
        SixelPresenter presenter(slave, slave);
        presenter.present(sample().frame());
        type("\x1b[<0;5;5Ma");  // before the pointer is asked for: the report is dropped
        EXPECT_TRUE(presenter.key_waiting(10000));
        EXPECT_EQ(presenter.read_key(), 'a');
        EXPECT_TRUE(presenter.enable_pointer());
        // Column 21, row 11 (1-based): the middle of cell (20, 10) is pixel (205, 210).
        type("\x1b[<0;21;11Mb\x1b[<32;31;11M\x1b[<0;31;12m\x1b[A\x1b[<2;5;5M\x1b[<64;5;5Mc");
        struct Want {
            int key;
            PointerEvent e;
        };
        const Want wants[] = {
            {kPointerInput, {PointerEvent::press, 205, 210}},
            {'b', {}},
            {kPointerInput, {PointerEvent::drag, 305, 210}},
            {kPointerInput, {PointerEvent::release, 305, 230}},
            {'c', {}},  // the arrow key, the right button and the wheel are none of the screen's
        };
        for (const Want& w : wants) {
            ASSERT_TRUE(presenter.key_waiting(10000));
            ASSERT_EQ(presenter.read_key(), w.key);
            PointerEvent e;
            if (w.key == kPointerInput) {
                ASSERT_TRUE(presenter.read_pointer(e));
                EXPECT_EQ(e, w.e);
            }
        }
        type("\x1b");
        EXPECT_EQ(presenter.read_key(), 27);
        EXPECT_FALSE(presenter.key_waiting(0));
        PointerEvent none;
        EXPECT_FALSE(presenter.read_pointer(none));
    }
    terminal.join();
    close(slave);
    close(master);
    const size_t on = out.find("\x1b[?1002h\x1b[?1006h"), off = out.find("\x1b[?1006l\x1b[?1002l");
    ASSERT_NE(on, std::string::npos);
    EXPECT_GT(off, on);
    EXPECT_LT(off, out.find("\x1b[?1049l"));
}

// SDL's own events put in its queue: the left button's press, drags (the last of a run only)
// and release in the window's pixels, in their order among the keys; nothing of the mouse
// before the pointer is asked for.
TEST(SdlWindow, ReportsTheLeftButtonOnceAsked) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string error;
    auto window = SdlWindow::open("KORVU test", &error);
    ASSERT_TRUE(window) << error;
    const auto push_button = [](Uint32 type, Uint8 button, int x, int y) {
        SDL_Event e{};
        e.type = type;
        e.button.button = button;
        e.button.x = x, e.button.y = y;
        SDL_PushEvent(&e);
    };
    const auto push_motion = [](int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.x = x, e.motion.y = y;
        SDL_PushEvent(&e);
    };
    const auto push_text = [](const char* text) {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        SDL_PushEvent(&e);
    };
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 10);
    push_text("a");
    ASSERT_TRUE(window->key_waiting(0));
    EXPECT_EQ(window->read_key(), 'a');
    ASSERT_TRUE(window->enable_pointer());
    push_motion(50, 50);  // no button down: no drag
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 200);
    push_motion(110, 200);
    push_motion(120, 210);
    push_text("b");
    push_button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 5, 5);
    push_button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 130, 210);
    push_motion(140, 210);  // up again: no drag
    struct Want {
        int key;
        PointerEvent e;
    };
    const Want wants[] = {
        {kPointerInput, {PointerEvent::press, 100, 200}},
        {kPointerInput, {PointerEvent::drag, 120, 210}},
        {'b', {}},
        {kPointerInput, {PointerEvent::release, 130, 210}},
    };
    for (const Want& w : wants) {
        ASSERT_TRUE(window->key_waiting(0));
        ASSERT_EQ(window->read_key(), w.key);
        PointerEvent e;
        if (w.key == kPointerInput) {
            ASSERT_TRUE(window->read_pointer(e));
            EXPECT_EQ(e, w.e);
        }
    }
    EXPECT_FALSE(window->key_waiting(0));
    PointerEvent none;
    EXPECT_FALSE(window->read_pointer(none));
    window.reset();
    unsetenv("SDL_VIDEODRIVER");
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
    // Taken back so that later tests do not get the dummy driver.
    unsetenv("SDL_VIDEODRIVER");
}

TEST(SdlWindow, NoWindowWhereThereIsNoDisplay) {
    // SDL itself would make an off-screen window here.
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    std::string error;
    // A null window comes with its reason in error.
    EXPECT_EQ(SdlWindow::open("KORVU test", &error), nullptr);
    EXPECT_NE(error, "");
}

// A window where there is a display; else sixel graphics; else nothing, reported.
TEST(OpenPresenter, WindowThenSixelThenNotDetected) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    PresenterChoice choice;
    choice.in_fd = fds[0];
    choice.out_fd = fds[1];
    int result = gr_ok;
    // The dummy driver lets a window open without a display, so the first choice succeeds.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    auto window = open_presenter(choice, result);
    EXPECT_EQ(result, gr_ok);
    EXPECT_NE(dynamic_cast<SdlWindow*>(window.get()), nullptr);
    window.reset();
    unsetenv("SDL_VIDEODRIVER");
    choice.window = false;  // and the pipe is no terminal
    // With the window ruled out no presenter is left; result, gr_ok until now, must change to the
    // failure.
    EXPECT_EQ(open_presenter(choice, result), nullptr);
    EXPECT_EQ(result, gr_not_detected);
    close(fds[0]);
    close(fds[1]);
}

}  // namespace
}  // namespace korvu::graphics::test
