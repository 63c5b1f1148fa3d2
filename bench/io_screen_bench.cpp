// A live I/O screen's frame with the board's parts on it: examples/keylcd.def over a 16 x 2 LCD
// showing its text, a user character and the blinking cursor, and a 4 x 4 keypad with a key
// down; drawn whole, as a live screen draws each frame it shows.
#include <benchmark/benchmark.h>

#include "devices/device_option.h"
#include "cpu/machine.h"
#include "instruments/io_screen.h"
#include "memory/wiring.h"
#include "platform/files.h"

namespace {

using namespace korvu;

void BM_IoScreenFrameWithParts(benchmark::State& state) {
    struct NullHost : Host {} host;
    Machine m{host};
    m.mm(0, 0, 2);
    m.pwr_reset();
    Wiring wiring{m};
    std::string error;
    for (const char* form : {"lcd16x2@C000", "keypad4x4@pins:rows=PD2-PD5,cols=PE0-PE3"}) {
        devices::DeviceOption o;
        if (!devices::parse_device_option(form, o, error) || !devices::attach_device(o, wiring, error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
    m.cycles = 30000;  // past the LCD's power-on
    for (uint8_t i : {0x38, 0x0F, 0x06, 0x01, 0x40}) {
        m.write(0xC000, i);
        m.cycles += 4000;
    }
    for (uint8_t dots : {0x00, 0x0A, 0x0A, 0x00, 0x11, 0x0E, 0x00, 0x00}) {
        m.write(0xC001, dots);
        m.cycles += 100;
    }
    m.write(0xC000, 0x80);
    m.cycles += 100;
    for (char c : std::string("\0 Keys: 1A#", 11)) {
        m.write(0xC001, uint8_t(c));
        m.cycles += 100;
    }
    std::string text, why;
    std::vector<instruments::IoDevice> devices;
    if (!platform::read_whole_file(std::string(KORVU_SOURCE_DIR) + "/examples/keylcd.def", text, why) ||
        !instruments::parse_io_definition(text, devices, why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    instruments::IoScreen screen(std::move(devices));
    screen.key(m, '6');
    graphics::Graphics g;
    g.register_font(graphics::triplex_font);
    g.init(nullptr);
    for (auto _ : state) {
        g.clear_device();
        screen.draw(g, m);
        benchmark::DoNotOptimize(g.frame().pixels.data());
    }
}
BENCHMARK(BM_IoScreenFrameWithParts)->Unit(benchmark::kMillisecond);

}  // namespace
