/*
 * Draws the two iodemo screens from fixed tables of positions, titles and value functions. Each
 * screen first clears the caller's LedTable and then fills it while drawing its LEDs. io_pass
 * relies on that table: it sets new states in the registered LEDs and redraws them, then draws
 * displays and gauges with values computed from the pass number alone. It therefore has to follow
 * io_screen, whose LED order matches the periods used for blinking.
 */
#include "demos/iodemo/io_devices.h"

#include <algorithm>
#include <cmath>

namespace korvu::demos::iodemo {

using namespace graphics;

namespace {

void heading(Graphics& g, std::string_view text) {
    // The large font is for the heading only; the default is set again so that text drawn
    // afterwards is small.
    g.set_text_style(triplex_font, horiz_dir, 2);
    g.out_text_xy(220, 30, text);
    g.set_text_style(default_font, horiz_dir, 1);
}

// The animated devices of the second screen and what they show in pass n.
struct DisplayRow {
    const char* title;
    int x, y, digits;
    // Computes the number shown from the pass; Servo 4, for example, goes from 0 to 45 over passes
    // 0 to 15.
    long (*value)(int n);
};
const DisplayRow kDisplays[] = {
    {"Servo 1", 50, 180, 2, [](int n) { return long(n); }},
    {"Servo 2", 200, 180, 2, [](int n) { return long(n + 10); }},
    {"Servo 3", 350, 180, 2, [](int n) { return long(n / 2); }},
    {"Servo 4", 500, 180, 2, [](int n) { return long(3 * n); }},
    {"Motor 1", 50, 250, 2, [](int n) { return long(n + 21); }},
    {"Motor 2", 200, 250, 2, [](int n) { return long(n / 4); }},
    {"Motor 3", 350, 250, 3, [](int n) { return long(4 * n); }},
    {"Motor 4", 500, 250, 3, [](int n) { return long(5 * n); }},
    {"Angle", 50, 400, 2, [](int n) { return long(n + 25); }},
    {"Temp \xF8 C", 250, 400, 7, [](int n) { return long(15 * n); }},
};

struct GaugeRow {
    const char* title;
    int x, y;
    double left, right;
    double (*value)(int n);
};
// VDC divides as integers before converting, so its needle moves every second pass: passes 4 and 5
// both give 2.0.
const GaugeRow kGauges[] = {
    {"VAC", 550, 350, 0, 10, [](int n) { return double(n); }},
    {"VDC", 550, 410, -5, 5, [](int n) { return double(n / 2); }},
    {"Turbine Temp", 420, 350, -9, 9, [](int n) { return 2.5 * n; }},
    {"Wind Speed", 420, 410, -5, 5, [](int n) { return (n + 1.7) / 2.0; }},
};

// The six LEDs of the second screen; LED i is lit in pass n when n is not a multiple of its
// period, so that each blinks at its own rate.
constexpr std::array<const char*, LedTable::kCapacity> kLedTitles = {"Power", "Left", "Right", "Stop", "Heater On",
                                                                     "Failure"};
// In pass 0 all six are dark. In pass 6 the periods 2, 6 and 3 divide evenly, so the first three
// are dark and the others lit.
constexpr std::array<int, LedTable::kCapacity> kLedPeriods = {2, 6, 3, 5, 7, 11};

}  // namespace

bool LedTable::add(Led led) {
    if (count_ >= kCapacity) return false;
    leds_[size_t(count_++)] = std::move(led);
    return true;
}

// The LED is drawn whether or not the table has room; one that did not fit would never be redrawn
// by io_pass.
void led(Graphics& g, LedTable& table, int x, int y, std::string_view title, bool on) {
    const Led l{x, y, std::string(title), on};
    draw_led(g, l);
    table.add(l);
}

void sample_screen(Graphics& g, LedTable& leds) {
    leds.clear();
    heading(g, "Sample User Screen Simultation");
    led(g, leds, 100, 100, "Power", true);
    seven_segment(g, 100, 170, 2, 32, "Count");
    gauge(g, 100, 300, 0, 10, 8, "Strain");
    g.out_text_xy(10, 430, "Press [RETURN] to continue...");
}

void io_screen(Graphics& g, LedTable& leds) {
    leds.clear();
    heading(g, "Sample KORVU I/O Simultation");
    g.set_bk_color(dark_grey);
    g.set_fill_style(interleave_fill, light_blue);
    g.rectangle(0, 0, g.max_x(), g.max_y());
    // The LEDs stand 80 pixels apart, at x = 110 to 510. Every second one starts lit, until the
    // first io_pass sets the states by period.
    for (int i = 0; i < LedTable::kCapacity; ++i) led(g, leds, 110 + 80 * i, 100, kLedTitles[size_t(i)], i % 2 == 1);
}

void io_pass(Graphics& g, LedTable& leds, int n) {
    // Index i picks both the LED and its period, so the table must hold the LEDs in the order of
    // kLedTitles.
    for (int i = 0; i < leds.count(); ++i) {
        leds[i].on = n % kLedPeriods[size_t(i)] != 0;
        draw_led(g, leds[i]);
    }
    for (const DisplayRow& d : kDisplays) seven_segment(g, d.x, d.y, d.digits, d.value(n), d.title);
    for (const GaugeRow& r : kGauges) gauge(g, r.x, r.y, r.value(n), r.left, r.right, r.title);
}

}  // namespace korvu::demos::iodemo
