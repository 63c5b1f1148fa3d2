#include "graphics/io_elements.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace korvu::graphics {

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

constexpr int kSliderTrack = 100;  // pixels from the slider's low end to its high one

}  // namespace

void selection(Graphics& g, const Box& box, bool selected) {
    g.set_color(selected ? yellow : g.get_bk_color());
    g.rectangle(box.left, box.top, box.right, box.bottom);
    g.set_color(white);
}

void centred_text(Graphics& g, int x, int y, std::string_view text) {
    g.set_text_justify(center_text, top_text);
    g.out_text_xy(x, y, text);
    g.set_text_justify(left_text, top_text);
}

void draw_led(Graphics& g, const Led& led) {
    if (led.on)
        g.set_fill_style(interleave_fill, 62);
    else
        g.set_fill_style(empty_fill, 0);
    g.fill_ellipse(led.x, led.y, 5, 5);
    centred_text(g, led.x, led.y + 20, led.title);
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

void gauge(Graphics& g, int x, int y, double value, double left, double right, std::string_view title,
           bool clear_labels) {
    g.set_fill_style(solid_fill, cyan);
    g.pie_slice(x, y, 10, 170, 30);
    const std::string left_text = std::to_string(long(left)), right_text = std::to_string(long(right));
    centred_text(g, x - g.text_width(left_text) / 2 - 37, y - 10, left_text);
    centred_text(g, x + g.text_width(right_text) / 2 + (clear_labels ? 37 : 29), y - 10, right_text);
    centred_text(g, x, y + 10, title);
    const int angle = needle_angle(value, left, right);
    g.set_color(0);
    g.pie_slice(x, y, angle, angle + 1, 25);
    g.set_color(63);
}

Box switch_box(int x, int y) { return {x - 14, y - 24, x + 14, y + 34}; }

void toggle_switch(Graphics& g, int x, int y, bool on, std::string_view title, bool selected) {
    selection(g, switch_box(x, y), selected);
    g.set_fill_style(solid_fill, blue);
    g.bar(x - 6, y - 14, x + 6, y + 14);
    g.set_color(light_grey);
    g.rectangle(x - 6, y - 14, x + 6, y + 14);
    g.set_fill_style(solid_fill, on ? light_green : light_grey);
    g.bar(x - 4, on ? y - 12 : y + 1, x + 4, on ? y - 1 : y + 12);
    g.set_color(white);
    centred_text(g, x, y - 22, on ? "ON" : "OFF");
    centred_text(g, x, y + 22, title);
}

Box slider_box(int x, int y) { return {x - 6, y - 16, x + 106, y + 28}; }

double slider_value_at(int x, int at, double low, double high) {
    return low + std::clamp(at - x, 0, kSliderTrack) * (high - low) / kSliderTrack;
}

void slider(Graphics& g, int x, int y, double value, double low, double high, std::string_view title,
            bool selected) {
    selection(g, slider_box(x, y), selected);
    g.set_fill_style(solid_fill, light_grey);
    g.bar(x, y - 1, x + kSliderTrack, y + 1);
    const double place = high > low ? std::clamp((value - low) / (high - low), 0.0, 1.0) : 0.0;
    const int knob = x + int(kSliderTrack * place + 0.5);
    g.set_fill_style(solid_fill, light_cyan);
    g.bar(knob - 3, y - 6, knob + 3, y + 6);
    char text[32];
    std::snprintf(text, sizeof text, "%.2f V", value);
    g.set_color(white);
    centred_text(g, x + 50, y - 14, text);
    centred_text(g, x + 50, y + 12, title);
}

}  // namespace korvu::graphics
