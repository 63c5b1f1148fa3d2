// Stimulus files: parsed, and when good played against a machine whose timer and A/D converter
// are set to react to every pin; inputs of odd length in the chip-exact mode, where IRQ and XIRQ
// may be named too, and half of them with a keypad for the KEY lines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cpu/machine.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<PinChange> changes;
    std::vector<KeyEvent> keys;
    std::string error;
    const bool exact = size % 2 == 1;
    const bool keypad = size % 4 >= 2;  // KEY lines taken
    if (!parse_stimulus(text, changes, error, exact, keypad ? &keys : nullptr)) {
        if (error.rfind("line ", 0) != 0) __builtin_trap();
        return 0;
    }
    for (std::size_t i = 0; i < keys.size(); ++i)
        if (keys[i].key < 0 || keys[i].key > 15 || keys[i].cycle < 0 || (i && keys[i].cycle < keys[i - 1].cycle))
            __builtin_trap();
    for (std::size_t i = 0; i < changes.size(); ++i) {
        const PinChange& c = changes[i];
        if (c.cycle < 0 || (i && c.cycle < changes[i - 1].cycle) || !pin_is_input(c.pin)) __builtin_trap();
    }
    fuzz::QuietHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    if (exact) m.set_mode(ExecMode::exact);
    m.pwr_reset();
    m.poke(uint16_t(m.reg_base + reg::TCTL2), 0x3F);
    m.poke(uint16_t(m.reg_base + reg::TMSK1), 0x07);
    m.poke(uint16_t(m.reg_base + reg::PACTL), 0x40);
    m.poke(uint16_t(m.reg_base + reg::OPTION), 0x80);
    m.mm(uint16_t(m.reg_base + reg::ADCTL), 0x30, 1);
    m.load_stimulus(std::move(changes), "fuzz");
    for (int i = 0; i < 2000; ++i) m.cycle_compute(7);
    for (unsigned ch = 0; ch < 8; ++ch)
        if (m.io.volts[ch] < 0 || m.io.volts[ch] > pins::vdd) __builtin_trap();
    (void)m.peek(uint16_t(m.reg_base + reg::ADR1));
    return 0;
}
