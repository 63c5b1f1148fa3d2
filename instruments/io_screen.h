// A user I/O screen bound to a machine: its devices drawn with the values of the bytes and pins
// they are bound to, and its input devices (switches, sliders) driving pins.
#pragma once

#include <string>
#include <vector>

#include "cpu/machine.h"
#include "graphics/graphics.h"
#include "instruments/io_definition.h"

namespace korvu::instruments {

class IoScreen {
public:
    explicit IoScreen(std::vector<IoDevice> devices);

    // The whole screen as the machine stands; with `keys` the footer of what the keys do.
    void draw(graphics::Graphics& g, Machine& m, bool keys = true) const;

    // The input device the keys act on (-1: the screen has none).
    int selected() const { return selected_; }
    // Tab: the next input device.
    void select_next();
    // Space: the selected switch changes its pin's level.
    void toggle(Machine& m) const;
    // + and -: the selected slider moves by a fiftieth of its range.
    void nudge(Machine& m, int direction) const;

    const std::vector<IoDevice>& devices() const { return devices_; }

private:
    static bool led_on(const IoDevice& d, const Machine& m, uint8_t byte);
    std::vector<IoDevice> devices_;
    int selected_ = -1;
};

// The footer of the screen: what the keys do.
inline constexpr const char* kIoScreenKeys =
    "[TAB] next input  [SPACE] switch  [+] [-] slider  [RETURN] resume simulation";

// Writes the screen as a PNG; empty on success, else the reason.
std::string write_io_screen_png(const IoScreen& screen, Machine& m, const std::string& path);

}  // namespace korvu::instruments
