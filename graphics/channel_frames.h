// Channel frames for plots of signals against time on a 640 x 480 screen: a filled frame with
// its time and value axes, ticks, value labels (full scale, 0.7 and 0.3 of it), five time
// labels, two reference lines and a title. The plots of addemo and of the simulator's analog
// channels share them.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "graphics/graphics.h"

namespace korvu::graphics {

struct ChannelFrame {
    int x0, y0, x1, y1;   // the frame
    float full_scale;     // the value at the top of the value axis
    std::string title;    // drawn at (x0 + 220, y0 + 5)
    std::array<std::string, 5> time_labels;  // ending under the long ticks 10, 20, 30, 40, 50
    std::string time_caption;                // the time axis's unit, left of its labels
};

// The frames of a channel plot: channel k = 0..3 at left 40, right 600, top 50 + 100k,
// bottom 140 + 100k.
ChannelFrame channel_frame(int k, float full_scale, std::string title, std::array<std::string, 5> labels,
                           std::string time_caption = "Cycles -\x10");

// The time axis: 50 ticks of 10 pixels from x0 + 45; the value axis from y1 - 15 upwards, the
// full scale at y0 + 15 (y1 - y0 - 30 pixels).
inline int time_axis_left(const ChannelFrame& f) { return f.x0 + 45; }
inline constexpr int kTimeAxisWidth = 500;
inline int value_axis_zero(const ChannelFrame& f) { return f.y1 - 15; }
inline int value_axis_height(const ChannelFrame& f) { return f.y1 - f.y0 - 30; }

// On a dark grey screen with a frame around it: every channel frame, then the heading
// "KORVU - Analog Channel Plot" and `footer` (none when empty). The axis captions ("VDC" and
// the time's) and the heading are drawn in `captions`.
void draw_channel_frames(Graphics& g, const std::vector<ChannelFrame>& frames, const std::string& footer,
                         Colour captions = green);

}  // namespace korvu::graphics
