/*
 * Draws the fixed background of a channel plot: the screen border, then each frame with its axes,
 * ticks, labels and reference lines, then the heading. It plots no signal; a caller can place
 * curves with the axis helpers in the header, whose offsets must match the ones used here. Line
 * style and text justification carry over between calls, so each pass of the loop puts them back.
 */
#include "graphics/channel_frames.h"

#include <cstdio>

namespace korvu::graphics {

ChannelFrame channel_frame(int k, float full_scale, std::string title, std::array<std::string, 5> labels,
                           std::string time_caption) {
    // Frames are 90 pixels high with 10 between them: channel 1 spans y 150 to 240.
    return {40, 50 + 100 * k, 600, 140 + 100 * k, full_scale, std::move(title), std::move(labels), std::move(time_caption)};
}

void draw_channel_frames(Graphics& g, const std::vector<ChannelFrame>& frames, const std::string& footer,
                         Colour captions) {
    g.set_bk_color(dark_grey);
    g.set_fill_style(interleave_fill, light_blue);
    g.rectangle(0, 0, g.max_x(), g.max_y());
    for (const ChannelFrame& c : frames) {
        g.fill_poly({{c.x0, c.y0}, {c.x1, c.y0}, {c.x1, c.y1}, {c.x0, c.y1}, {c.x0, c.y0}});
        g.line(c.x0 + 40, c.y1 - 15, c.x1 - 5, c.y1 - 15);
        g.line(c.x0 + 45, c.y1 - 10, c.x0 + 45, c.y0 + 15);
        g.out_text_xy(c.x0 + 32, c.y1 - 18, "0");
        for (int n = 0; n <= 50; ++n) {
            const int x = c.x0 + 45 + 10 * n;
            g.line(x, c.y1 - 14, x, n % 10 == 0 && n > 0 ? c.y1 - 5 : c.y1 - 12);
        }
        for (int n = 0; n <= 10; ++n) {
            // Ten steps of 6 pixels make the 60-pixel value axis, so each tick is a tenth of full
            // scale.
            const int y = c.y1 - 15 - 6 * n;
            g.line(c.x0 + 40, y, c.x0 + 45, y);
        }

        g.set_color(62);
        const std::array<float, 3> values = {c.full_scale, 0.7f * c.full_scale, 0.3f * c.full_scale};
        const std::array<int, 3> rows = {c.y0 + 12, c.y0 + 30, c.y0 + 54};
        for (size_t i = 0; i < values.size(); ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "%2.1f", double(values[i]));
            // Values from 10 up have an extra digit and start 7 pixels further left, which keeps
            // them clear of the axis.
            g.out_text_xy(values[i] >= 10 ? c.x0 + 9 : c.x0 + 16, rows[i], text);
        }
        g.set_text_justify(right_text, top_text);
        // Label n ends at the long tick 10 * (n + 1): for n = 0 both are at x0 + 145.
        for (int n = 0; n < 5; ++n) g.out_text_xy(c.x0 + 145 + 100 * n, c.y1 - 10, c.time_labels[size_t(n)]);
        g.set_text_justify(left_text, top_text);

        g.set_color(white);
        g.set_line_style(dotted_line);
        // Marks 0.7 of full scale: zero is at y0 + 75, and 0.7 * 60 = 42 pixels above it is y0 +
        // 33. The dashed line at y0 + 57 is 0.3 in the same way, 18 pixels up.
        g.line(c.x0 + 45, c.y0 + 33, c.x1 - 5, c.y0 + 33);
        g.set_line_style(dashed_line);
        g.line(c.x0 + 45, c.y0 + 57, c.x1 - 5, c.y0 + 57);
        g.set_line_style(solid_line);
        g.out_text_xy(c.x0 + 220, c.y0 + 5, c.title);

        g.set_color(captions);
        g.out_text_xy(c.x0 + 20, c.y0 + 3, "\x19 VDC");
        g.out_text_xy(c.x0 + 5, c.y0 + 80, c.time_caption);
    }
    g.out_text_xy(210, 20, "KORVU - Analog Channel Plot");
    if (!footer.empty()) g.out_text_xy(190, g.max_y() - 20, footer);
}

}  // namespace korvu::graphics
