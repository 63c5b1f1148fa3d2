/*
 * Runs the logo screen on a headless platform and checks its picture, the colour of the chip and
 * what is restored afterwards. Keys and mouse reports are scripted with a time in milliseconds,
 * and the platform's virtual clock advances to them. The last picture shown before the key
 * therefore tells which colour step was reached.
 */
#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"

namespace korvu::ui::test {
namespace {

using platform::key::of_char;

struct CharLogoTest : UiFixture {
    // The colour of the chip picture: its top-left pin at (column 3, row 16).
    uint8_t chip_colour() { return be.shown.at(15, 2).attr; }
};

TEST_F(CharLogoTest, LogoScreenAndAKeyEndsIt) {
    ui.help.help_id = 7;
    con_attr(0x1E);
    ui.con.textattr(0x1E);
    be.push_key(of_char('x'), 1);
    ui.char_logo();
    expect_golden("char_logo", be.shown);
    EXPECT_FALSE(be.shown.cursor.visible());
    EXPECT_EQ(ui.con.peek_key(), 0) << "the key that ended the logo is read";
    EXPECT_EQ(ui.help.help_id, 7);
    EXPECT_EQ(ui.con.text_attribute(), 0x1E);
}

// The chip changes colour every 300 ms through 1 ... 7 and again from 1, on the clock.
TEST_F(CharLogoTest, ChipColourStepsEvery300Ms) {
    const struct {
        int64_t key_at;
        uint8_t colour;
    } cases[] = {{1, 1}, {299, 1}, {301, 2}, {1000, 4}, {2100, 7}, {2101, 1}};
    // A new backend for each case starts the clock at 0. At 1000 ms three steps have passed,
    // giving colour 4; a key at exactly 2100 comes before the step back to 1.
    for (const auto& c : cases) {
        platform::HeadlessBackend backend;
        platform::Platform plat(backend);
        SimScreen logo(plat, colors);
        backend.push_key(of_char(' '), c.key_at);
        logo.char_logo();
        EXPECT_EQ(backend.shown.at(15, 2).attr, c.colour) << "key at " << c.key_at << " ms";
        EXPECT_EQ(backend.vclock().now_ms(), c.key_at);
    }
}

TEST_F(CharLogoTest, MouseReportsDoNotHurryTheColours) {
    be.push_mouse(platform::MouseReport{platform::MouseReport::motion, 0, 10, 10}, 100);
    be.push_mouse(platform::MouseReport{platform::MouseReport::motion, 0, 11, 10}, 200);
    be.push_key(of_char(' '), 350);
    ui.char_logo();
    EXPECT_EQ(chip_colour(), 2);
}

}  // namespace
}  // namespace korvu::ui::test
