#include "instruments/io_screen.h"

#include <algorithm>

#include "graphics/io_elements.h"
#include "graphics/png.h"

namespace korvu::instruments {

using namespace graphics;

namespace {

bool is_input(const IoDevice& d) { return d.kind == IoDevice::switch_ || d.kind == IoDevice::slider; }

bool on_strobe(const IoDevice& d) { return d.pin.kind == PinId::stra || d.pin.kind == PinId::strb; }

// The pin a switch drives: STRA, or a pin of the port whose register it names.
PinId switch_pin(const IoDevice& d) {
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

}  // namespace

IoScreen::IoScreen(std::vector<IoDevice> devices) : devices_(std::move(devices)) { select_next(); }

void IoScreen::select_next() {
    const int n = int(devices_.size());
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
    if (selected_ < 0 || devices_[size_t(selected_)].kind != IoDevice::switch_) return;
    const PinId pin = switch_pin(devices_[size_t(selected_)]);
    m.set_pin(pin, m.pin_value(pin) != 0 ? 0 : 1);
}

void IoScreen::nudge(Machine& m, int direction) const {
    if (selected_ < 0 || devices_[size_t(selected_)].kind != IoDevice::slider) return;
    const IoDevice& d = devices_[size_t(selected_)];
    const double step = (d.max - d.min) / 50;
    m.set_pin(d.pin, std::clamp(m.pin_value(d.pin) + direction * step, d.min, d.max));
}

// An LED on a port's bit, on a strobe pin, or on a part's output (dark while no such part is
// wired).
bool IoScreen::led_on(const IoDevice& d, const Machine& m, uint8_t byte) {
    if (on_strobe(d)) return m.pin_value(d.pin) != 0;
    if (d.part.empty()) return byte >> d.bit & 1;
    const Part* part = m.wiring ? m.wiring->find(d.part) : nullptr;
    return part && (part->outputs() >> d.bit & 1);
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
        const uint8_t byte = m.peek(d.port);
        switch (d.kind) {
            case IoDevice::led: draw_led(g, Led{d.x, d.y, d.title, led_on(d, m, byte)}); break;
            case IoDevice::sseg: {
                const long value = d.digits <= 2 ? byte : long(byte) << 8 | m.peek(uint16_t(d.port + 1));
                seven_segment(g, d.x, d.y, d.digits, value, d.title);
                break;
            }
            case IoDevice::gauge: gauge(g, d.x, d.y, d.min + byte / 255.0 * (d.max - d.min), d.min, d.max, d.title, true); break;
            case IoDevice::switch_:
                toggle_switch(g, d.x, d.y, m.pin_value(switch_pin(d)) != 0, d.title, int(i) == selected_);
                break;
            case IoDevice::slider:
                slider(g, d.x, d.y, m.pin_value(d.pin), d.min, d.max, d.title, int(i) == selected_);
                break;
        }
    }
    if (keys) {
        g.set_color(white);
        g.out_text_xy(10, g.max_y() - 20, kIoScreenKeys);
    }
}

std::string write_io_screen_png(const IoScreen& screen, Machine& m, const std::string& path) {
    Graphics g;
    g.register_font(triplex_font);
    g.init(nullptr);
    screen.draw(g, m, false);  // no key line: a file takes no keys
    return write_png(g.frame(), path);
}

}  // namespace korvu::instruments
