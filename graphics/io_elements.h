// The drawing elements of user I/O screens: LEDs, seven-segment displays and gauges, as
// iodemo introduced them, and the two input devices, a switch and a slider.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/graphics.h"

namespace korvu::graphics {

// A rectangle of the screen, both corners inside: where an element takes the mouse.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool contains(int x, int y) const { return x >= left && x <= right && y >= top && y <= bottom; }
};

struct Led {
    int x = 0, y = 0;
    std::string title;
    bool on = false;
};

// Draws an LED (lit in yellow, else dark) with its title centred below.
void draw_led(Graphics& g, const Led& led);

// The segments lit for hexadecimal digit 0-15: bit 0 the top segment, then clockwise (upper
// right, lower right, bottom, lower left, upper left), bit 6 the middle one.
uint8_t segment_pattern(int digit);
// The hexadecimal digits a display of `digits` shows for `value`: at most four, most
// significant first, every one F when the value does not fit (or is negative).
std::string display_digits(long value, int digits);

// A box of seven-segment digits at (x, y) with its title above; with five or more digits asked
// for, four are shown and an overflow dot.
void seven_segment(Graphics& g, int x, int y, int digits, long value, std::string_view title);

// The needle's angle in degrees for `value` on a gauge from `left` to `right`.
int needle_angle(double value, double left, double right);
// A dial from 10 to 170 degrees with its end values, title and needle.
// `clear_labels`: the right end's figure as far from the dial as the left one's (iodemo's stands
// against the dial's edge).
void gauge(Graphics& g, int x, int y, double value, double left, double right, std::string_view title,
           bool clear_labels = false);

// The frame around an input element: yellow when it is the one the keys act on, else unseen.
void selection(Graphics& g, const Box& box, bool selected);

// `text` centred on x, its top at y.
void centred_text(Graphics& g, int x, int y, std::string_view text);

// A toggle switch at (x, y): a slot with its lever up ("ON") or down ("OFF"), the title below;
// `selected` frames it.
void toggle_switch(Graphics& g, int x, int y, bool on, std::string_view title, bool selected);
// The switch's frame, where a click flips it.
Box switch_box(int x, int y);
// A horizontal slider at (x, y), 100 pixels long, its knob at `value` between `low` and
// `high`, the value above in volts and the title below; `selected` frames it.
void slider(Graphics& g, int x, int y, double value, double low, double high, std::string_view title,
            bool selected);
// The slider's frame, where the mouse takes its knob.
Box slider_box(int x, int y);
// The value of a slider at (x, y) whose knob is dragged to column `at` (kept within its track).
double slider_value_at(int x, int at, double low, double high);

}  // namespace korvu::graphics
