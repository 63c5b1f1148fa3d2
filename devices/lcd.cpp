/*
 * Carries transfers between the chip and an HD44780 controller over three kinds of wiring: two bus
 * addresses, port pins, or another part's outputs. Each wiring works out RS and the data lines and
 * hands them to the controller together with the cycle, against which the busy time is measured. A
 * bus access is a whole transfer in itself, while the other two wirings wait for an edge of E.
 * attach_lcd() picks the wiring from the option's bus, checks the settings, and only then builds
 * the part and connects it.
 */
#include "devices/lcd.h"

#include <string_view>

#include "cpu/machine.h"
#include "devices/pin_range.h"

namespace korvu::devices {

bool LcdOnBus::bus_read(uint16_t loc, uint8_t& value, int64_t cycle) {
    // The part is connected at two addresses only, so any address but the base is the data
    // register, with RS high.
    value = controller_.read(loc != base_, cycle);
    return true;
}

void LcdOnBus::bus_write(uint16_t loc, uint8_t value, int64_t cycle) { controller_.write(loc != base_, value, cycle); }

bool LcdOnPins::level(const PinId& pin) const { return wiring_.machine().port_levels(pin.port) >> pin.n & 1; }

uint8_t LcdOnPins::data_lines() const {
    // Four pins are D4-D7, so they fill the high half of the byte: levels 1, 0, 1, 0 from the
    // first pin on give $50. With eight pins the first is D0.
    const unsigned first = pins_.data.size() == 4 ? 4 : 0;
    uint8_t v = 0;
    for (std::size_t i = 0; i < pins_.data.size(); ++i)
        if (level(pins_.data[i])) v |= uint8_t(1u << (first + i));
    return v;
}

void LcdOnPins::pin_changed(const PinId& pin, bool high, int64_t cycle) {
    // E alone starts a transfer; RS, R/W and the data pins are sampled when it moves.
    if (!(pin == pins_.e)) return;
    const bool reading = pins_.has_rw && level(pins_.rw);
    const bool rs = level(pins_.rs);
    // Of the four cases two act: a read on the rising edge and a write on the falling one. The
    // others must stay idle, or one E pulse would count as two transfers and upset the nibble
    // order of the 4-bit interface.
    if (reading && high) {
        // The module drives D7-D0 while E is high.
        const uint8_t v = controller_.read(rs, cycle);
        const unsigned first = pins_.data.size() == 4 ? 4 : 0;
        for (std::size_t i = 0; i < pins_.data.size(); ++i) wiring_.drive(pins_.data[i], v >> (first + i) & 1);
    } else if (!reading && !high) {
        controller_.write(rs, data_lines(), cycle);  // taken on E's falling edge
    }
}

void LcdOnOutputs::outputs_changed(const Part& source, uint32_t before, int64_t cycle) {
    const uint32_t now = source.outputs();
    // Goes on only if E was high before and is low now.
    if (!(before >> pins_.e & 1) || (now >> pins_.e & 1)) return;  // only E's falling edge writes
    const unsigned first = pins_.data.size() == 4 ? 4 : 0;
    uint8_t lines = 0;
    // The levels come from `before`, since the outputs may all change in the same step as E. With
    // E on output 5, RS on 4 and data on 0-3, a change from $25 to $00 writes $50 with RS low, not
    // zero.
    for (std::size_t i = 0; i < pins_.data.size(); ++i)
        if (before >> pins_.data[i] & 1) lines |= uint8_t(1u << (first + i));
    controller_.write(before >> pins_.rs & 1, lines, cycle);
}

bool lcd_geometry(const std::string& kind, LcdGeometry& out) {
    struct Module {
        const char* name;
        LcdGeometry geometry;
    };
    // Names must match exactly; for any other name `out` is left as it was.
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
    // Other code here takes a count that is not 4 to mean 8, so no other size may get through.
    if (parse_pin_range(text, out) && (out.size() == 4 || out.size() == 8)) return true;
    out.clear();
    return false;
}

// A 74HC595's output pin "QA".."QH" (output 0 to 7), or a run of them ("QA-QD").
bool parse_q_outputs(const std::string& text, std::vector<int>& out) {
    out.clear();
    auto one = [](std::string_view t, int& n) {
        if (t.size() != 2 || (t[0] != 'Q' && t[0] != 'q')) return false;
        // Clearing bit 5 turns a lower-case letter into its capital, so "qa" and "QA" both give 0.
        const char c = char(t[1] & ~0x20);
        if (c < 'A' || c > 'H') return false;
        n = c - 'A';
        return true;
    };
    const std::size_t dash = text.find('-');
    int first = 0, last = 0;
    if (dash == std::string::npos) {
        if (!one(text, first)) return false;
        out.push_back(first);
        return true;
    }
    // Both ends must be valid and in rising order: "QA-QD" gives 0, 1, 2, 3, while "QD-QA" is
    // refused.
    if (!one(std::string_view(text).substr(0, dash), first) || !one(std::string_view(text).substr(dash + 1), last) ||
        last < first)
        return false;
    for (int n = first; n <= last; ++n) out.push_back(n);
    return true;
}

// An LCD on the output pins of the 74HC595 attached before it.
bool attach_lcd_on_outputs(const DeviceOption& o, LcdGeometry geometry, Wiring& wiring, std::string& error) {
    // The source is looked up now and not later, so the order of the devices matters.
    const Part* source = wiring.find(o.bus);
    if (!source) {
        error = o.name + "@" + o.bus + ": no " + o.bus + " attached before it (give its --device first)";
        return false;
    }
    LcdOutputs pins;
    bool have_rs = false, have_e = false, have_d = false;
    for (const auto& [key, value] : o.settings) {
        std::vector<int> q;
        // Parsed before the key is known; `ok` and the number of pins are judged in each branch,
        // because RS and E take one pin and D takes four or eight.
        const bool ok = parse_q_outputs(value, q);
        if (key == "RS" || key == "rs" || key == "E" || key == "e") {
            if (!ok || q.size() != 1) {
                error = o.name + ": " + key + "=" + value + " is not an output pin of the " + o.bus + " (QA-QH)";
                return false;
            }
            (key == "RS" || key == "rs" ? pins.rs : pins.e) = q[0];
            (key == "RS" || key == "rs" ? have_rs : have_e) = true;
        } else if (key == "D" || key == "d") {
            if (!ok || (q.size() != 4 && q.size() != 8)) {
                error = o.name + ": D=" + value + " is not 4 or 8 output pins of the " + o.bus + " (QA-QD)";
                return false;
            }
            pins.data = q;
            have_d = true;
        } else {
            error = o.name + "@" + o.bus + ": no setting \"" + key + "\" (RS, E, D; R/W is tied low)";
            return false;
        }
    }
    if (!have_rs || !have_e || !have_d) {
        error = o.name + "@" + o.bus + " needs RS=, E= and D=";
        return false;
    }
    auto& part =
        wiring.own(std::make_unique<LcdOnOutputs>(o.name, geometry, wiring.machine().clock_freq, std::move(pins)));
    // Edges of E reach the module through the source's output changes, so no port pin is connected
    // here.
    wiring.connect_outputs(part, *source);
    wiring.connect_clock(part);
    return true;
}

}  // namespace

bool attach_lcd(const DeviceOption& o, Wiring& wiring, std::string& error) {
    LcdGeometry geometry;
    if (!lcd_geometry(o.name, geometry)) {
        error = "no device \"" + o.name + "\"";
        return false;
    }
    // The clock frequency is passed on unchanged as E-cycles per microsecond, so it has to be in
    // megahertz; the controller's busy times scale with it.
    const double cycles_per_us = wiring.machine().clock_freq;
    if (o.bus == "hc595") return attach_lcd_on_outputs(o, geometry, wiring, error);
    if (o.bus != "pins") {
        uint16_t base = 0;
        // $FFFF is refused because the data register sits at base + 1, which would wrap round to
        // $0000.
        if (!parse_bus_address(o.bus, base) || base == 0xFFFF) {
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
        // The have_ flags are set even when parsing fails, which does no harm, as a failure
        // returns here before they are looked at.
        if (!ok) {
            error = o.name + ": " + key + "=" + value +
                    (key == "D" || key == "d" ? " is not a port nor 4 or 8 pins of one port (PC4-PC7)"
                                              : " is not a port pin");
            return false;
        }
    }
    // RW may be left out: has_rw then stays false and each transfer is a write.
    if (!have_rs || !have_e || !have_d) {
        error = o.name + "@pins needs RS=, E= and D=";
        return false;
    }
    // `pins` is copied and not moved, because the next statement still needs its E pin.
    auto& part = wiring.own(std::make_unique<LcdOnPins>(o.name, geometry, cycles_per_us, pins, wiring));
    // Only E is watched, as pin_changed() ignores the other pins and reads their levels itself.
    wiring.connect_pins(part, pins.e.port, uint8_t(1u << pins.e.n));
    wiring.connect_clock(part);
    return true;
}

}  // namespace korvu::devices
