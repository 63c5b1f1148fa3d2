// The drawing of both demonstration programs: their finished screens against golden
// pictures, and the cases where their rules meet their limits, as one table.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "demos/addemo/analog_plot.h"
#include "tests/graphics/png_golden.h"

namespace korvu::test {
namespace {

using namespace graphics;
namespace ad = demos::addemo;

void draw_analog_plot(Graphics& g) {
    g.init(nullptr);
    ad::draw_static_screen(g);
    for (int k = 0; k < ad::kChannels; ++k) ad::plot_channel(g, k, [] {});
}

TEST(DemoDrawing, AnalogPlotFinished) {
    Graphics g;
    draw_analog_plot(g);
    graphics::test::expect_png_golden("addemo_plot", g.frame());
}

// The heights the segments of channel k start and end at, in order and without repeats.
std::string levels(int k) {
    std::set<int> ys;
    for (const ad::Segment& s : ad::plot_segments(k)) ys.insert({s.y1, s.y2});
    std::ostringstream out;
    for (int y : ys) out << y << ' ';
    return out.str();
}

struct EdgeCase {
    const char* what;
    std::function<std::string()> got;
    std::string want;
};

TEST(DemoDrawing, EdgeCases) {
    const EdgeCase cases[] = {
        {"first samples of the four channels",
         [] {
             std::ostringstream out;
             for (int row = 0; row < 5; ++row)
                 for (int k = 0; k < ad::kChannels; ++k) out << ad::sample(row, k) << ' ';
             return out.str();
         },
         "17 0.21 1.42 0.63 5 1.21 2.42 0.63 5 4.21 1.42 2.63 5 3.21 2.42 0.63 0 4.21 3.42 3.63 "},
        {"channel 1 starts at its full scale (y1 - 75), the 17 V sample limited",
         [] { return std::to_string(ad::plot_segments(0).front().y1); }, "65"},
        {"channel 1 is drawn at two levels only", [] { return levels(0); }, "65 123 "},
        {"channel 4 is drawn at two levels only", [] { return levels(3); }, "365 423 "},
        {"segments until channels 1 to 4 stop",
         [] {
             std::ostringstream out;
             for (int k = 0; k < ad::kChannels; ++k) out << ad::plot_segments(k).size() << ' ';
             return out.str();
         },
         "25 51 21 17 "},
        {"time labels of channel 1",
         [] {
             std::ostringstream out;
             for (int n = 0; n < 5; ++n) out << ad::time_label(4, n) << ' ';
             return out.str();
         },
         "40 80 120 160 200 "},
        {"value labels in colour 62 show in yellow",
         [] {
             Graphics g;
             draw_analog_plot(g);
             std::set<int> colours;
             // "5.0" of channel 1 at (56, 62)
             for (int y = 62; y < 70; ++y)
                 for (int x = 56; x < 80; ++x) colours.insert(g.get_pixel(x, y));
             return std::to_string(colours.count(yellow));
         },
         "1"},
    };
    for (const EdgeCase& c : cases) EXPECT_EQ(c.got(), c.want) << c.what;
}

}  // namespace
}  // namespace korvu::test
