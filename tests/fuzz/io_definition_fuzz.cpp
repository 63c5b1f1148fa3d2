// Definitions of user I/O screens: parsed, and when good drawn against a machine, every input
// device worked once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cpu/machine.h"
#include "graphics/graphics.h"
#include "instruments/io_screen.h"
#include "tests/fuzz/fuzz_support.h"

// Holds the parser to its promises on the raw input, then works and draws the accepted devices on
// one machine, so drawing sees the state the input steps left.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<instruments::IoDevice> devices;
    std::string error;
    if (!instruments::parse_io_definition(text, devices, error)) {
        // rfind from position 0 tests only the prefix: a refusal must start with "line " and leave
        // no devices behind.
        if (error.rfind("line ", 0) != 0 || !devices.empty()) __builtin_trap();
        return 0;
    }
    // An x of 639 passes and 640 traps; min equal to max traps too.
    for (const instruments::IoDevice& d : devices)
        if (d.x < 0 || d.x > 639 || d.y < 0 || d.y > 479 || !(d.min < d.max) ||
            d.title.size() > instruments::kTitleLength)
            __builtin_trap();
    fuzz::QuietHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    m.pwr_reset();
    instruments::IoScreen screen(std::move(devices));
    // The vector was moved into the screen, so the count comes from there; a negative selection
    // ends the loop.
    for (std::size_t i = 0; i < screen.devices().size() && screen.selected() >= 0; ++i) {
        screen.toggle(m);
        screen.nudge(m, +1);
        screen.select_next();
    }
    graphics::Graphics g;
    g.register_font(graphics::triplex_font);
    g.init(nullptr);
    screen.draw(g, m);
    return 0;
}
