// The drawing of both demonstration programs: their finished screens against golden
// pictures, and the cases where their rules meet their limits, as one table.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "demos/addemo/analog_plot.h"
#include "demos/iodemo/io_devices.h"
#include "tests/graphics/png_golden.h"

namespace korvu::test {
namespace {

using namespace graphics;
namespace ad = demos::addemo;
namespace io = demos::iodemo;

// Renders the demo screens into a Graphics object in memory and checks them in two ways. The
// golden tests compare a whole frame with a stored picture. The edge cases go through small
// helpers that reduce a frame, or a value from the demo code, to a short string, and one loop
// compares that string with the wanted text. Graphics objects are created afresh inside the tests
// and helpers, so nothing drawn by one case shows in another. Within a screen the order counts:
// init, then the fixed screen, then the traces or passes over it.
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

// Setup for the iodemo screens: the triplex font is registered before init, a step the analog
// plot's setup does without.
void start(Graphics& g) {
    g.register_font(triplex_font);
    g.init(nullptr);
}

TEST(DemoDrawing, SampleUserScreen) {
    Graphics g;
    start(g);
    io::LedTable leds;
    io::sample_screen(g, leds);
    graphics::test::expect_png_golden("iodemo_sample", g.frame());
}

TEST(DemoDrawing, AnimationPasses) {
    Graphics g;
    start(g);
    io::LedTable leds;
    io::io_screen(g, leds);
    // The passes share one Graphics and one LED table, so the picture of pass 10 also holds
    // whatever the earlier passes left standing.
    for (int n = 0; n <= 10; ++n) {
        io::io_pass(g, leds, n);
        // Taken inside the loop, because pass 2 draws on the same frame.
        if (n == 1) graphics::test::expect_png_golden("iodemo_pass_1", g.frame());
    }
    graphics::test::expect_png_golden("iodemo_pass_10", g.frame());
}

// How many pixels of colour `c` lie in the box from (x1, y1) to (x2, y2).
int count_colour(const Graphics& g, int x1, int y1, int x2, int y2, int c) {
    int n = 0;
    // Both corners belong to the box: x - 5 to x + 5 covers 11 columns. Corners given the wrong
    // way round count nothing.
    for (int y = y1; y <= y2; ++y)
        for (int x = x1; x <= x2; ++x) n += g.get_pixel(x, y) == c;
    return n;
}

// Which of the second screen's six LEDs are lit after pass n, as 0 and 1.
std::string lit_after_pass(int n) {
    // A fresh screen for each call, with pass n alone drawn on it: the answer for 6 does not
    // depend on passes 0 to 5 having run.
    Graphics g;
    start(g);
    io::LedTable leds;
    io::io_screen(g, leds);
    io::io_pass(g, leds, n);
    std::string lit;
    for (int i = 0; i < 6; ++i) {
        // The LEDs stand 80 pixels apart, so i = 0 looks around x = 110 and i = 5 around x = 510.
        const int x = 110 + 80 * i;
        // One yellow pixel in the box is enough to count as lit, so the test does not depend on
        // the LED's exact shape.
        lit += count_colour(g, x - 5, 95, x + 5, 105, yellow) > 0 ? '1' : '0';
    }
    return lit;
}

// The least and greatest needle angle of a gauge over the sixteen passes.
std::string needle_range(double (*value)(int), double left, double right) {
    // Start values beyond the angles expected here, so that the first pass replaces both.
    int lo = 999, hi = -999;
    for (int n = 0; n < io::kPasses; ++n) {
        // The value goes in unlimited and needle_angle does the limiting. A gauge from -9 to 9
        // given 2.5 * n is past its end from n = 4 on (10), yet the least angle stays at 15.
        const int a = io::needle_angle(value(n), left, right);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    return std::to_string(lo) + " " + std::to_string(hi);
}

// A display drawn alone at (100, 100): whether its overflow dot is there, and its digits.
std::string display_with(int digits, long value) {
    Graphics g;
    start(g);
    io::seven_segment(g, 100, 100, digits, value, "T");
    // Only the dot is read from the picture, at 5 right and 4 down from the display's corner. The
    // digits come from a separate call with the same arguments: 225 is hex E1, filled with zeros
    // to 00E1.
    return std::string(g.get_pixel(105, 104) == red ? "dot " : "no dot ") + io::display_digits(value, digits);
}

// The heights the segments of channel k start and end at, in order and without repeats.
std::string levels(int k) {
    std::set<int> ys;
    // The set sorts the heights and drops repeats. Both ends of a segment go in, so a trace that
    // stopped at a height between 65 and 123 would add a third number.
    for (const ad::Segment& s : ad::plot_segments(k)) ys.insert({s.y1, s.y2});
    std::ostringstream out;
    for (int y : ys) out << y << ' ';
    return out.str();
}

struct EdgeCase {
    const char* what;
    // A function, not a finished string, so that the drawing happens when the loop reaches the
    // case and not while the table is built.
    std::function<std::string()> got;
    std::string want;
};

TEST(DemoDrawing, EdgeCases) {
    // Values too large for a display stop at its highest number and do not wrap: 256 is hex 100,
    // which would leave 00 in two digits, but FF is wanted.
    const EdgeCase cases[] = {
        {"first samples of the four channels",
         [] {
             // Written row by row with the four channels side by side, so every fourth number
             // belongs to the same channel: channel 1 reads 17, 5, 5, 5, 0.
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
             // n counts from 0, but the first label is already one step along: 40, not 0.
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
             // A set holds a colour once at most, so this is 1 if any pixel of the box is yellow
             // and 0 if none is.
             return std::to_string(colours.count(yellow));
         },
         "1"},
        {"\"Count\" shows 32", [] { return io::display_digits(32, 2); }, "20"},
        {"a two-digit display given 256", [] { return io::display_digits(256, 2); }, "FF"},
        {"a three-digit display given 4096 and 4095",
         [] { return io::display_digits(4096, 3) + " " + io::display_digits(4095, 3); }, "FFF FFF"},
        {"Temp: seven digits asked for, four shown with the overflow dot", [] { return display_with(7, 225); },
         "dot 00E1"},
        {"four digits asked for: no dot", [] { return display_with(4, 225); }, "no dot 00E1"},
        {"segments of 0, 8, b and F",
         [] {
             // One bit for each segment: 8 lights all seven, 127. 0 lacks the middle bar, bit 6,
             // and gives 127 - 64 = 63. F has bits 0, 4, 5 and 6: 1 + 16 + 32 + 64 = 113.
             return std::to_string(io::segment_pattern(0)) + " " + std::to_string(io::segment_pattern(8)) + " " +
                    std::to_string(io::segment_pattern(11)) + " " + std::to_string(io::segment_pattern(15));
         },
         "63 127 124 113"},
        {"a 0-10 gauge given 0.5, and 15 (lowered to 9.5)",
         [] { return std::to_string(io::needle_angle(0.5, 0, 10)) + " " + std::to_string(io::needle_angle(15, 0, 10)); },
         "152 8"},
        {"Strain (left 10, right 8) given 0", [] { return std::to_string(io::needle_angle(0, 10, 8)); }, "10"},
        {"VDC over the passes", [] { return needle_range([](int n) { return double(n / 2); }, -5, 5); }, "10 90"},
        {"Turbine Temp over the passes", [] { return needle_range([](int n) { return 2.5 * n; }, -9, 9); }, "15 90"},
        {"Wind Speed over the passes", [] { return needle_range([](int n) { return (n + 1.7) / 2.0; }, -5, 5); },
         "13 77"},
        {"a gauge whose ends are equal", [] { return std::to_string(io::needle_angle(3, 2, 2)); }, "90"},
        {"LEDs lit after passes 0, 1, 6 and 10",
         [] { return lit_after_pass(0) + " " + lit_after_pass(1) + " " + lit_after_pass(6) + " " + lit_after_pass(10); },
         "000000 111111 000111 011011"},
        {"the second screen's LED table starts afresh and holds six",
         [] {
             Graphics g;
             start(g);
             io::LedTable leds;
             // Fills the table with the first screen's LEDs, so that io_screen has something to
             // clear.
             io::sample_screen(g, leds);
             io::io_screen(g, leds);
             // Tried before count() is read below, so the 6 also shows that a refused LED leaves
             // the table as it was.
             const bool seventh = leds.add({0, 0, "one more", true});
             return std::to_string(leds.count()) + " " + leds[0].title + " " + leds[5].title + " " +
                    (seventh ? "added" : "refused");
         },
         "6 Power Failure refused"},
        {"a display's title in colour 63 shows in white",
         [] {
             Graphics g;
             start(g);
             io::seven_segment(g, 100, 100, 2, 0, "Count");
             // The box ends at y = 98, above the display at y = 100, so white in the display
             // itself cannot pass for the title.
             return std::to_string(count_colour(g, 100, 90, 140, 98, white) > 0);
         },
         "1"},
    };
    // EXPECT lets the loop go on after a failure, and c.what tells which case it was.
    for (const EdgeCase& c : cases) EXPECT_EQ(c.got(), c.want) << c.what;
}

}  // namespace
}  // namespace korvu::test
