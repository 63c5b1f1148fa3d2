// examples/spi595.s19 on the chip-exact machine with a 74HC595 on its SPI, latched by PA4: the
// part's outputs take each byte the program sends, and the I/O screen's LEDs show the last.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "devices/device_option.h"
#include "graphics/graphics.h"
#include "instruments/io_screen.h"
#include "loader/srecord.h"
#include "memory/wiring.h"
#include "tests/graphics/png_golden.h"
#include "tests/recording_host.h"

namespace korvu::instruments {
namespace {

// Counts what the latch pin's rising edges put on the part's outputs.
struct LatchWatch : Part {
    explicit LatchWatch(const Part& p) : part(p) {}
    std::string name() const override { return "watch"; }
    void pin_changed(const PinId&, bool level, int64_t) override {
        if (!level) shown.push_back(uint8_t(part.outputs()));  // after the pulse
    }
    const Part& part;
    std::vector<uint8_t> shown;
};

TEST(Spi595Example, TheLedsShowEachByteTheProgramLatches) {
    test::RecordingHost host;
    Machine m(host);
    m.set_mode(ExecMode::exact);
    m.mm(0, 0, 2);
    m.pwr_reset();
    m.pc = 0xFFFE;
    ASSERT_TRUE(load_srecord_file(m, std::string(KORVU_SOURCE_DIR) + "/examples/spi595.s19", true));
    Wiring wiring(m);
    devices::DeviceOption o;
    std::string error;
    ASSERT_TRUE(devices::parse_device_option("hc595@spi:latch=PA4", o, error));
    ASSERT_TRUE(devices::attach_device(o, wiring, error)) << error;
    LatchWatch watch(*wiring.find("hc595"));
    wiring.connect_pins(watch, Port::A, 0x10);
    // Up to `done`, a branch to itself.
    m.run(10000, [&m](uint16_t pc) { return m.peek(pc) == 0x20 && m.peek(uint16_t(pc + 1)) == 0xFE; });
    ASSERT_EQ(m.peek(m.pc), 0x20);
    EXPECT_EQ(watch.shown, (std::vector<uint8_t>{0x01, 0x18, 0xA5}));

    std::ifstream in(std::string(KORVU_SOURCE_DIR) + "/examples/spi595.def");
    std::stringstream text;
    text << in.rdbuf();
    std::vector<IoDevice> devices;
    ASSERT_TRUE(parse_io_definition(text.str(), devices, error)) << error;
    IoScreen screen(devices);
    graphics::Graphics g;
    g.register_font(graphics::triplex_font);
    g.init(nullptr);
    screen.draw(g, m);
    graphics::test::expect_png_golden("spi595_leds", g.frame());
}

}  // namespace
}  // namespace korvu::instruments
