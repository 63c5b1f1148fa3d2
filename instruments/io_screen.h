// A user I/O screen bound to a machine: its devices drawn with the values of the bytes, pins
// and parts they are bound to, and its input devices (switches, sliders, keypads and buttons)
// driving pins and parts, by the keys and by the mouse.
//
// The keys: Tab selects the next input device, Space flips the selected switch or presses
// the selected button, + and - move the selected slider, and a key's label presses that key
// of the selected keypad (else of the first keypad that has the label). The mouse: a click
// flips a switch, presses a key or a button for as long as it is held, and a press on a
// slider moves its knob there and drags it. A key pressed stays down for a tap's time at
// least (kTapMs of the chip's time), so that a program scanning the keys sees every press.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "graphics/graphics.h"
#include "instruments/io_definition.h"

namespace korvu::instruments {

inline constexpr int kTapMs = 100;

class IoScreen {
public:
    explicit IoScreen(std::vector<IoDevice> devices);

    // The whole screen as the machine stands; with `keys` the footer of what the keys do.
    void draw(graphics::Graphics& g, Machine& m, bool keys = true) const;

    // The input device the keys act on (-1: the screen has none).
    int selected() const { return selected_; }
    // Tab: the next input device.
    void select_next();
    // Space: the selected switch changes its pin's level; the selected button is pressed.
    void toggle(Machine& m) const;
    // + and -: the selected slider moves by a fiftieth of its range.
    void nudge(Machine& m, int direction) const;
    // A key typed at the screen (Tab, Space, +, -, a keypad's label); false when it is none
    // of the screen's.
    bool key(Machine& m, int key);
    // The mouse on the screen.
    void pointer(Machine& m, const graphics::PointerEvent& e);

    const std::vector<IoDevice>& devices() const { return devices_; }

private:
    static bool led_on(const IoDevice& d, const Machine& m, uint8_t byte);
    static uint8_t gauge_byte(const IoDevice& d, const Machine& m);
    void draw_part(graphics::Graphics& g, const Machine& m, size_t i) const;
    void release_held(Machine& m);
    std::vector<IoDevice> devices_;
    int selected_ = -1;
    // What the mouse holds: a slider's knob, or a key of a keypad or button (-1: nothing).
    int held_device_ = -1, held_key_ = -1;
    int64_t held_since_ = 0;
};

// The labels of a keypad of `rows` x `columns` keys when its definition gives none: a
// telephone's layout for 4 x 4 and 4 x 3, else the keys' numbers in hexadecimal.
std::string default_labels(int rows, int columns);

// The footer of the screen: what the keys do.
inline constexpr const char* kIoScreenKeys =
    "[TAB] next input  [SPACE] switch  [+] [-] slider  [RETURN] resume simulation";

// Writes the screen as a PNG; empty on success, else the reason.
std::string write_io_screen_png(const IoScreen& screen, Machine& m, const std::string& path);

}  // namespace korvu::instruments
