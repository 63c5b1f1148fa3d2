/*
 * Plots logged analog voltages against simulated time, four channels to a picture. The elapsed
 * cycles are first rounded up to a round time span with labels; the frames are drawn with those
 * labels, and the curves are then traced with the same span, so that axis and line agree. The PNG
 * writer runs the same drawing on a Graphics of its own.
 */
#include "instruments/analog_plot.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "cpu/format.h"
#include "graphics/channel_frames.h"
#include "graphics/png.h"

namespace korvu::instruments {

using namespace graphics;

int plot_group(const Machine& m) {
    const uint8_t driven = m.io.ports[int(Port::E)].driven;
    // Driven bits 0x30 give group 1; 0x31 and 0x00 both give group 0.
    return (driven & 0xF0) && !(driven & 0x0F) ? 1 : 0;
}

PlotTime plot_time(int64_t cycles, float mhz) {
    static constexpr double steps[] = {1, 1.5, 2, 3, 4, 5, 6, 8};
    static constexpr const char* units[] = {"\xE6s", "ms", "s"};  // CP437 230 is µ
    const double hz = (mhz > 0 ? double(mhz) : 2.0) * 1e6;  // a clock of 0 cannot be drawn
    const double micros = double(std::max<int64_t>(cycles, 50)) / hz * 1e6;
    double span = 0;
    // Goes up a decade when even 8 times the scale is too short: 25 µs starts at scale 10 and
    // takes 3 x 10 = 30, while 90 µs passes 80 and takes 1 x 100.
    for (double scale = std::pow(10.0, std::floor(std::log10(micros))); span == 0; scale *= 10)
        for (double step : steps)
            if (step * scale >= micros * (1 - 1e-12)) {
                // The tolerance in the test above keeps a time that equals a step, but for
                // rounding, from jumping to the next one.
                span = step * scale;
                break;
            }
    PlotTime t;
    // Must be worked out while span is still in µs, as the loop below rescales it for the labels.
    t.span_cycles = span * hz / 1e6;
    std::size_t unit = 0;
    for (; unit + 1 < std::size(units) && span >= 1000; ++unit) span /= 1000;
    t.unit = units[unit];
    for (int n = 0; n < 5; ++n) t.labels[size_t(n)] = format("%.10g", span / 5 * (n + 1));
    return t;
}

void draw_analog_plot(Graphics& g, const Machine& m, int group, const std::string& footer) {
    const int64_t now = m.cycles;
    const PlotTime time = plot_time(now, m.clock_freq);
    const float full_scale = m.io.vrh > 0 ? float(m.io.vrh) : float(pins::vdd);
    std::vector<ChannelFrame> frames;
    for (int k = 0; k < 4; ++k) {
        const int pin = group * 4 + k;
        frames.push_back(channel_frame(k, full_scale, format("A/D Channel %d (PE%d)", pin + 1, pin), time.labels,
                                       format("%s -\x10", time.unit)));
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
            // Screen y grows downwards, so the voltage, rounded to the nearest pixel, is taken off
            // the zero line.
            return value_axis_zero(f) - int(v / volts_a_pixel + 0.5);
        };
        const int x0 = time_axis_left(f);
        int last_y = y_of(0);
        for (int px = 1; px <= kTimeAxisWidth; ++px) {
            const int64_t t = std::llround(time.span_cycles * px / kTimeAxisWidth);
            // Nothing has been logged past the present, so the line ends here, short of the axis's
            // right end.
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
