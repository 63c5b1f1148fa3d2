// The analog channel plot of addemo: four channel frames with their axes, ticks, labels and
// reference lines, and each channel's samples plotted over time.
#pragma once

#include <vector>

#include "graphics/graphics.h"

namespace korvu::demos::addemo {

inline constexpr int kChannels = 4;
inline constexpr int kRows = 200;    // rows 100-199 repeat rows 0-99
inline constexpr int kAxisLimit = 50;

struct Channel {
    int x0, y0, x1, y1;  // the frame
    float full_scale;    // volts at the top of the value axis
    int multiplier;      // time units a tick of the time axis stands for
    bool ad;             // an A/D input, drawn as a two-level signal; else a D/A output
};

// Channel k = 0..3 (shown as channels 1 to 4).
Channel channel(int k);

// The sample table: volts of channel k at time `row` (any row; the table repeats).
float sample(int row, int k);

// Time label n = 0..4 of a channel with `multiplier`, the one ending under the long tick n + 1.
unsigned long time_label(int multiplier, int n);

// The frames, axes, ticks, labels, reference lines and texts, on a dark grey screen.
void draw_static_screen(graphics::Graphics& g);

struct Segment {
    int x1, y1, x2, y2;
};

// The line segments of channel k's plot, left to right, until its time axis is full.
std::vector<Segment> plot_segments(int k);

// Draws channel k's plot in yellow, calling `after_each` once a segment is drawn.
template <class After>
void plot_channel(graphics::Graphics& g, int k, After after_each) {
    g.set_color(graphics::yellow);
    for (const Segment& s : plot_segments(k)) {
        g.line(s.x1, s.y1, s.x2, s.y2);
        after_each();
    }
}

}  // namespace korvu::demos::addemo
