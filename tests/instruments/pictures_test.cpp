// The analog channel plot and a user I/O screen drawn from examples/analog.s19 run against
// examples/analog.stim, against their golden pictures; the I/O screen's input devices.
#include <gtest/gtest.h>
#include <unistd.h>
#include <functional>
#include <filesystem>

#include <fstream>
#include <sstream>

#include "cpu/machine.h"
#include "graphics/graphics.h"
#include "instruments/analog_plot.h"
#include "instruments/io_screen.h"
#include "loader/srecord.h"
#include "tests/example_text.h"
#include "tests/graphics/png_golden.h"
#include "tests/recording_host.h"

namespace korvu::instruments {
namespace {

using test::example;

// examples/analog.s19 from its reset vector, the stimulus playing, up to `cycles`.
class AnalogExample : public ::testing::Test {
protected:
    AnalogExample() {
        m.mm(0, 0, 2);
        m.pwr_reset();
        m.pc = 0xFFFE;
        EXPECT_TRUE(load_srecord_file(m, std::string(KORVU_SOURCE_DIR) + "/examples/analog.s19", true));
        std::vector<PinChange> changes;
        std::string error;
        EXPECT_TRUE(parse_stimulus(example("analog.stim"), changes, error)) << error;
        m.load_stimulus(std::move(changes), "analog.stim");
    }
    void run_to(int64_t cycles) {
        while (m.cycles < cycles) m.step();
    }
    std::vector<IoDevice> definition(const std::string& name) {
        std::vector<IoDevice> d;
        std::string error;
        EXPECT_TRUE(parse_io_definition(example(name), d, error)) << error;
        return d;
    }
    test::RecordingHost host;
    Machine m{host};
};

TEST(PlotTime, HoldsTheRunInAFewStepsOfTime) {
    struct Case {
        int64_t cycles;
        float mhz;
        double span_cycles;
        const char* unit;
        std::array<const char*, 5> labels;
    };
    const Case cases[] = {
        {0, 2.0f, 60, "\xE6s", {"6", "12", "18", "24", "30"}},  // 50 cycles at the least: 25 µs
        {60, 2.0f, 60, "\xE6s", {"6", "12", "18", "24", "30"}},
        {61, 2.0f, 80, "\xE6s", {"8", "16", "24", "32", "40"}},
        {1999, 2.0f, 2000, "ms", {"0.2", "0.4", "0.6", "0.8", "1"}},  // 1000 µs is 1 ms
        {2001, 2.0f, 3000, "ms", {"0.3", "0.6", "0.9", "1.2", "1.5"}},
        {110000, 2.0f, 120000, "ms", {"12", "24", "36", "48", "60"}},
        {2000000, 8.0f, 2400000, "ms", {"60", "120", "180", "240", "300"}},  // the session's clock
        {1200000000, 2.0f, 1200000000, "s", {"120", "240", "360", "480", "600"}},
        {int64_t(1) << 40, 2.0f, 1.2e12, "s", {"120000", "240000", "360000", "480000", "600000"}},
        {110000, 0.0f, 120000, "ms", {"12", "24", "36", "48", "60"}},  // no clock: 2 MHz
    };
    for (const Case& c : cases) {
        const PlotTime t = plot_time(c.cycles, c.mhz);
        EXPECT_DOUBLE_EQ(t.span_cycles, c.span_cycles) << c.cycles;
        EXPECT_STREQ(t.unit, c.unit) << c.cycles;
        for (int n = 0; n < 5; ++n) EXPECT_EQ(t.labels[size_t(n)], c.labels[size_t(n)]) << c.cycles << " " << n;
        EXPECT_GE(t.span_cycles, double(c.cycles)) << c.cycles;
    }
}

TEST_F(AnalogExample, ThePlotShowsEachChannelUpToNow) {
    run_to(110000);
    graphics::Graphics g;
    g.init(nullptr);
    draw_analog_plot(g, m, plot_group(m));
    graphics::test::expect_png_golden("analog_plot", g.frame());
    EXPECT_EQ(plot_group(m), 0);
    m.set_pin(PinId{PinId::analog, Port::E, 0}, 1.0);  // PE0-PE3 keep the first group
    m.set_pin(PinId{PinId::analog, Port::E, 5}, 1.0);
    EXPECT_EQ(plot_group(m), 0);
}

TEST_F(AnalogExample, TheProgramSeesItsPins) {
    run_to(52000);  // PE0 at 5 V from cycle 50000 to 52500
    EXPECT_EQ(m.peek(0x0010), 0xFF);
    EXPECT_EQ(m.peek(0x0012), adc_code(2.4, 0, 5));  // PE2 since its step at 42000
    EXPECT_EQ(m.port_levels(Port::A) & 0x40, 0x40);   // PA6 lit above 2.5 V
    EXPECT_EQ(m.peek(0x03ED), 20);                    // rising edges of PA1 at 2600, 5100, ...
    EXPECT_EQ(m.peek(uint16_t(m.reg_base + reg::PACNT)), 20);  // falling edges of PA7
    run_to(110000);
    EXPECT_EQ(m.port_levels(Port::A) & 0x40, 0);
    EXPECT_EQ(m.peek(0x03ED), 40);
}

TEST_F(AnalogExample, TheIoScreenShowsItsDevicesAndTheInputsDrivePins) {
    run_to(60000);
    IoScreen screen(definition("analog.def"));
    ASSERT_EQ(screen.selected(), 5);  // the switch, the first input device
    m.set_pin(PinId{PinId::bit, Port::C, 0}, 0);
    screen.toggle(m);
    EXPECT_EQ(m.pin_value(PinId{PinId::bit, Port::C, 0}), 1);
    screen.nudge(m, +1);  // not a slider: nothing
    EXPECT_EQ(m.io.volts[1], 1.25);
    screen.select_next();
    EXPECT_EQ(screen.selected(), 6);
    screen.nudge(m, +1);
    EXPECT_DOUBLE_EQ(m.io.volts[1], 1.35);
    for (int i = 0; i < 100; ++i) screen.nudge(m, -1);
    EXPECT_EQ(m.io.volts[1], 0);  // held at the slider's end
    screen.nudge(m, +1);
    screen.nudge(m, +1);
    screen.select_next();
    EXPECT_EQ(screen.selected(), 5);  // round again

    graphics::Graphics g;
    g.register_font(graphics::triplex_font);
    g.init(nullptr);
    screen.draw(g, m);
    graphics::test::expect_png_golden("io_screen", g.frame());
}

// The pictures korvu-run writes are of the screens without what only a live screen says: the
// plot has no "Press [RETURN]" line and the I/O screen no key line; the rest is the same.
TEST_F(AnalogExample, PictureFilesHaveNoPromptsOfTheLiveScreens) {
    run_to(60000);
    const std::string dir = std::filesystem::temp_directory_path() / ("korvu_pictures_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    IoScreen screen(definition("analog.def"));
    struct Picture {
        std::string name;
        std::function<std::string(const std::string&)> write;
        std::function<void(graphics::Graphics&)> draw_live;
    };
    const Picture pictures[] = {
        {"plot", [&](const std::string& path) { return write_analog_plot_png(m, 0, path); },
         [&](graphics::Graphics& g) { draw_analog_plot(g, m, 0); }},
        {"screen", [&](const std::string& path) { return write_io_screen_png(screen, m, path); },
         [&](graphics::Graphics& g) { screen.draw(g, m); }},
    };
    for (const Picture& p : pictures) {
        SCOPED_TRACE(p.name);
        const std::string path = dir + "/" + p.name + ".png";
        ASSERT_EQ(p.write(path), "");
        const graphics::RgbImage file = graphics::read_png(path);
        graphics::Graphics g;
        g.register_font(graphics::triplex_font);
        g.init(nullptr);
        p.draw_live(g);
        const graphics::RgbImage live = graphics::rgb_of(g.frame());
        ASSERT_EQ(file.width, graphics::kWidth);
        int bottom_differs = 0, above_differs = 0;
        for (int y = 0; y < graphics::kHeight; ++y)
            for (int x = 0; x < graphics::kWidth; ++x) {
                const size_t i = size_t(y) * graphics::kWidth + size_t(x);
                (y >= graphics::kHeight - 24 && y < graphics::kHeight - 8 ? bottom_differs : above_differs) +=
                    file.pixels[i] != live.pixels[i];
            }
        EXPECT_GT(bottom_differs, 100);  // the live line's text is not in the file
        EXPECT_EQ(above_differs, 0);
        // Nothing at all is drawn where the line stood: the background's colour only.
        const uint32_t background = file.pixels[size_t(graphics::kHeight - 16) * graphics::kWidth + 320];
        for (int y = graphics::kHeight - 24; y < graphics::kHeight - 8; ++y)
            for (int x = 8; x < graphics::kWidth - 8; ++x)
                ASSERT_EQ(file.pixels[size_t(y) * graphics::kWidth + size_t(x)], background) << x << "," << y;
    }
    std::filesystem::remove_all(dir);
}

// The parallel I/O's strobes on a screen (chip-exact mode): a switch drives STRA, an LED shows
// STRB. In the interlocked input handshake with INVB, STRB is high ("ready") until STRA's rising
// edge latches port C and sets STAF.
TEST(IoScreenStrobes, ASwitchDrivesStraAndAnLedShowsStrb) {
    test::RecordingHost host;
    Machine m{host};
    m.set_mode(ExecMode::exact);
    m.mm(0, 0, 2);
    m.pwr_reset();
    m.poke(0x1002, 0x13);  // PIOC: HNDS, EGA, INVB
    std::vector<IoDevice> d;
    std::string error;
    ASSERT_TRUE(parse_io_definition("device=LED,position=(100,100),pin=STRB;device=SWITCH,position=(300,100),pin=STRA;",
                                    d, error))
        << error;
    IoScreen screen(std::move(d));
    ASSERT_EQ(screen.selected(), 1);
    auto lamp = [&m, &screen] {  // the LED's pixels
        graphics::Graphics g;
        g.register_font(graphics::triplex_font);
        g.init(nullptr);
        screen.draw(g, m);
        const graphics::RgbImage image = graphics::rgb_of(g.frame());
        std::vector<uint32_t> out;
        for (int y = 96; y <= 104; ++y)
            for (int x = 96; x <= 104; ++x) out.push_back(image.pixels[size_t(y) * graphics::kWidth + size_t(x)]);
        return out;
    };
    ASSERT_TRUE(m.strb_pin());
    const std::vector<uint32_t> ready = lamp();
    screen.toggle(m);
    EXPECT_TRUE(m.pio.stra);
    EXPECT_TRUE(m.peek(0x1002) & 0x80) << "STAF";
    EXPECT_FALSE(m.strb_pin());
    EXPECT_NE(lamp(), ready) << "the LED went dark";
    screen.toggle(m);
    EXPECT_FALSE(m.pio.stra);
}

TEST_F(AnalogExample, AScreenWithoutInputsSelectsNothing) {
    IoScreen screen(definition("iodemo.def"));
    EXPECT_EQ(screen.selected(), -1);
    screen.select_next();
    screen.toggle(m);
    EXPECT_EQ(screen.selected(), -1);
}

}  // namespace
}  // namespace korvu::instruments
