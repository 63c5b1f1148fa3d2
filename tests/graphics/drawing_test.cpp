// The drawing calls, each against a golden picture, and the rules every call keeps.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "graphics/graphics.h"
#include "tests/graphics/png_golden.h"

namespace korvu::graphics::test {
namespace {

// Draws with a Graphics that has no presenter and checks the pixels it holds in memory. The cases
// in kCases each run on a fresh screen from started() and are compared with a stored picture by
// expect_png_golden. The other tests read single pixels, or the box around the ink, to check text
// measures, refused arguments, colours, fills and the way from init to close. Settings such as
// colour, style and justification stay in force between calls on one Graphics, so the order of
// calls within a case matters.
Graphics started() {
    Graphics g;
    g.init(nullptr);
    return g;
}

// Starts inside out, left at kWidth and right at -1, so the first pixel found sets all four sides.
// Any ink raises right to 0 or more, which is why empty() need look at no other side.
struct Box {
    int left = kWidth, top = kHeight, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};

// Where anything other than colour 0 is.
Box ink(const Graphics& g) {
    Box b;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (g.get_pixel(x, y) != 0) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
    return b;
}

struct Case {
    // Both the golden file's name and the end of the test's name, so it must be unique and hold
    // only letters, digits and underscores.
    const char* name;
    std::function<void(Graphics&)> draw;
};

const Case kCases[] = {
    {"lines", [](Graphics& g) {
         g.set_color(yellow);
         g.line(10, 10, 200, 60);   // shallow
         g.line(10, 20, 40, 200);   // steep
         g.line(300, 100, 250, 30); // backwards
         g.set_line_style(dotted_line);
         g.line(50, 220, 600, 220);
         g.set_line_style(dashed_line);
         g.line(50, 240, 600, 240);
         g.set_line_style(center_line);
         g.line(50, 260, 600, 300);
         g.set_line_style(solid_line);
         g.move_to(400, 400);
         g.line_to(630, 470);
         g.line_to(700, 470);  // off the screen: clipped
     }},
    {"rectangle_bar", [](Graphics& g) {
         g.set_color(light_cyan);
         g.rectangle(10, 10, 629, 469);
         g.set_line_style(dashed_line);
         g.rectangle(40, 40, 200, 120);
         g.set_line_style(solid_line);
         g.set_fill_style(solid_fill, cyan);
         g.bar(250, 40, 300, 100);
         g.set_fill_style(hatch_fill, red);
         g.bar(400, 100, 320, 40);  // corners in the other order
         g.set_color(red);
         g.rectangle(320, 40, 400, 100);
     }},
    {"fill_patterns", [](Graphics& g) {
         // Bars sit 50 pixels apart, 41 wide with a gap of 9: pattern 3 runs from x = 160 to 200
         // in colour 4.
         for (int p = empty_fill; p <= close_dot_fill; ++p) {
             g.set_fill_style(p, 1 + p);
             g.bar(10 + 50 * p, 10, 50 + 50 * p, 80);
         }
     }},
    {"fill_poly", [](Graphics& g) {
         g.set_bk_color(dark_grey);
         g.set_fill_style(interleave_fill, light_blue);
         g.set_color(white);
         // This outline repeats its first point at the end; the two below leave it out, so both
         // ways of closing a polygon are drawn.
         g.fill_poly({{40, 50}, {600, 50}, {600, 140}, {40, 140}, {40, 50}});
         g.set_fill_style(solid_fill, green);
         g.set_color(yellow);
         // A concave arrow and a star whose middle stays empty (even-odd).
         g.fill_poly({{100, 200}, {300, 200}, {300, 170}, {380, 240}, {300, 310}, {300, 280}, {100, 280}});
         g.fill_poly({{500, 180}, {530, 300}, {430, 220}, {570, 220}, {470, 300}});
     }},
    {"curves", [](Graphics& g) {
         g.set_color(white);
         g.circle(100, 100, 50);
         g.circle(5, 5, 20);  // partly off the screen
         g.set_color(light_green);
         g.arc(250, 100, 45, 135, 60);
         g.arc(250, 100, 300, 30, 60);  // through 0 degrees
         g.set_color(light_magenta);
         g.ellipse(450, 100, 0, 360, 120, 40);
         g.ellipse(450, 250, 0, 180, 40, 90);
         g.set_fill_style(interleave_fill, yellow);
         g.set_color(brown);
         g.fill_ellipse(100, 300, 5, 5);  // an LED
         g.fill_ellipse(200, 300, 60, 30);
     }},
    {"pie_slices", [](Graphics& g) {
         g.set_bk_color(dark_grey);
         g.set_fill_style(solid_fill, cyan);
         g.set_color(white);
         g.pie_slice(100, 100, 10, 170, 30);  // a gauge dial with its needle
         g.set_color(black);
         // The needle is a slice one degree wide, drawn after the dial because the dial's solid
         // fill would cover it.
         g.pie_slice(100, 100, 152, 153, 25);
         g.set_color(yellow);
         g.set_fill_style(slash_fill, red);
         g.pie_slice(300, 150, 270, 45, 80);
         g.pie_slice(500, 150, 0, 360, 50);
     }},
    {"bitmap_text", [](Graphics& g) {
         g.set_color(light_green);
         g.out_text_xy(0, 0, "KORVU - Analog Channel Plot 0123456789");
         // The space after \xf8 also ends the escape: a C straight after it would be read as one
         // more hex digit.
         g.out_text_xy(20, 20, "\x19 VDC  Cycles -\x10  Temp \xf8 C");
         g.set_color(yellow);
         g.set_text_style(default_font, horiz_dir, 3);
         g.out_text_xy(20, 60, "Size 3");
         g.set_text_justify(center_text, center_text);
         g.out_text_xy(320, 240, "Centred");
         g.set_text_justify(right_text, bottom_text);
         g.out_text_xy(639, 479, "corner");
         std::string all;
         // Codes 1 to 255; rows of 64 put 1 to 64 in the first and leave 63 for the last, where
         // substr stops at the end of the string.
         for (int c = 1; c < 256; ++c) all += char(c);
         g.set_text_style(default_font, horiz_dir, 1);
         // Back to the left and top: with right_text still set, rows placed at x = 0 would lie off
         // the screen to the left.
         g.set_text_justify(left_text, top_text);
         for (int row = 0; row < 4; ++row) g.out_text_xy(0, 300 + 10 * row, all.substr(size_t(64 * row), 64));
     }},
};

class DrawingGolden : public ::testing::TestWithParam<Case> {};

TEST_P(DrawingGolden, MatchesPicture) {
    Graphics g = started();
    GetParam().draw(g);
    // The result is read after all the calls, so clipping at the screen's edge, as in "lines" and
    // "curves", must not count as an error.
    EXPECT_EQ(g.graph_result(), gr_ok);
    expect_png_golden(GetParam().name, g.frame());
}

INSTANTIATE_TEST_SUITE_P(Calls, DrawingGolden, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The triplex font at every size the logo draws it, one picture.
TEST(TriplexText, LogoSizes) {
    Graphics g = started();
    ASSERT_EQ(g.register_font(triplex_font), triplex_font);
    g.set_color(white);
    int y = 0;
    for (int size : {2, 3, 4, 5, 6, 8}) {
        g.set_text_style(triplex_font, horiz_dir, size);
        // A refused style keeps the old font, so the picture would be drawn in the wrong one; stop
        // here instead.
        ASSERT_EQ(g.graph_result(), gr_ok);
        g.out_text_xy(4, y, "KORVU Sim v 2.21h");
        y += g.text_height("K");
    }
    expect_png_golden("triplex_sizes", g.frame());
}

// Text width and height say where the ink is, for each font and justification.
TEST(TextMetrics, InkLiesInsideTheMeasuredBox) {
    struct Row {
        int font, size, justify_h, justify_v;
    } rows[] = {
        {default_font, 1, left_text, top_text},     {default_font, 2, center_text, center_text},
        {triplex_font, 3, center_text, center_text}, {triplex_font, 8, center_text, center_text},
        {triplex_font, 2, left_text, top_text},      {triplex_font, 4, right_text, bottom_text},
    };
    for (const Row& r : rows) {
        Graphics g = started();
        g.register_font(triplex_font);
        g.set_text_style(r.font, horiz_dir, r.size);
        g.set_text_justify(r.justify_h, r.justify_v);
        const std::string text = "KORVU";
        const int w = g.text_width(text), h = g.text_height(text);
        const int x = 320, y = 240;
        g.out_text_xy(x, y, text);
        const Box b = ink(g);
        SCOPED_TRACE(testing::Message() << "font " << r.font << " size " << r.size);
        ASSERT_FALSE(b.empty());
        // Works back from the anchor to the box's top left corner: at x = 320 a width of 40 gives
        // left = 320, 300 or 280 for left, centre and right.
        const int left = r.justify_h == left_text ? x : r.justify_h == center_text ? x - w / 2 : x - w;
        const int top = r.justify_v == top_text ? y : r.justify_v == center_text ? y - h / 2 : y - h;
        EXPECT_GE(b.left, left);
        // left + w is one past the last column of a box w wide, so the ink may run over by one
        // pixel.
        EXPECT_LE(b.right, left + w);
        EXPECT_GE(b.top, top);
        EXPECT_LE(b.bottom, top + h);
        // The ink fills most of the width: the measure is not far too wide either.
        EXPECT_GT(b.right - b.left, w * 3 / 4);
    }
}

TEST(TextMetrics, WidthGrowsWithSizeAndText) {
    Graphics g = started();
    g.register_font(triplex_font);
    // Registering a font does not select it: three characters of the 8 x 8 font still measure 24
    // by 8.
    EXPECT_EQ(g.text_width("ABC"), 24);
    EXPECT_EQ(g.text_height("ABC"), 8);
    g.set_text_style(triplex_font, horiz_dir, 4);
    const int w4 = g.text_width("KORVU");
    g.set_text_style(triplex_font, horiz_dir, 8);
    EXPECT_NEAR(g.text_width("KORVU"), 2 * w4, 1);
    EXPECT_GT(g.text_width("KORVU!"), g.text_width("KORVU"));
    EXPECT_LT(g.text_width("iiiii"), g.text_width("WWWWW"));  // proportional
}

TEST(Fonts, StrokedFontNeedsRegistering) {
    Graphics g = started();
    g.set_text_style(triplex_font, horiz_dir, 4);
    EXPECT_EQ(g.graph_result(), gr_invalid_font);
    EXPECT_EQ(g.text_width("AB"), 16);  // still the 8 x 8 font
    EXPECT_EQ(g.register_font(7), gr_invalid_font);
    EXPECT_EQ(g.graph_result(), gr_invalid_font);
    EXPECT_EQ(g.register_font(triplex_font), triplex_font);
    g.set_text_style(triplex_font, horiz_dir, 4);
    EXPECT_EQ(g.graph_result(), gr_ok);
    EXPECT_NE(g.text_width("AB"), 16);
}

TEST(Styles, BadArgumentsAreRefusedAndKeepTheOldSetting) {
    Graphics g = started();
    g.set_fill_style(solid_fill, red);
    g.set_fill_style(12, blue);
    EXPECT_EQ(g.graph_result(), gr_invalid_param);
    g.set_line_style(4);
    EXPECT_EQ(g.graph_result(), gr_invalid_param);
    g.set_text_style(default_font, 1, 1);
    EXPECT_EQ(g.graph_result(), gr_invalid_param);
    g.set_text_style(default_font, horiz_dir, 11);
    EXPECT_EQ(g.graph_result(), gr_invalid_param);
    g.set_text_justify(3, top_text);
    EXPECT_EQ(g.graph_result(), gr_invalid_param);
    EXPECT_EQ(g.graph_result(), gr_ok);  // read once, then cleared
    // Red in this bar proves the old fill, an unbroken white line the old line style, and a width
    // of 8 the old font size.
    g.bar(0, 0, 3, 0);
    g.line(0, 1, 15, 1);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(g.get_pixel(x, 0), red);
    for (int x = 0; x < 16; ++x) EXPECT_EQ(g.get_pixel(x, 1), white) << "solid line, pixel " << x;
    EXPECT_EQ(g.text_width("A"), 8);
}

TEST(Styles, CoordinatesBeyondSixteenBitsDrawNothing) {
    // Each call has one value outside -32768 to 32767, be it a coordinate, a radius or a polygon's
    // corner.
    const std::function<void(Graphics&)> calls[] = {
        [](Graphics& g) { g.line(0, 0, 2000000000, 5); },
        [](Graphics& g) { g.rectangle(-40000, 0, 10, 10); },
        [](Graphics& g) { g.bar(0, 0, 10, 40000); },
        [](Graphics& g) { g.fill_poly({{0, 0}, {100000, 0}, {0, 10}}); },
        [](Graphics& g) { g.circle(10, 10, 1000000000); },
        [](Graphics& g) { g.fill_ellipse(10, 10, 5, 70000); },
        [](Graphics& g) { g.pie_slice(10, 10, 0, 90, 1 << 30); },
        [](Graphics& g) { g.out_text_xy(-50000, 0, "x"); },
    };
    for (const auto& call : calls) {
        // A new screen for each call, so that no ink means this call drew nothing, not even the
        // part that would be on the screen.
        Graphics g = started();
        call(g);
        EXPECT_EQ(g.graph_result(), gr_invalid_param);
        EXPECT_TRUE(ink(g).empty());
    }
    Graphics g = started();
    g.line(-32768, 10, 32767, 10);  // the widest still drawn
    EXPECT_EQ(g.graph_result(), gr_ok);
    EXPECT_EQ(g.get_pixel(639, 10), white);
}

TEST(Colours, HighNumbersKeepTheirLowFourBits) {
    Graphics g = started();
    // 62 is 48 + 14, so colour 14 remains; likewise 63 gives 15 and 25, below, gives 9.
    g.set_color(62);
    g.put_pixel(1, 1, 63);
    g.line(0, 0, 0, 0);
    EXPECT_EQ(g.get_pixel(0, 0), 14);
    EXPECT_EQ(g.get_pixel(1, 1), 15);
    g.set_bk_color(25);
    EXPECT_EQ(g.get_bk_color(), 9);
}

TEST(Colours, BackgroundRecoloursIndexZeroAtOnce) {
    Graphics g = started();
    g.set_color(yellow);
    g.put_pixel(5, 5, yellow);
    EXPECT_EQ(g.frame().rgb(0, 0), 0x000000u);
    g.set_bk_color(light_blue);
    // Nothing is redrawn: the frame keeps index 0 and looks its colour up when read.
    EXPECT_EQ(g.frame().rgb(0, 0), 0x5555FFu);
    EXPECT_EQ(g.frame().rgb(5, 5), 0xFFFF55u);
    // Clearing writes index 0 and leaves the background setting, so the yellow pixel now shows
    // light blue.
    g.clear_device();
    EXPECT_EQ(g.frame().rgb(5, 5), 0x5555FFu);
}

TEST(Fills, PatternGapsWriteColourZero) {
    Graphics g = started();
    g.set_fill_style(solid_fill, red);
    // Red goes down first so that the later fills have something to write over.
    g.bar(0, 0, 15, 7);
    g.set_fill_style(interleave_fill, green);
    g.bar(0, 0, 15, 7);
    int green_px = 0, zero_px = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) (g.get_pixel(x, y) == green ? green_px : zero_px)++;
    EXPECT_EQ(green_px, 64);
    EXPECT_EQ(zero_px, 64);
    // An empty fill still writes: all 16 x 8 = 128 pixels become colour 0, so nothing beneath
    // shows through.
    g.set_fill_style(empty_fill, green);
    g.bar(0, 0, 15, 7);
    EXPECT_TRUE(ink(g).empty());
}

TEST(Lifecycle, NothingIsDrawnOutsideGraphicsMode) {
    // Not initialised: drawing is refused, yet pixels can be read and are all 0.
    Graphics g;
    g.line(0, 0, 100, 100);
    g.out_text_xy(10, 10, "x");
    EXPECT_EQ(g.graph_result(), gr_no_init);
    EXPECT_TRUE(ink(g).empty());
    g.init(nullptr);
    g.line(0, 0, 100, 100);
    g.close();
    EXPECT_FALSE(g.active());
    g.circle(50, 50, 10);
    EXPECT_EQ(g.graph_result(), gr_no_init);
    // (50, 40) is the top of the refused circle, 50 - 10, and the diagonal line does not pass
    // through it.
    EXPECT_EQ(g.get_pixel(50, 40), 0);
    EXPECT_EQ(g.get_pixel(100, 100), white);  // what was drawn in graphics mode stays
}

TEST(Lifecycle, InitPutsEverySettingBack) {
    Graphics g = started();
    g.register_font(triplex_font);
    g.set_color(red);
    g.set_bk_color(blue);
    g.set_line_style(dotted_line);
    g.set_text_style(triplex_font, horiz_dir, 5);
    g.put_pixel(3, 3, red);
    // A second init on the same object; the checks below find colour, background, pixels, font and
    // line style back at their defaults.
    g.init(nullptr);
    EXPECT_EQ(g.get_color(), white);
    EXPECT_EQ(g.get_bk_color(), black);
    EXPECT_EQ(g.get_pixel(3, 3), 0);
    EXPECT_EQ(g.text_width("A"), 8);
    g.line(0, 0, 7, 0);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(g.get_pixel(x, 0), white);
}

TEST(ErrorText, EveryResultHasOne) {
    for (int r : {gr_ok, gr_no_init, gr_not_detected, gr_invalid_font, gr_invalid_param})
        EXPECT_FALSE(graph_error_msg(r).empty());
    EXPECT_NE(graph_error_msg(gr_not_detected), graph_error_msg(gr_no_init));
    // Numbers that stand for no result get the fallback text, whether negative or positive.
    EXPECT_EQ(graph_error_msg(-5), "Unknown graphics error");
    EXPECT_EQ(graph_error_msg(3), "Unknown graphics error");
}

}  // namespace
}  // namespace korvu::graphics::test
