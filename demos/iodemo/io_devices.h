// The user I/O devices of iodemo (LEDs, seven-segment displays, gauges) and its two screens:
// the sample user screen and the animated input/output screen.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "graphics/graphics.h"
#include "graphics/io_elements.h"

namespace korvu::demos::iodemo {

// The drawing elements are the graphics layer's, which the simulator's user screens share.
using graphics::Led;
using graphics::draw_led;
using graphics::segment_pattern;
using graphics::display_digits;
using graphics::seven_segment;
using graphics::needle_angle;
using graphics::gauge;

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

// Draws an LED and registers it in `table`.
void led(graphics::Graphics& g, LedTable& table, int x, int y, std::string_view title, bool on);

// The first screen: one LED, one display and one gauge, as a user definition file would place them.
void sample_screen(graphics::Graphics& g, LedTable& leds);
// The second screen without its animated devices: the frame and the six LEDs.
void io_screen(graphics::Graphics& g, LedTable& leds);
// Pass `n` (0-15) of the second screen's animation: the LEDs blink, displays and gauges move.
void io_pass(graphics::Graphics& g, LedTable& leds, int n);
inline constexpr int kPasses = 16;

}  // namespace korvu::demos::iodemo
