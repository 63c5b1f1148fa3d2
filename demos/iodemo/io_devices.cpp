#include "demos/iodemo/io_devices.h"

#include <algorithm>
#include <cmath>

namespace korvu::demos::iodemo {

using namespace graphics;

namespace {

constexpr int kShownDigits = 4;  // a display shows at most this many

// Segments a, b, c, d, e, f, g of a figure 10 wide and 20 high, in its own upright units, and
// the step inwards of the second line that makes each segment two pixels thick.
struct SegmentLine {
    int u1, r1, u2, r2;
    int du, dr;
};
constexpr std::array<SegmentLine, 7> kSegments = {{
    {1, 0, 9, 0, 0, 1},      // a, top
    {10, 1, 10, 9, -1, 0},   // b, upper right
    {10, 11, 10, 19, -1, 0}, // c, lower right
    {1, 20, 9, 20, 0, -1},   // d, bottom
    {0, 11, 0, 19, 1, 0},    // e, lower left
    {0, 1, 0, 9, 1, 0},      // f, upper left
    {1, 10, 9, 10, 0, 1},    // g, middle
}};

constexpr std::array<uint8_t, 16> kHexSegments = {
    0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07,  // 0-7
    0x7F, 0x6F, 0x77, 0x7C, 0x39, 0x5E, 0x79, 0x71,  // 8, 9, A, b, C, d, E, F
};

constexpr int kSegmentColour = red;

// The figure leans right: each row is shifted left by 3 pixels per 10 rows below its top.
Point figure_point(int x, int y, int u, int r) { return {x + u + (3 * (20 - r)) / 10 - 6, y + r}; }

void draw_digit(Graphics& g, int x, int y, int digit) {
    g.set_color(kSegmentColour);
    const uint8_t lit = segment_pattern(digit);
    for (size_t s = 0; s < kSegments.size(); ++s) {
        if (!(lit & (1u << s))) continue;
        const SegmentLine& l = kSegments[s];
        for (int k = 0; k < 2; ++k) {
            const Point a = figure_point(x, y, l.u1 + k * l.du, l.r1 + k * l.dr);
            const Point b = figure_point(x, y, l.u2 + k * l.du, l.r2 + k * l.dr);
            g.line(a.x, a.y, b.x, b.y);
        }
    }
}

void centred_text(Graphics& g, int x, int y, std::string_view text) {
    g.set_text_justify(center_text, top_text);
    g.out_text_xy(x, y, text);
    g.set_text_justify(left_text, top_text);
}

void heading(Graphics& g, std::string_view text) {
    g.set_text_style(triplex_font, horiz_dir, 2);
    g.out_text_xy(220, 30, text);
    g.set_text_style(default_font, horiz_dir, 1);
}

// The animated devices of the second screen and what they show in pass n.
struct DisplayRow {
    const char* title;
    int x, y, digits;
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
constexpr std::array<int, LedTable::kCapacity> kLedPeriods = {2, 6, 3, 5, 7, 11};

}  // namespace

bool LedTable::add(Led led) {
    if (count_ >= kCapacity) return false;
    leds_[size_t(count_++)] = std::move(led);
    return true;
}

void draw_led(Graphics& g, const Led& led) {
    if (led.on)
        g.set_fill_style(interleave_fill, 62);
    else
        g.set_fill_style(empty_fill, 0);
    g.fill_ellipse(led.x, led.y, 5, 5);
    centred_text(g, led.x, led.y + 20, led.title);
}

void led(Graphics& g, LedTable& table, int x, int y, std::string_view title, bool on) {
    const Led l{x, y, std::string(title), on};
    draw_led(g, l);
    table.add(l);
}

uint8_t segment_pattern(int digit) { return kHexSegments[size_t(digit & 15)]; }

std::string display_digits(long value, int digits) {
    const int n = std::clamp(digits, 1, kShownDigits);
    const long limit = 1L << (4 * n);
    if (value < 0 || value >= limit) return std::string(size_t(n), 'F');
    std::string out(size_t(n), '0');
    for (int i = n - 1; i >= 0; --i, value >>= 4) out[size_t(i)] = "0123456789ABCDEF"[value & 15];
    return out;
}

void seven_segment(Graphics& g, int x, int y, int digits, long value, std::string_view title) {
    digits = std::max(digits, 1);
    g.set_color(63);
    g.out_text_xy(x, y - 10, title);
    const int right = x + 17 * digits + 4, bottom = y + 30;
    g.set_fill_style(solid_fill, cyan);
    g.bar(x, y, right, bottom);
    g.set_color(red);
    g.rectangle(x, y, right, bottom);
    if (digits > kShownDigits) {
        g.set_fill_style(interleave_fill, red);
        g.fill_ellipse(x + 5, y + 4, 2, 2);
    }
    const std::string shown = display_digits(value, digits);
    for (size_t i = 0; i < shown.size(); ++i) {
        const char c = shown[i];
        draw_digit(g, x + 14 * int(i) + 10, y + 5, c <= '9' ? c - '0' : c - 'A' + 10);
    }
    g.set_color(white);
}

int needle_angle(double value, double left, double right) {
    if (value < left) value = left + 0.5;
    if (value > right) value = right - 0.5;
    // A gauge from 0: 160 degrees across the scale, right to left.
    if (left == 0 && right > 0) return std::abs(int(value * 160 / (std::abs(left) + std::abs(right)) - 160));
    // Any other: the value's place between the ends, kept on the dial.
    const double place = right == left ? 0.5 : std::clamp((value - left) / (right - left), 0.0, 1.0);
    return 170 - int(160 * place);
}

void gauge(Graphics& g, int x, int y, double value, double left, double right, std::string_view title) {
    g.set_fill_style(solid_fill, cyan);
    g.pie_slice(x, y, 10, 170, 30);
    const std::string left_text = std::to_string(long(left)), right_text = std::to_string(long(right));
    centred_text(g, x - g.text_width(left_text) / 2 - 37, y - 10, left_text);
    centred_text(g, x + g.text_width(right_text) / 2 + 29, y - 10, right_text);
    centred_text(g, x, y + 10, title);
    const int angle = needle_angle(value, left, right);
    g.set_color(0);
    g.pie_slice(x, y, angle, angle + 1, 25);
    g.set_color(63);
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
    for (int i = 0; i < LedTable::kCapacity; ++i) led(g, leds, 110 + 80 * i, 100, kLedTitles[size_t(i)], i % 2 == 1);
}

void io_pass(Graphics& g, LedTable& leds, int n) {
    for (int i = 0; i < leds.count(); ++i) {
        leds[i].on = n % kLedPeriods[size_t(i)] != 0;
        draw_led(g, leds[i]);
    }
    for (const DisplayRow& d : kDisplays) seven_segment(g, d.x, d.y, d.digits, d.value(n), d.title);
    for (const GaugeRow& r : kGauges) gauge(g, r.x, r.y, r.value(n), r.left, r.right, r.title);
}

}  // namespace korvu::demos::iodemo
