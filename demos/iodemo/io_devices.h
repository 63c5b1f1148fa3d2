// The user I/O devices of iodemo (LEDs, seven-segment displays, gauges) and its two screens:
// the sample user screen and the animated input/output screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/graphics.h"

namespace korvu::demos::iodemo {

struct Led {
    int x = 0, y = 0;
    std::string title;
    bool on = false;
};

// The LEDs a screen has registered, in order, so that they can be redrawn with new states.
// Each screen starts its own table.
class LedTable {
public:
    static constexpr int kCapacity = 6;  // the most LEDs a screen has

    // Adds an LED; false (and nothing changes) when the table is full.
    bool add(Led led);
    void clear() { count_ = 0; }
    int count() const { return count_; }
    Led& operator[](int i) { return leds_[size_t(i)]; }

private:
    std::array<Led, kCapacity> leds_{};
    int count_ = 0;
};

// Draws an LED (lit in yellow, else dark) with its title centred below.
void draw_led(graphics::Graphics& g, const Led& led);
// Draws an LED and registers it in `table`.
void led(graphics::Graphics& g, LedTable& table, int x, int y, std::string_view title, bool on);

// The segments lit for hexadecimal digit 0-15: bit 0 the top segment, then clockwise (upper
// right, lower right, bottom, lower left, upper left), bit 6 the middle one.
uint8_t segment_pattern(int digit);
// The hexadecimal digits a display of `digits` shows for `value`: at most four, most
// significant first, every one F when the value does not fit (or is negative).
std::string display_digits(long value, int digits);

// A box of seven-segment digits at (x, y) with its title above; with five or more digits asked
// for, four are shown and an overflow dot.
void seven_segment(graphics::Graphics& g, int x, int y, int digits, long value, std::string_view title);

// The needle's angle in degrees for `value` on a gauge from `left` to `right`.
int needle_angle(double value, double left, double right);
// A dial from 10 to 170 degrees with its end values, title and needle.
void gauge(graphics::Graphics& g, int x, int y, double value, double left, double right, std::string_view title);

// The first screen: one LED, one display and one gauge, as a user definition file would place them.
void sample_screen(graphics::Graphics& g, LedTable& leds);
// The second screen without its animated devices: the frame and the six LEDs.
void io_screen(graphics::Graphics& g, LedTable& leds);
// Pass `n` (0-15) of the second screen's animation: the LEDs blink, displays and gauges move.
void io_pass(graphics::Graphics& g, LedTable& leds, int n);
inline constexpr int kPasses = 16;

}  // namespace korvu::demos::iodemo
