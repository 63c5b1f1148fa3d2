/*
 * Turns the set of keys held down, one bit per key, into levels on column lines, either driven
 * onto port pins or worked out when the program reads a bus port. Key changes go through press(),
 * called directly or by act(), which plays the scheduled events and the pending releases once
 * their cycle has come; due() gives the earliest of them. On pins, a change of a key or a row runs
 * update(), which drives the columns again. On the bus, levels() does that work at read time from
 * the latch and direction registers. The attach functions check a device's settings before they
 * build and connect it.
 */
#include "devices/keypad.h"

#include <algorithm>

#include "cpu/machine.h"
#include "devices/pin_range.h"

namespace korvu::devices {

// The counts are taken from the members after the move, so rows_ and cols_ must stay declared
// before row_count_ and col_count_. The update() call puts the columns at their resting level
// before a key or row moves.
Keypad::Keypad(std::string kind, std::vector<PinId> rows, std::vector<PinId> cols, bool pull_up, Wiring& wiring)
    : pull_up_(pull_up), wiring_(wiring), kind_(std::move(kind)), rows_(std::move(rows)), cols_(std::move(cols)),
      row_count_(int(rows_.size())), col_count_(int(cols_.size())) {
    update();
}

// Leaves the pin lists empty and drives nothing: the derived class has its own lines, and only the
// counts matter here, for numbering the keys.
Keypad::Keypad(std::string kind, int rows, int cols, bool pull_up, Wiring& wiring)
    : pull_up_(pull_up), wiring_(wiring), kind_(std::move(kind)), row_count_(rows), col_count_(cols) {}

bool Keypad::column_level(int c, const std::function<bool(int)>& row_level) const {
    bool level = pull_up_;
    for (int r = 0; r < row_count_; ++r) {
        // Key 5 of a 4 x 4 keypad is bit 1 * 4 + 1, so it counts for r = 1, c = 1 and for no other
        // pair.
        if (!(down_ >> (r * col_count_ + c) & 1)) continue;
        const bool row = row_level(r);
        // A row at the resistor's own level changes nothing, so the order of the rows does not
        // matter: with pull-ups and two keys down in a column, one low row is enough to make it
        // low.
        if (row != pull_up_) level = row;  // the row overcomes the resistor
    }
    return level;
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
            // With no row to join to, key 0 alone decides the level.
            if (down_ & 1) level = !pull_up_;
        } else {
            // Row levels are fetched from the port on each update and not stored, so a key pressed
            // between two row changes sees the rows as they stand.
            level = column_level(int(c), [&](int r) { return m.port_levels(rows_[size_t(r)].port) >> rows_[size_t(r)].n & 1; });
        }
        wiring_.drive(cols_[c], level);
    }
}

bool Keypad::press(int key, bool down) {
    // Keeps the shift below in range; the shapes is_keypad() accepts have at most 16 keys, which
    // fit the 32 bits of down_.
    if (key < 0 || key >= keys()) return false;
    const uint32_t bit = 1u << key;
    down_ = down ? down_ | bit : down_ & ~bit;
    update();
    return true;
}

void Keypad::schedule(std::vector<KeyEvent> events) {
    // due() looks only at the event at next_, and act() stops at the first one still to come, so
    // the list must be in order of cycle. The stable sort keeps events of the same cycle in the
    // order given: a press and then a release of one key at cycle 100 leave it up.
    std::stable_sort(events.begin(), events.end(), [](const KeyEvent& a, const KeyEvent& b) { return a.cycle < b.cycle; });
    events_ = std::move(events);
    next_ = 0;
}

void Keypad::release_at(int key, int64_t cycle) {
    if (key < 0 || key >= keys()) return;
    // A key has at most one pending release: a later call replaces the earlier one.
    std::erase_if(releases_, [key](const KeyEvent& e) { return e.key == key; });
    if (cycle <= wiring_.machine().cycles)
        press(key, false);
    else
        releases_.push_back({cycle, key, false});
}

int64_t Keypad::due() const {
    // INT64_MAX means that nothing is waiting.
    int64_t due = next_ < events_.size() ? events_[next_].cycle : INT64_MAX;
    for (const KeyEvent& e : releases_) due = std::min(due, e.cycle);
    return due;
}

void Keypad::act(Wiring& wiring, int64_t cycle) {
    (void)wiring;
    // Catches up on every event up to `cycle`, not just one, since several may share a cycle or
    // have been passed.
    while (next_ < events_.size() && events_[next_].cycle <= cycle) {
        press(events_[next_].key, events_[next_].down);
        ++next_;
    }
    // The predicate also does the release: press() returns true for keys in range, which
    // release_at() has checked, so each release that is due is carried out and then dropped.
    // Running after the scheduled events, it wins over a press of the same key at the same cycle.
    std::erase_if(releases_, [&](const KeyEvent& e) { return e.cycle <= cycle && press(e.key, false); });
}

void Keypad::reset() {
    down_ = 0;
    next_ = 0;  // the keys go down again at their cycles, counted from the reset
    releases_.clear();
    update();
}

KeypadOnBus::KeypadOnBus(std::string kind, uint16_t data, uint16_t ddr, std::vector<int> rows, std::vector<int> cols,
                         bool pull_up, Wiring& wiring)
    : Keypad(std::move(kind), int(rows.size()), int(cols.size()), pull_up, wiring), data_(data), ddr_(ddr),
      rows_(std::move(rows)), cols_(std::move(cols)) {}

uint8_t KeypadOnBus::levels() const {
    uint8_t v = pull_up_ ? 0xFF : 0x00;  // inputs no key drives: their resistors
    v = uint8_t((v & ~direction_) | (latch_ & direction_));
    for (std::size_t c = 0; c < cols_.size(); ++c) {
        const unsigned line = unsigned(cols_[c]);
        if (direction_ >> line & 1) continue;  // made an output: the latch drives it
        const bool level = column_level(int(c), [&](int r) {
            const unsigned row = unsigned(rows_[size_t(r)]);
            // An input row rests at the resistor's level, which cannot overcome the column's, so a
            // held key in that row does not show.
            return direction_ >> row & 1 ? bool(latch_ >> row & 1) : pull_up_;
        });
        v = uint8_t(level ? v | 1u << line : v & ~(1u << line));
    }
    return v;
}

bool KeypadOnBus::bus_read(uint16_t loc, uint8_t& value, int64_t cycle) {
    (void)cycle;
    value = loc == ddr_ ? direction_ : levels();
    return true;
}

void KeypadOnBus::bus_write(uint16_t loc, uint8_t value, int64_t cycle) {
    (void)cycle;
    (loc == ddr_ ? direction_ : latch_) = value;
}

// The registers are cleared before the base class releases the keys; its update() call does
// nothing here, as the next read works out the levels afresh.
void KeypadOnBus::reset() {
    latch_ = direction_ = 0;
    Keypad::reset();
}

namespace {

// Lines of a port on the bus: "5" or "0-3", each 0 to 7.
bool parse_lines(const std::string& text, std::vector<int>& out) {
    out.clear();
    auto digit = [](char c) { return c >= '0' && c <= '7' ? c - '0' : -1; };
    int first = -1, last = -1;
    if (text.size() == 1) {
        first = last = digit(text[0]);
    } else if (text.size() == 3 && text[1] == '-') {
        first = digit(text[0]);
        last = digit(text[2]);
    }
    // One test refuses all malformed text, because a bad digit is -1: "0-8" gives last = -1, below
    // first, and "3-0" fails the same way.
    if (first < 0 || last < first) return false;
    for (int n = first; n <= last; ++n) out.push_back(n);
    return true;
}

bool attach_keypad_on_bus(const DeviceOption& o, uint16_t data, Wiring& wiring, std::string& error) {
    std::vector<int> rows, cols;
    bool pull_up = false, have_rows = false, have_cols = false, have_ddr = false;
    uint16_t ddr = 0;
    for (const auto& [key, value] : o.settings) {
        if (key == "pull" && (value == "up" || value == "down")) {
            pull_up = value == "up";
        } else if (key == "ddr") {
            // bus_read() and bus_write() tell the two registers apart by address alone, so the
            // addresses must differ.
            if (!parse_bus_address(value, ddr) || ddr == data) {
                error = o.name + ": ddr=" + value + " is not an address of the bus apart from the port's";
                return false;
            }
            have_ddr = true;
        } else if (key == "rows" || key == "cols") {
            std::vector<int>& lines = key == "rows" ? rows : cols;
            // Characters 6 and 8 of the name are the row and column counts, as in "keypad4x3";
            // this relies on a name that is_keypad() accepts.
            const std::size_t wanted = std::size_t(o.name[key == "rows" ? 6 : 8] - '0');
            if (!parse_lines(value, lines) || lines.size() != wanted) {
                error = o.name + ": " + key + "=" + value + " is not " + std::to_string(wanted) + " lines of the port (0-7)";
                return false;
            }
            (key == "rows" ? have_rows : have_cols) = true;
        } else {
            error = o.name + ": no setting \"" + key + "=" + value + "\" (ddr=ADDR, rows=LINES, cols=LINES, pull=up|down)";
            return false;
        }
    }
    if (!have_ddr || !have_rows || !have_cols) {
        error = o.name + "@" + o.bus + " needs ddr=, rows= and cols=";
        return false;
    }
    for (int r : rows)
        for (int c : cols)
            if (r == c) {
                error = o.name + ": line " + std::to_string(r) + " is both a row and a column";
                return false;
            }
    auto& part = wiring.own(std::make_unique<KeypadOnBus>(o.name, data, ddr, rows, cols, pull_up, wiring));
    // Two ranges of one address each, because the direction register need not follow the data
    // register.
    wiring.connect_bus(part, data, data);
    wiring.connect_bus(part, ddr, ddr);
    wiring.connect_clock(part);
    return true;
}

}  // namespace

bool is_keypad(const std::string& name) {
    if (name == "button") return true;
    // The length is tested first, so the indexing that follows stays inside the name.
    return name.size() == 9 && name.rfind("keypad", 0) == 0 && name[6] >= '1' && name[6] <= '4' && name[7] == 'x' &&
           name[8] >= '1' && name[8] <= '4';
}

bool attach_keypad(const DeviceOption& o, Wiring& wiring, std::string& error) {
    const bool button = o.name == "button";
    // A button skips the attempt at an address, so one given an address ends in the error below.
    if (uint16_t data = 0; !button && parse_bus_address(o.bus, data)) return attach_keypad_on_bus(o, data, wiring, error);
    if (o.bus != "pins") {
        error = o.name + "@" + o.bus + (button ? ": a button is on pins (button@pins:...)"
                                               : ": a keypad is on pins (" + o.name + "@pins:...) or at an address of the bus");
        return false;
    }
    std::vector<PinId> rows, cols;
    // Without pull=, a button gets a pull-up and a keypad pull-downs.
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
            // A button has no rows=, so its pin satisfies both halves of the check after the loop.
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
    // Only the columns are tested, since they are the lines the chip reads.
    for (const PinId& c : cols)
        if (!pin_is_input(c)) {
            error = o.name + ": " + pin_name(c) + " cannot be read by the chip";
            return false;
        }
    auto& part = wiring.own(std::make_unique<Keypad>(o.name, rows, cols, pull_up, wiring));
    // Only the rows are watched, each by its bit in its port; a button has none, and its level
    // moves with its key alone. The lists were passed as copies, so `rows` is still whole here.
    for (const PinId& r : rows) wiring.connect_pins(part, r.port, uint8_t(1u << r.n));
    wiring.connect_clock(part);
    return true;
}

}  // namespace korvu::devices
