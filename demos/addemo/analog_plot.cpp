#include "demos/addemo/analog_plot.h"

#include "graphics/channel_frames.h"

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

}  // namespace

Channel channel(int k) {
    const ChannelFrame f = channel_frame(k, kFullScale[size_t(k)], {}, {});
    return {f.x0, f.y0, f.x1, f.y1, kFullScale[size_t(k)], kMultiplier[size_t(k)], kAd[size_t(k)]};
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
    std::vector<ChannelFrame> frames;
    for (int k = 0; k < kChannels; ++k) {
        const Channel c = channel(k);
        std::array<std::string, 5> labels;
        for (int n = 0; n < 5; ++n) labels[size_t(n)] = std::to_string(time_label(c.multiplier, n));
        frames.push_back(channel_frame(k, c.full_scale, std::string(c.ad ? "A/D" : "D/A") + " Channel " + std::to_string(k + 1),
                                       labels));
    }
    draw_channel_frames(g, frames, "Press [RETURN] to resume simulation");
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
