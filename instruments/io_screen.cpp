/*
 * Draws the bound devices of a user I/O screen and turns typed keys and mouse events into pin
 * levels and key presses on the machine. A device holds no value of its own: each draw takes it
 * afresh from memory, a pin or a wired part, and input goes straight to the machine, so the next
 * picture shows it. Keys act through selected_, while a mouse press also records what it holds,
 * which later drag and release events use. Parts are looked up by name at each use, so one that is
 * not wired is skipped by input and named in the picture.
 */
#include "instruments/io_screen.h"

#include <algorithm>
#include <cctype>

#include "devices/keypad.h"
#include "devices/lcd.h"
#include "graphics/io_elements.h"
#include "graphics/part_elements.h"
#include "graphics/png.h"

namespace korvu::instruments {

using namespace graphics;

namespace {

bool is_input(const IoDevice& d) {
    return d.kind == IoDevice::switch_ || d.kind == IoDevice::slider || d.kind == IoDevice::keypad ||
           d.kind == IoDevice::button;
}

bool on_strobe(const IoDevice& d) { return d.pin.kind == PinId::stra || d.pin.kind == PinId::strb; }

// The pin a switch drives: STRA, or a pin of the port whose register it names.
PinId switch_pin(const IoDevice& d) {
    // The low six bits of the address choose the port, wherever the register block lies: $1003 &
    // $3F is $03, so port=$1003,bit=2 drives bit 2 of port C. An address not listed here means
    // port A.
    if (on_strobe(d)) return d.pin;
    Port p = Port::A;
    switch (d.port & 0x3F) {
        case 0x03: p = Port::C; break;
        case 0x08: p = Port::D; break;
        case 0x0A: p = Port::E; break;
        default: break;
    }
    return PinId{PinId::bit, p, uint8_t(d.bit)};
}

// Null without a wiring. The casts below turn null, or a part of another class, into null too, so
// callers have one pointer to test.
Part* part_of(const IoDevice& d, const Machine& m) { return m.wiring ? m.wiring->find(d.part) : nullptr; }
// A push-button is reached as a Keypad as well, its contact being key 0.
devices::Keypad* keypad_of(const IoDevice& d, const Machine& m) {
    return dynamic_cast<devices::Keypad*>(part_of(d, m));
}
const devices::Lcd* lcd_of(const IoDevice& d, const Machine& m) { return dynamic_cast<const devices::Lcd*>(part_of(d, m)); }

// The keys as they stand now: bit n of `down` is key n, the same number that indexes the labels.
KeyMatrix key_matrix_of(const IoDevice& d, const devices::Keypad& k) {
    KeyMatrix keys{k.rows(), k.columns(), d.labels.empty() ? default_labels(k.rows(), k.columns()) : d.labels, 0};
    for (int n = 0; n < k.keys(); ++n)
        if (k.down(n)) keys.down |= 1u << n;
    return keys;
}

// clock_freq is in MHz, so times 1000 it gives cycles per millisecond: at 2 MHz a tap lasts 2 *
// 1000 * 100 = 200000 cycles.
int64_t tap_cycles(const Machine& m) { return int64_t(m.clock_freq * 1000.0 * kTapMs); }

// A key down now and up a tap later; the machine looks at the parts' due times again.
void tap(Machine& m, devices::Keypad& k, int key) {
    k.press(key, true);
    k.release_at(key, m.cycles + tap_cycles(m));
    m.wiring_changed();
}

LcdGlass glass_of(const devices::Hd44780& c, int64_t cycle) {
    LcdGlass glass;
    glass.rows = c.lines();
    // Codes below 16 stay as they are, since they name characters the program defined in CGRAM,
    // which is copied below; the others go through the controller's character ROM.
    for (std::string& row : glass.rows)
        for (char& ch : row)
            if (uint8_t(ch) >= 16) ch = char(devices::rom_character(uint8_t(ch)));
    glass.columns = c.geometry().columns;
    for (int a = 0; a < 64; ++a) glass.cgram.push_back(c.cgram(uint8_t(a)));
    glass.display_on = c.display_on();
    // Cursor and blink are set only when the cursor has a cell on the glass; otherwise the glass
    // keeps its defaults for them.
    if (c.cursor_cell(glass.cursor_row, glass.cursor_column)) {
        glass.cursor_on = c.cursor_on();
        glass.blink_dark = c.blink_on() && c.blink_lit(cycle);
    }
    return glass;
}

}  // namespace

std::string default_labels(int rows, int columns) {
    if (rows == 4 && columns == 4) return "123A456B789C*0#D";
    if (rows == 4 && columns == 3) return "123456789*0#";
    std::string out;
    // Past 16 keys the digits start again, so key 16 is labelled 0 like key 0, and typing 0
    // presses the first of them.
    for (int n = 0; n < rows * columns; ++n) out += "0123456789ABCDEF"[n & 15];
    return out;
}

IoScreen::IoScreen(std::vector<IoDevice> devices) : devices_(std::move(devices)) { select_next(); }

void IoScreen::select_next() {
    const int n = int(devices_.size());
    // Starts after the selected device and goes round to it last, so a sole input device stays
    // selected. From -1 the search begins at device 0, which is how the constructor picks the
    // first one. With no devices the loop, and its division by n, is never entered.
    for (int k = 1; k <= n; ++k) {
        const int i = (selected_ + k + n) % n;
        if (is_input(devices_[size_t(i)])) {
            selected_ = i;
            return;
        }
    }
    selected_ = -1;
}

void IoScreen::toggle(Machine& m) const {
    if (selected_ < 0) return;
    const IoDevice& d = devices_[size_t(selected_)];
    // A typed key brings no release, so the button gets a tap with its release already timed.
    if (d.kind == IoDevice::button) {
        if (devices::Keypad* k = keypad_of(d, m)) tap(m, *k, 0);
        return;
    }
    if (d.kind != IoDevice::switch_) return;
    const PinId pin = switch_pin(d);
    m.set_pin(pin, m.pin_value(pin) != 0 ? 0 : 1);
}

void IoScreen::nudge(Machine& m, int direction) const {
    if (selected_ < 0 || devices_[size_t(selected_)].kind != IoDevice::slider) return;
    const IoDevice& d = devices_[size_t(selected_)];
    // With min=0 and max=5 a step is 0.1 V. It is taken from the pin's present level, whatever set
    // that, and the clamp holds it at the ends of the range; min must not exceed max.
    const double step = (d.max - d.min) / 50;
    m.set_pin(d.pin, std::clamp(m.pin_value(d.pin) + direction * step, d.min, d.max));
}

// The keys handled in the switch come before any label, and count as taken even when the selected
// device has no use for them.
bool IoScreen::key(Machine& m, int key) {
    switch (key) {
        case '\t': select_next(); return true;
        case ' ': toggle(m); return true;
        case '+': case '=': nudge(m, +1); return true;
        case '-': nudge(m, -1); return true;
        default: break;
    }
    // Only printable characters can be labels; the check also keeps the value within what toupper
    // accepts.
    if (key <= ' ' || key > '~') return false;
    const char typed = char(std::toupper(key));
    // The selected keypad first, then the others in their order.
    std::vector<size_t> order;
    // The selected device appears in the list twice, which does no harm: a second look at it finds
    // no more than the first, and one that is no keypad is skipped.
    if (selected_ >= 0) order.push_back(size_t(selected_));
    for (size_t i = 0; i < devices_.size(); ++i) order.push_back(i);
    for (size_t i : order) {
        const IoDevice& d = devices_[i];
        if (d.kind != IoDevice::keypad) continue;
        devices::Keypad* k = keypad_of(d, m);
        if (!k) continue;
        const KeyMatrix keys = key_matrix_of(d, *k);
        // Bounded by both counts, as labels= may give more or fewer characters than the part has
        // keys. Both sides are compared in upper case, so a typed "a" presses "A".
        for (size_t n = 0; n < keys.labels.size() && int(n) < k->keys(); ++n)
            if (std::toupper(keys.labels[n]) == typed) {
                tap(m, *k, int(n));
                return true;
            }
    }
    return false;
}

void IoScreen::release_held(Machine& m) {
    // A held slider has no held key, so letting it go only forgets it and its pin keeps the last
    // level.
    if (held_device_ >= 0 && held_key_ >= 0)
        if (devices::Keypad* k = keypad_of(devices_[size_t(held_device_)], m)) {
            // At 2 MHz a key pressed at cycle 1000000 and let go at 1050000 stays down until
            // 1200000; let go at 1300000, it is released at once.
            k->release_at(held_key_, std::max(m.cycles, held_since_ + tap_cycles(m)));
            m.wiring_changed();
        }
    held_device_ = held_key_ = -1;
}

void IoScreen::pointer(Machine& m, const PointerEvent& e) {
    if (e.kind == PointerEvent::release) {
        release_held(m);
        return;
    }
    if (e.kind == PointerEvent::drag) {
        // Only a slider follows a drag. Just the x of the pointer counts, so the knob keeps
        // following when the pointer leaves the slider's box.
        if (held_device_ < 0 || held_key_ >= 0) return;
        const IoDevice& d = devices_[size_t(held_device_)];
        m.set_pin(d.pin, slider_value_at(d.x, e.x, d.min, d.max));
        return;
    }
    release_held(m);  // a press without its release (the window lost it) lets go first
    // The first device in the definition's order whose box holds the point takes the press;
    // `continue` inside the switch goes on to the next device.
    for (size_t i = 0; i < devices_.size(); ++i) {
        const IoDevice& d = devices_[i];
        switch (d.kind) {
            case IoDevice::switch_:
                if (!switch_box(d.x, d.y).contains(e.x, e.y)) continue;
                selected_ = int(i);
                toggle(m);
                return;
            case IoDevice::slider:
                if (!slider_box(d.x, d.y).contains(e.x, e.y)) continue;
                selected_ = int(i);
                held_device_ = int(i);
                m.set_pin(d.pin, slider_value_at(d.x, e.x, d.min, d.max));
                return;
            case IoDevice::keypad:
            case IoDevice::button: {
                devices::Keypad* k = keypad_of(d, m);
                if (!k) continue;
                int key = -1;
                if (d.kind == IoDevice::button)
                    key = push_button_box(d.x, d.y).contains(e.x, e.y) ? 0 : -1;
                else if (key_matrix_box(d.x, d.y, key_matrix_of(d, *k)).contains(e.x, e.y))
                    key = key_at(d.x, d.y, key_matrix_of(d, *k), e.x, e.y);
                else
                    continue;
                selected_ = int(i);
                if (key < 0) return;  // between two keys
                k->press(key, true);
                // The key has no release time yet: release_held sets it from held_since_ when the
                // mouse button comes up.
                held_device_ = int(i), held_key_ = key, held_since_ = m.cycles;
                return;
            }
            default: continue;
        }
    }
}

// A GAUGE on a part: the byte of its outputs (0 while no such part is wired).
uint8_t IoScreen::gauge_byte(const IoDevice& d, const Machine& m) {
    // With outputs of $A53C, byte=0 shows $3C and byte=1 shows $A5.
    const Part* part = part_of(d, m);
    return part ? uint8_t(part->outputs() >> (8 * d.byte)) : 0;
}

// An LED on a port's bit, on a strobe pin, or on a part's output (dark while no such part is
// wired).
bool IoScreen::led_on(const IoDevice& d, const Machine& m, uint8_t byte) {
    // The strobe is tested first, then the part; `byte` counts only for an LED that has neither.
    if (on_strobe(d)) return m.pin_value(d.pin) != 0;
    if (d.part.empty()) return byte >> d.bit & 1;
    const Part* part = part_of(d, m);
    return part && (part->outputs() >> d.bit & 1);
}

// An LCD, keypad or button, as its part stands; a part not wired is said by name.
void IoScreen::draw_part(Graphics& g, const Machine& m, size_t i) const {
    const IoDevice& d = devices_[i];
    const bool selected = int(i) == selected_;
    if (d.kind == IoDevice::lcd) {
        if (const devices::Lcd* lcd = lcd_of(d, m)) {
            lcd_glass(g, d.x, d.y, glass_of(lcd->controller(), m.cycles), d.title);
            return;
        }
    } else if (const devices::Keypad* k = keypad_of(d, m)) {
        if (d.kind == IoDevice::keypad)
            key_matrix(g, d.x, d.y, key_matrix_of(d, *k), d.title, selected);
        else
            push_button(g, d.x, d.y, k->down(0), d.title, selected);
        return;
    }
    // Reached also when a part of that name is wired but is of another kind than the device needs.
    g.set_color(white);
    g.out_text_xy(d.x, d.y, d.title);
    g.set_color(light_red);
    g.out_text_xy(d.x, d.y + 12, "no part " + d.part);
    g.set_color(white);
}

void IoScreen::draw(Graphics& g, Machine& m, bool keys) const {
    g.set_bk_color(dark_grey);
    g.set_fill_style(interleave_fill, light_blue);
    g.rectangle(0, 0, g.max_x(), g.max_y());
    g.set_color(white);
    g.set_text_style(triplex_font, horiz_dir, 2);
    g.out_text_xy(220, 30, "KORVU User I/O Screen");
    g.set_text_style(default_font, horiz_dir, 1);
    for (size_t i = 0; i < devices_.size(); ++i) {
        const IoDevice& d = devices_[i];
        if (shows_part(d.kind)) {
            draw_part(g, m, i);
            continue;
        }
        // Read for every remaining device, though one bound to a pin or a part does not use it.
        const uint8_t byte = m.peek(d.port);
        switch (d.kind) {
            case IoDevice::led: draw_led(g, Led{d.x, d.y, d.title, led_on(d, m, byte)}); break;
            case IoDevice::sseg: {
                // The high byte comes first: $12 at port and $34 at port + 1 make $1234. The cast
                // wraps the address after $FFFF to $0000.
                const long value = d.digits <= 2 ? byte : long(byte) << 8 | m.peek(uint16_t(d.port + 1));
                seven_segment(g, d.x, d.y, d.digits, value, d.title);
                break;
            }
            case IoDevice::gauge: {
                const double shown = d.part.empty() ? byte : gauge_byte(d, m);
                // Byte 0 stands at min and 255 at max; with min=0 and max=10, byte 128 shows as
                // about 5.02.
                gauge(g, d.x, d.y, d.min + shown / 255.0 * (d.max - d.min), d.min, d.max, d.title, true);
                break;
            }
            case IoDevice::switch_:
                toggle_switch(g, d.x, d.y, m.pin_value(switch_pin(d)) != 0, d.title, int(i) == selected_);
                break;
            case IoDevice::slider:
                slider(g, d.x, d.y, m.pin_value(d.pin), d.min, d.max, d.title, int(i) == selected_);
                break;
            default: break;
        }
    }
    if (keys) {
        g.set_color(white);
        g.out_text_xy(10, g.max_y() - 20, kIoScreenKeys);
    }
}

std::string write_io_screen_png(const IoScreen& screen, Machine& m, const std::string& path) {
    Graphics g;
    // The heading is drawn in the triplex font, so this fresh Graphics needs it registered before
    // draw runs.
    g.register_font(triplex_font);
    g.init(nullptr);
    screen.draw(g, m, false);  // no key line: a file takes no keys
    return write_png(g.frame(), path);
}

}  // namespace korvu::instruments
