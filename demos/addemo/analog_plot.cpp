#include "demos/addemo/analog_plot.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>

namespace korvu::demos::addemo {

using namespace graphics;

namespace {

constexpr std::array<float, kChannels> kFullScale = {5.0f, 10.5f, 12.3f, 5.0f};
constexpr std::array<int, kChannels> kMultiplier = {4, 2, 5, 6};
constexpr std::array<bool, kChannels> kAd = {true, false, false, true};
// Where each time label starts counting from, label n = 0..4.
constexpr std::array<int, 5> kAxisStart = {40, 30, 20, 10, 0};

// The whole volts of rows 0-99, one digit a row, a column a channel; each channel adds 0.21
// volt per channel number to them. Channel 1's first sample (X) lies far above its full scale.
constexpr std::array<std::string_view, kChannels> kWholeVolts = {
    "X555000055555000555005555500005550055555000555005500005555500055500005500005500550055500005500055550",
    "0143454454344554443443232322321000012343433322212100000121212321232343223321012321001101112100010011",
    "1212334434454434332323212343444544321011012222333434321123454432321111000000121000001234545433344323",
    "0020300022044020044403300222002205550550002220200022004400055002220002200022033305550005504403330444",
};
static_assert(kWholeVolts[0].size() == kRows / 2 && kWholeVolts[1].size() == kRows / 2 &&
              kWholeVolts[2].size() == kRows / 2 && kWholeVolts[3].size() == kRows / 2);
constexpr float kAboveFullScale = 17.0f;

// An A/D converter sees one of two levels.
constexpr float kAdLow = 0.1f, kAdHigh = 5.0f, kAdThreshold = 1.25f;

void out_text(Graphics& g, int x, int y, const std::string& text) { g.out_text_xy(x, y, text); }

}  // namespace

Channel channel(int k) {
    return {40, 50 + 100 * k, 600, 140 + 100 * k, kFullScale[size_t(k)], kMultiplier[size_t(k)], kAd[size_t(k)]};
}

float sample(int row, int k) {
    const char digit = kWholeVolts[size_t(k)][size_t(row % (kRows / 2))];
    if (digit == 'X') return kAboveFullScale;
    return float(digit - '0') + 0.21f * float(k);
}

unsigned long time_label(int multiplier, int n) {
    return (unsigned long)(multiplier * (kAxisLimit - kAxisStart[size_t(n)]));
}

void draw_static_screen(Graphics& g) {
    g.set_bk_color(dark_grey);
    g.set_fill_style(interleave_fill, light_blue);
    g.rectangle(0, 0, g.max_x(), g.max_y());
    for (int k = 0; k < kChannels; ++k) {
        const Channel c = channel(k);
        g.fill_poly({{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}, {c.x0, c.y0}});
        g.line(c.x0 + 40, c.y1 - 15, c.x1 - 5, c.y1 - 15);
        g.line(c.x0 + 45, c.y1 - 10, c.x0 + 45, c.y0 + 15);
        g.out_text_xy(c.x0 + 32, c.y1 - 18, "0");
        for (int n = 0; n <= 50; ++n) {
            const int x = c.x0 + 45 + 10 * n;
            g.line(x, c.y1 - 14, x, n % 10 == 0 && n > 0 ? c.y1 - 5 : c.y1 - 12);
        }
        for (int n = 0; n <= 10; ++n) {
            const int y = c.y1 - 15 - 6 * n;
            g.line(c.x0 + 40, y, c.x0 + 45, y);
        }

        g.set_color(62);
        const std::array<float, 3> values = {c.full_scale, 0.7f * c.full_scale, 0.3f * c.full_scale};
        const std::array<int, 3> rows = {c.y0 + 12, c.y0 + 30, c.y0 + 54};
        for (size_t i = 0; i < values.size(); ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "%2.1f", double(values[i]));
            g.out_text_xy(values[i] >= 10 ? c.x0 + 9 : c.x0 + 16, rows[i], text);
        }
        g.set_text_justify(right_text, top_text);
        for (int n = 0; n < 5; ++n)
            out_text(g, c.x0 + 145 + 100 * n, c.y1 - 10, std::to_string(time_label(c.multiplier, n)));
        g.set_text_justify(left_text, top_text);

        g.set_color(white);
        g.set_line_style(dotted_line);
        g.line(c.x0 + 45, c.y0 + 33, c.x1 - 5, c.y0 + 33);
        g.set_line_style(dashed_line);
        g.line(c.x0 + 45, c.y0 + 57, c.x1 - 5, c.y0 + 57);
        g.set_line_style(solid_line);
        out_text(g, c.x0 + 220, c.y0 + 5, std::string(c.ad ? "A/D" : "D/A") + " Channel " + std::to_string(k + 1));

        g.set_color(green);
        out_text(g, c.x0 + 20, c.y0 + 3, "\x19 VDC");
        out_text(g, c.x0 + 5, c.y0 + 80, "Cycles -\x10");
    }
    g.out_text_xy(210, 20, "KORVU - Analog Channel Plot");
    g.out_text_xy(190, g.max_y() - 20, "Press [RETURN] to resume simulation");
}

std::vector<Segment> plot_segments(int k) {
    const Channel c = channel(k);
    const float scale = c.full_scale / float(c.y1 - c.y0 - 30);  // volts a pixel
    const auto level = [&](int row) {
        float v = std::min(sample(row, k), c.full_scale);
        if (c.ad) v = v < kAdThreshold ? kAdLow : kAdHigh;
        return int(float(c.y1 - 15) - v / scale);
    };
    std::vector<Segment> out;
    int x = c.x0 + 45;
    for (int j = 0; j < kRows; ++j) {
        if (c.multiplier * ((x - 80) / 10) > kAxisLimit) break;
        // The last row's successor is the first row again, as the table repeats.
        out.push_back({x, level(j), x + 5, level((j + 1) % kRows)});
        x += 5;
    }
    return out;
}

}  // namespace korvu::demos::addemo
