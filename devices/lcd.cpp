#include "devices/lcd.h"

#include <charconv>

#include "cpu/machine.h"
#include "devices/pin_range.h"

namespace korvu::devices {

bool LcdOnBus::bus_read(uint16_t loc, uint8_t& value, int64_t cycle) {
    value = controller_.read(loc != base_, cycle);
    return true;
}

void LcdOnBus::bus_write(uint16_t loc, uint8_t value, int64_t cycle) { controller_.write(loc != base_, value, cycle); }

bool LcdOnPins::level(const PinId& pin) const { return wiring_.machine().port_levels(pin.port) >> pin.n & 1; }

uint8_t LcdOnPins::data_lines() const {
    const unsigned first = pins_.data.size() == 4 ? 4 : 0;
    uint8_t v = 0;
    for (std::size_t i = 0; i < pins_.data.size(); ++i)
        if (level(pins_.data[i])) v |= uint8_t(1u << (first + i));
    return v;
}

void LcdOnPins::pin_changed(const PinId& pin, bool high, int64_t cycle) {
    if (!(pin == pins_.e)) return;
    const bool reading = pins_.has_rw && level(pins_.rw);
    const bool rs = level(pins_.rs);
    if (reading && high) {
        // The module drives D7-D0 while E is high.
        const uint8_t v = controller_.read(rs, cycle);
        const unsigned first = pins_.data.size() == 4 ? 4 : 0;
        for (std::size_t i = 0; i < pins_.data.size(); ++i) wiring_.drive(pins_.data[i], v >> (first + i) & 1);
    } else if (!reading && !high) {
        controller_.write(rs, data_lines(), cycle);  // taken on E's falling edge
    }
}

bool lcd_geometry(const std::string& kind, LcdGeometry& out) {
    struct Module {
        const char* name;
        LcdGeometry geometry;
    };
    static constexpr Module modules[] = {{"lcd16x2", {16, 2}}, {"lcd20x2", {20, 2}}, {"lcd20x4", {20, 4}}};
    for (const Module& m : modules)
        if (kind == m.name) {
            out = m.geometry;
            return true;
        }
    return false;
}

namespace {

// D0-D7 on eight pins, or D4-D7 on four.
bool data_pins(const std::string& text, std::vector<PinId>& out) {
    if (parse_pin_range(text, out) && (out.size() == 4 || out.size() == 8)) return true;
    out.clear();
    return false;
}

bool bus_address(std::string text, uint16_t& out) {
    if (!text.empty() && text[0] == '$') text.erase(0, 1);
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() || v > 0xFFFE) return false;
    out = uint16_t(v);
    return true;
}

}  // namespace

bool attach_lcd(const DeviceOption& o, Wiring& wiring, std::string& error) {
    LcdGeometry geometry;
    if (!lcd_geometry(o.name, geometry)) {
        error = "no device \"" + o.name + "\"";
        return false;
    }
    const double cycles_per_us = wiring.machine().clock_freq;
    if (o.bus != "pins") {
        uint16_t base = 0;
        if (!bus_address(o.bus, base)) {
            error = o.name + "@" + o.bus + ": not an address of the bus ($0000-$FFFE) nor pins";
            return false;
        }
        if (!o.settings.empty()) {
            error = o.name + " on the bus takes no settings";
            return false;
        }
        auto& part = wiring.own(std::make_unique<LcdOnBus>(o.name, geometry, cycles_per_us, base));
        wiring.connect_bus(part, base, uint16_t(base + 1));
        wiring.connect_clock(part);
        return true;
    }
    LcdPins pins;
    bool have_rs = false, have_e = false, have_d = false;
    for (const auto& [key, value] : o.settings) {
        bool ok = true;
        if (key == "RS" || key == "rs")
            ok = parse_port_pin(value, pins.rs), have_rs = true;
        else if (key == "E" || key == "e")
            ok = parse_port_pin(value, pins.e), have_e = true;
        else if (key == "RW" || key == "rw")
            ok = parse_port_pin(value, pins.rw), pins.has_rw = true;
        else if (key == "D" || key == "d")
            ok = data_pins(value, pins.data), have_d = true;
        else {
            error = o.name + ": no setting \"" + key + "\" (RS, E, RW, D)";
            return false;
        }
        if (!ok) {
            error = o.name + ": " + key + "=" + value +
                    (key == "D" || key == "d" ? " is not a port nor 4 or 8 pins of one port (PC4-PC7)"
                                              : " is not a port pin");
            return false;
        }
    }
    if (!have_rs || !have_e || !have_d) {
        error = o.name + "@pins needs RS=, E= and D=";
        return false;
    }
    auto& part = wiring.own(std::make_unique<LcdOnPins>(o.name, geometry, cycles_per_us, pins, wiring));
    wiring.connect_pins(part, pins.e.port, uint8_t(1u << pins.e.n));
    wiring.connect_clock(part);
    return true;
}

}  // namespace korvu::devices
