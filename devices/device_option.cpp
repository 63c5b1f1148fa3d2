/*
 * Reads a device form such as "hc595@spi:latch=PA4" and puts that device on a Wiring.
 * parse_device_option only splits the text into a name, a bus and settings; attach_device then
 * decides whether they mean anything. LCDs and keypads are passed on to their own functions, while
 * the SPI devices are built here. In those branches the settings are checked before a part is
 * made, so a fault leaves the wiring as it was. The wiring owns each part, and the connections
 * refer to it there.
 */
#include "devices/device_option.h"

#include <charconv>
#include <memory>

#include "devices/hc595.h"
#include "devices/keypad.h"
#include "devices/lcd.h"
#include "devices/loopback.h"
#include "devices/max512.h"
#include "devices/pin_range.h"
#include "devices/scripted.h"
#include "platform/whole_file.h"

namespace korvu::devices {

// Plain text that the parsing does not consult: a new SPI device needs its lines here, its name in
// the test in attach_device and a branch there.
const char* const device_list =
    "    loopback@spi              MOSI wired to MISO\n"
    "    hc595@spi:latch=PIN       a 74HC595 shift register latched by a port pin\n"
    "    script@spi:file=FILE      answers from FILE, records what the chip sent\n"
    "    max512@spi:cs=PIN         a triple 8-bit DAC selected by a port pin\n"
    "    lcd16x2@ADDR              a character LCD on the bus: instructions at ADDR, data at\n"
    "                              ADDR+1 (also lcd20x2, lcd20x4)\n"
    "    lcd16x2@pins:RS=PIN,E=PIN[,RW=PIN],D=PORTx|PIN-PIN\n"
    "                              a character LCD on port pins, 8 data pins or D4-D7\n"
    "    lcd20x4@hc595:RS=QE,E=QF,D=QA-QD\n"
    "                              an LCD on the outputs of the hc595 given before it\n"
    "    keypad4x4@pins:rows=PINS,cols=PINS[,pull=down|up]\n"
    "                              a key matrix: the chip drives the rows and reads the\n"
    "                              columns (keypadRxC, 1 to 4 each)\n"
    "    keypad4x4@ADDR:ddr=ADDR,rows=LINES,cols=LINES[,pull=down|up]\n"
    "                              a key matrix on a port chip of the bus (lines 0-7)\n"
    "    button@pins:pin=PIN[,pull=up|down]\n"
    "                              a push-button pulling PIN against its resistor\n";

// Takes its text by value because it cuts the prefix off.
bool parse_bus_address(std::string text, uint16_t& out) {
    if (!text.empty() && text[0] == '$') text.erase(0, 1);
    // "0x" alone is too short to lose its prefix; from_chars then reads the "0", stops at the "x",
    // and the end test refuses it.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    // The whole text must be used up, so "B5F0h" fails. Digits too many for an unsigned set `ec`,
    // and 10000 is stopped by the 16-bit limit.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || v > 0xFFFF) return false;
    out = uint16_t(v);
    return true;
}

bool parse_device_option(std::string_view text, DeviceOption& out, std::string& error) {
    // Cleared first, so nothing of an earlier form stays; after a fault it may hold the part read
    // so far.
    out = DeviceOption{};
    const std::size_t at = text.find('@');
    // A name is required, but an empty bus passes here and is left for attach_device to judge.
    if (at == std::string_view::npos || at == 0) {
        error = "\"" + std::string(text) + "\" is not NAME@BUS[:KEY=VALUE,...]";
        return false;
    }
    out.name = std::string(text.substr(0, at));
    std::string_view rest = text.substr(at + 1);
    const std::size_t colon = rest.find(':');
    out.bus = std::string(rest.substr(0, colon));
    // No colon means no settings. A colon with nothing after it goes on to the loop and fails as
    // an empty item.
    if (colon == std::string_view::npos) return true;
    rest = rest.substr(colon + 1);
    while (true) {
        const std::size_t comma = rest.find(',');
        const std::string_view item = rest.substr(0, comma);
        // The first "=" divides the item, so "file=a=b" gives the value "a=b". A comma always ends
        // an item and cannot be part of a value.
        const std::size_t eq = item.find('=');
        if (eq == std::string_view::npos || eq == 0) {
            error = "\"" + std::string(item) + "\" is not KEY=VALUE";
            return false;
        }
        out.settings.emplace_back(std::string(item.substr(0, eq)), std::string(item.substr(eq + 1)));
        // Leaving only when no comma is left makes "latch=PA4," a fault: the empty item after the
        // comma is read too.
        if (comma == std::string_view::npos) break;
        rest = rest.substr(comma + 1);
    }
    return true;
}

namespace {

// The settings of a device: each known key at most once, every key known.
bool settings_of(const DeviceOption& o, std::initializer_list<const char*> keys, std::vector<std::string>& values,
                 std::string& error) {
    // Values come back in the order of `keys`, whatever order the form used, so callers take them
    // by index. Empty marks one not given.
    values.assign(keys.size(), "");
    for (const auto& [key, value] : o.settings) {
        std::size_t i = 0;
        for (const char* k : keys) {
            if (key == k) break;
            ++i;
        }
        // The search ran past the last key, so the setting is unknown. With no keys, as for
        // loopback, any setting ends here.
        if (i == keys.size()) {
            error = o.name + ": no setting \"" + key + "\"";
            return false;
        }
        values[i] = value;
    }
    // A setting written with nothing after "=" counts as missing: "hc595@spi:latch=" gives "hc595
    // needs latch=".
    for (std::size_t i = 0; i < values.size(); ++i)
        if (values[i].empty()) {
            error = o.name + " needs " + *(keys.begin() + i) + "=";
            return false;
        }
    return true;
}

}  // namespace

bool attach_device(const DeviceOption& o, Wiring& wiring, std::string& error) {
    // Only the result of lcd_geometry matters here; attach_lcd gets the whole option.
    if (LcdGeometry lcd; lcd_geometry(o.name, lcd)) return attach_lcd(o, wiring, error);
    if (is_keypad(o.name)) return attach_keypad(o, wiring, error);
    // Tested before the bus, so that an unknown name is reported as such and not as a device on
    // the wrong bus.
    if (o.name != "loopback" && o.name != "hc595" && o.name != "script" && o.name != "max512") {
        error = "no device \"" + o.name + "\"";
        return false;
    }
    if (o.bus != "spi") {  // the SPI devices' only bus
        error = o.name + "@" + o.bus + ": the only bus is spi";
        return false;
    }
    std::vector<std::string> v;
    if (o.name == "loopback") {
        if (!settings_of(o, {}, v, error)) return false;
        wiring.connect_spi(wiring.own(std::make_unique<Loopback>()));
        return true;
    }
    if (o.name == "hc595") {
        if (!settings_of(o, {"latch"}, v, error)) return false;
        PinId latch;
        if (!parse_pin_name(v[0], false, latch) || latch.kind != PinId::bit) {
            error = "hc595: latch=" + v[0] + " is not a port pin";
            return false;
        }
        Hc595& part = wiring.own(std::make_unique<Hc595>(latch));
        wiring.connect_spi(part);
        // The mask picks the latch's bit in its port: bit 4 gives 0x10. The part needs both
        // connections, as SPI frames fill its shift register and a rising latch copies that to the
        // outputs.
        wiring.connect_pins(part, latch.port, uint8_t(1u << latch.n));
        return true;
    }
    if (o.name == "max512") {
        if (!settings_of(o, {"cs"}, v, error)) return false;
        PinId cs;
        if (!parse_port_pin(v[0], cs)) {
            error = "max512: cs=" + v[0] + " is not a port pin";
            return false;
        }
        Max512& part = wiring.own(std::make_unique<Max512>(cs));
        wiring.connect_spi(part);
        wiring.connect_pins(part, cs.port, uint8_t(1u << cs.n));
        return true;
    }
    if (o.name == "script") {
        if (!settings_of(o, {"file"}, v, error)) return false;
        std::string text, why;
        // The path is opened as it stands; DeviceTrial::attach has resolved it by then when the
        // form comes through there. The file is read at each attach, so a trial also proves that
        // it can be read and parsed.
        if (platform::read_bounded(v[0], text, why) != platform::WholeRead::ok) {
            error = "script: cannot read " + v[0] + ": " + why;
            return false;
        }
        SpiScript script;
        if (!parse_spi_script(text, script, why)) {
            error = v[0] + ": " + why;
            return false;
        }
        ScriptedSpi& part = wiring.own(std::make_unique<ScriptedSpi>(std::move(script)));
        wiring.connect_spi(part);
        // Besides SPI frames, this part is connected to the clock, which the other devices built
        // here are not.
        wiring.connect_clock(part);
        return true;
    }
    error = "no device \"" + o.name + "\"";
    return false;
}

}  // namespace korvu::devices
