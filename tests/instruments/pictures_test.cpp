// The analog channel plot and a user I/O screen drawn from examples/analog.s19 run against
// examples/analog.stim, against their golden pictures; the I/O screen's input devices.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "cpu/machine.h"
#include "graphics/graphics.h"
#include "instruments/analog_plot.h"
#include "instruments/io_screen.h"
#include "loader/srecord.h"
#include "tests/graphics/png_golden.h"
#include "tests/recording_host.h"

namespace korvu::instruments {
namespace {

std::string example(const std::string& name) {
    std::ifstream in(std::string(KORVU_SOURCE_DIR) + "/examples/" + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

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

TEST(PlotSpan, HoldsTheCyclesInAFewSteps) {
    struct Case { int64_t cycles, span; };
    const Case cases[] = {{0, 50}, {50, 50}, {51, 100}, {100, 100}, {101, 150}, {110000, 150000},
                          {800001, 1000000}, {int64_t(1) << 40, 1500000000000}};
    for (const Case& c : cases) EXPECT_EQ(plot_span(c.cycles), c.span) << c.cycles;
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

TEST_F(AnalogExample, AScreenWithoutInputsSelectsNothing) {
    IoScreen screen(definition("iodemo.def"));
    EXPECT_EQ(screen.selected(), -1);
    screen.select_next();
    screen.toggle(m);
    EXPECT_EQ(screen.selected(), -1);
}

}  // namespace
}  // namespace korvu::instruments
