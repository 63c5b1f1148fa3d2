#include "devices/keypad.h"

#include <algorithm>

#include "cpu/machine.h"
#include "devices/pin_range.h"

namespace korvu::devices {

Keypad::Keypad(std::string kind, std::vector<PinId> rows, std::vector<PinId> cols, bool pull_up, Wiring& wiring)
    : kind_(std::move(kind)), rows_(std::move(rows)), cols_(std::move(cols)), pull_up_(pull_up), wiring_(wiring) {
    update();
}

void Keypad::pin_changed(const PinId& pin, bool level, int64_t cycle) {
    (void)pin, (void)level, (void)cycle;
    update();  // a row the chip drives moved
}

void Keypad::update() {
    const Machine& m = wiring_.machine();
    for (std::size_t c = 0; c < cols_.size(); ++c) {
        bool level = pull_up_;
        if (rows_.empty()) {  // a button pulls against its resistor
            if (down_ & 1) level = !pull_up_;
        } else {
            for (std::size_t r = 0; r < rows_.size(); ++r) {
                if (!(down_ >> (r * cols_.size() + c) & 1)) continue;
                const bool row = m.port_levels(rows_[r].port) >> rows_[r].n & 1;
                if (row != pull_up_) level = row;  // the row overcomes the resistor
            }
        }
        wiring_.drive(cols_[c], level);
    }
}

bool Keypad::press(int key, bool down) {
    if (key < 0 || key >= keys()) return false;
    const uint32_t bit = 1u << key;
    down_ = down ? down_ | bit : down_ & ~bit;
    update();
    return true;
}

void Keypad::schedule(std::vector<KeyEvent> events) {
    std::stable_sort(events.begin(), events.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.cycle < b.cycle; });
    events_ = std::move(events);
    next_ = 0;
}

void Keypad::release_at(int key, int64_t cycle) {
    if (key < 0 || key >= keys()) return;
    std::erase_if(releases_, [key](const KeyEvent& e) { return e.key == key; });
    if (cycle <= wiring_.machine().cycles)
        press(key, false);
    else
        releases_.push_back({cycle, key, false});
}

int64_t Keypad::due() const {
    int64_t due = next_ < events_.size() ? events_[next_].cycle : INT64_MAX;
    for (const KeyEvent& e : releases_) due = std::min(due, e.cycle);
    return due;
}

void Keypad::act(Wiring& wiring, int64_t cycle) {
    (void)wiring;
    while (next_ < events_.size() && events_[next_].cycle <= cycle) {
        press(events_[next_].key, events_[next_].down);
        ++next_;
    }
    std::erase_if(releases_, [&](const KeyEvent& e) { return e.cycle <= cycle && press(e.key, false); });
}

void Keypad::reset() {
    down_ = 0;
    next_ = 0;  // the keys go down again at their cycles, counted from the reset
    releases_.clear();
    update();
}

bool is_keypad(const std::string& name) {
    if (name == "button") return true;
    return name.size() == 9 && name.rfind("keypad", 0) == 0 && name[6] >= '1' && name[6] <= '4' && name[7] == 'x' &&
           name[8] >= '1' && name[8] <= '4';
}

bool attach_keypad(const DeviceOption& o, Wiring& wiring, std::string& error) {
    const bool button = o.name == "button";
    if (o.bus != "pins") {
        error = o.name + "@" + o.bus + ": a keypad is on pins (" + o.name + "@pins:...)";
        return false;
    }
    std::vector<PinId> rows, cols;
    bool pull_up = button, have_rows = false, have_cols = false;
    for (const auto& [key, value] : o.settings) {
        if (key == "pull" && (value == "up" || value == "down")) {
            pull_up = value == "up";
        } else if (!button && (key == "rows" || key == "cols")) {
            std::vector<PinId>& pins = key == "rows" ? rows : cols;
            const std::size_t wanted = std::size_t(o.name[key == "rows" ? 6 : 8] - '0');
            if (!parse_pin_range(value, pins) || pins.size() != wanted) {
                error = o.name + ": " + key + "=" + value + " is not " + std::to_string(wanted) + " pins of one port";
                return false;
            }
            (key == "rows" ? have_rows : have_cols) = true;
        } else if (button && key == "pin") {
            cols.clear();
            PinId pin;
            if (!parse_port_pin(value, pin)) {
                error = "button: pin=" + value + " is not a port pin";
                return false;
            }
            cols.push_back(pin);
            have_cols = have_rows = true;
        } else {
            error = o.name + ": no setting \"" + key + "=" + value + "\"" +
                    (button ? " (pin=PIN, pull=up|down)" : " (rows=PINS, cols=PINS, pull=up|down)");
            return false;
        }
    }
    if (!have_rows || !have_cols) {
        error = button ? "button@pins needs pin=" : o.name + "@pins needs rows= and cols=";
        return false;
    }
    for (const PinId& c : cols)
        if (!pin_is_input(c)) {
            error = o.name + ": " + pin_name(c) + " cannot be read by the chip";
            return false;
        }
    auto& part = wiring.own(std::make_unique<Keypad>(o.name, rows, cols, pull_up, wiring));
    for (const PinId& r : rows) wiring.connect_pins(part, r.port, uint8_t(1u << r.n));
    wiring.connect_clock(part);
    return true;
}

}  // namespace korvu::devices
