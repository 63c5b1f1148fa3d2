#include "instruments/analog_plot.h"

#include <algorithm>

#include "cpu/format.h"
#include "graphics/channel_frames.h"
#include "graphics/png.h"

namespace korvu::instruments {

using namespace graphics;

int plot_group(const Machine& m) {
    const uint8_t driven = m.io.ports[int(Port::E)].driven;
    return (driven & 0xF0) && !(driven & 0x0F) ? 1 : 0;
}

int64_t plot_span(int64_t cycles) {
    static constexpr int64_t steps[] = {10, 15, 20, 30, 40, 50, 60, 80};
    if (cycles <= 50) return 50;
    for (int64_t scale = 10;; scale *= 10)
        for (int64_t s : steps)
            if (s * scale >= cycles || s * scale > INT64_MAX / 100) return s * scale;
}

void draw_analog_plot(Graphics& g, const Machine& m, int group, const std::string& footer) {
    const int64_t now = m.cycles;
    const int64_t span = plot_span(now);
    const float full_scale = m.io.vrh > 0 ? float(m.io.vrh) : float(pins::vdd);
    std::array<std::string, 5> labels;
    for (int n = 0; n < 5; ++n) labels[size_t(n)] = format("%lld", static_cast<long long>(span / 5 * (n + 1)));
    std::vector<ChannelFrame> frames;
    for (int k = 0; k < 4; ++k) {
        const int pin = group * 4 + k;
        frames.push_back(channel_frame(k, full_scale, format("A/D Channel %d (PE%d)", pin + 1, pin), labels));
    }
    draw_channel_frames(g, frames, footer, light_green);  // green cannot be read on the blue

    // Each channel as a line through one point a pixel of the time axis, up to the present.
    g.set_color(yellow);
    for (int k = 0; k < 4; ++k) {
        const ChannelFrame& f = frames[size_t(k)];
        const unsigned channel = unsigned(group * 4 + k);
        const double volts_a_pixel = full_scale / float(value_axis_height(f));
        auto y_of = [&](int64_t cycle) {
            const double v = std::clamp(m.analog_log.at(channel, cycle), 0.0, double(full_scale));
            return value_axis_zero(f) - int(v / volts_a_pixel + 0.5);
        };
        const int x0 = time_axis_left(f);
        int last_y = y_of(0);
        for (int px = 1; px <= kTimeAxisWidth; ++px) {
            const int64_t t = span / kTimeAxisWidth * px + span % kTimeAxisWidth * px / kTimeAxisWidth;
            if (t > now) break;
            const int y = y_of(t);
            g.line(x0 + px - 1, last_y, x0 + px, y);
            last_y = y;
        }
    }
}

std::string write_analog_plot_png(const Machine& m, int group, const std::string& path) {
    Graphics g;
    g.init(nullptr);
    draw_analog_plot(g, m, group, "");  // no prompt: a file takes no keys
    return write_png(g.frame(), path);
}

}  // namespace korvu::instruments
