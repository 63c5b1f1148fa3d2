// SPI device scripts, and the NAME@BUS:KEY=VALUE form of a device: parsed, and a good script
// played by the scripted device against a chip-exact machine whose program sends over the SPI as
// master (inputs of even length) or listens as slave (odd length, where the script's @CYCLE:XX
// transfers clock it). An input starting with "@@" is a device form instead.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cpu/machine.h"
#include "devices/device_option.h"
#include "devices/scripted.h"
#include "memory/wiring.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::QuietHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    m.set_mode(ExecMode::exact);
    m.pwr_reset();
    Wiring wiring(m);
    std::string error;
    if (text.starts_with("@@")) {
        devices::DeviceOption o;
        if (!devices::parse_device_option(text.substr(2), o, error)) return 0;
        if (o.name == "script") return 0;  // reads a file
        if (devices::attach_device(o, wiring, error) != error.empty()) __builtin_trap();
        return 0;
    }
    devices::SpiScript script;
    if (!devices::parse_spi_script(text, script, error)) {
        if (error.rfind("line ", 0) != 0) __builtin_trap();
        return 0;
    }
    for (std::size_t i = 0; i < script.sends.size(); ++i)
        if (script.sends[i].cycle < 0 || (i && script.sends[i].cycle < script.sends[i - 1].cycle)) __builtin_trap();
    devices::ScriptedSpi part(script);
    wiring.connect_spi(part);
    wiring.connect_clock(part);
    const bool slave = size % 2 == 1;
    // DDRD := $38 (MOSI, SCK and SS outputs, as a master needs them to drive its pins); SPCR :=
    // $50 (master) or $40 (slave); then SPDR := B, wait for SPIF, B := SPDR, again.
    const uint8_t program[] = {0x86, 0x38, 0xB7, 0x10, 0x09,                        // $E000
                               0x86, uint8_t(slave ? 0x40 : 0x50), 0xB7, 0x10, 0x28,  // $E005
                               0xF7, 0x10, 0x2A,                                    // $E00A
                               0xB6, 0x10, 0x29, 0x2A, 0xFB,                        // $E00D
                               0xF6, 0x10, 0x2A, 0x20, 0xF3};                       // $E012
    for (std::size_t i = 0; i < sizeof program; ++i) m.poke(uint16_t(0xE000 + i), program[i]);
    m.pc = 0xE000;
    m.run(20000, [](uint16_t) { return false; });
    std::size_t answered = 0;
    for (const devices::SpiExchange& e : part.exchanges()) {
        if (e.end - e.start != 16) __builtin_trap();  // eight bit times of 2 E-cycles either way
        if (e.chip_master) ++answered;
    }
    // A master sends unless a script's transfer pulled SS low on it first (a mode fault).
    const bool fault = m.peek(uint16_t(m.reg_base + reg::SPSR)) & 0x10;
    if (!slave && !fault && answered == 0 && m.cycles > 1000) __builtin_trap();
    return 0;
}
