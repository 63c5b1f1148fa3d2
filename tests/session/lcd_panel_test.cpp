// The LCD panel: a board's LCD shown as text between the code window and the serial window,
// on by itself while an LCD is wired, Alt-Y off and on, and kept up to date as the program
// writes to the display.
#include "devices/device_option.h"
#include "devices/keypad.h"
#include "devices/lcd.h"
#include "platform/keys.h"
#include "session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

struct LcdPanelTest : SessionFixture {
    // examples/keylcd.s19 with the LCD and the keypad it was written for, wired to the
    // session's chip, and the screen laid out again.
    void keylcd(const std::string& lcd_form = "lcd16x2@C000") {
        copy_example("keylcd");
        load_program("keylcd.s19");
        m.pc = 0xE000;
        lcd = dynamic_cast<devices::Lcd*>(attach(lcd_form));
        keypad = dynamic_cast<devices::Keypad*>(attach("keypad4x4@pins:rows=PD2-PD5,cols=PE0-PE3"));
        s->adjust_code_window(Session::kRelayout);
    }
    Part* attach(const std::string& form) {
        devices::DeviceOption o;
        std::string error;
        EXPECT_TRUE(devices::parse_device_option(form, o, error)) << error;
        EXPECT_TRUE(devices::attach_device(o, s->wiring(), error)) << error;
        return s->wiring().parts().back();
    }
    void steps_for(int64_t cycles) {
        for (int64_t end = m.cycles + cycles; m.cycles < end;) s->step();
    }
    devices::Lcd* lcd = nullptr;
    devices::Keypad* keypad = nullptr;
};

TEST_F(LcdPanelTest, ShowsTheLcdUnderTheCodeWindow) {
    keylcd();
    ASSERT_TRUE(lcd && keypad);
    ASSERT_TRUE(s->lcd_panel.open());
    EXPECT_EQ(s->wm.code_screen_depth, 18);  // rows 19-22: the frame and two lines
    steps_for(40'000);
    EXPECT_EQ(row_text(20).substr(3, 18), " \xB1 Keys:          ");  // user character 0 shaded
    // A key pressed: the program writes its label, the panel shows it at the next step.
    keypad->press(6, true);
    keypad->release_at(6, m.cycles + 20'000);
    m.wiring_changed();
    steps_for(40'000);
    EXPECT_EQ(row_text(21).substr(3, 4), " 6  ") << row_text(21);
    ui::test::expect_golden("lcd_panel", plat.screen());

    // Alt-Y: off, the code window down to row 22 again; on again.
    EXPECT_TRUE(s->command(key::alt('Y')));
    EXPECT_FALSE(s->lcd_panel.open());
    EXPECT_EQ(s->wm.code_screen_depth, 22);
    s->command(key::alt('Y'));
    EXPECT_TRUE(s->lcd_panel.open());
    EXPECT_EQ(row_text(21).substr(3, 4), " 6  ");
}

// The cursor's cell in the highlight colour while the cursor or the blink is on.
TEST_F(LcdPanelTest, TheCursorsCellIsHighlighted) {
    keylcd();
    steps_for(40'000);
    const auto attr = [&](int row1, int col1) { return plat.screen().visible(row1 - 1, col1 - 1).attr; };
    // Line 2, column 0: screen column 3 (frame) + 2.
    EXPECT_EQ(attr(21, 5), colors.hi_lite);
    EXPECT_EQ(attr(21, 6), colors.char_colors);
    m.write(0xC000, 0x0C);  // display on, cursor and blink off
    s->lcd_panel.refresh();
    EXPECT_EQ(attr(21, 5), colors.char_colors);
}

// Above the serial window, which keeps its rows; a 20 x 4 module takes six.
TEST_F(LcdPanelTest, StandsAboveTheSerialWindow) {
    keylcd("lcd20x4@C000");
    s->command(key::alt('S'));
    ASSERT_TRUE(s->serial.open());
    ASSERT_TRUE(s->lcd_panel.open());
    const int serial_top = s->serial.top_for(22);
    EXPECT_EQ(s->wm.code_screen_depth, serial_top - 6 - 1);
    steps_for(40'000);
    EXPECT_EQ(row_text(serial_top - 5).substr(3, 9), " \xB1 Keys: ");
    EXPECT_EQ(uint8_t(row_text(serial_top - 6)[2]), 201);  // its frame's corner
    // With the global data window too, the code window would keep one row: no panel.
    ui.block_enabled = true;  // the global data window's rows, 20-22
    s->adjust_code_window(Session::kRelayout);
    EXPECT_TRUE(s->serial.open());
    EXPECT_FALSE(s->lcd_panel.open());
    EXPECT_EQ(s->wm.code_screen_depth, s->serial.top_for(19) - 1);
}

TEST_F(LcdPanelTest, WithoutAnLcdAltYSaysSo) {
    load_demo();
    s->adjust_code_window(Session::kRelayout);
    EXPECT_FALSE(s->lcd_panel.open());
    s->command(key::alt('Y'));
    EXPECT_FALSE(s->lcd_panel.open());
    EXPECT_TRUE(said("No LCD is wired to the chip"));
    EXPECT_EQ(s->wm.code_screen_depth, 22);
}

// Codes as the panel shows them: the ROM's characters in code page 437, the user's shaded.
TEST(LcdPanelText, RomCharactersInCodePage437) {
    devices::Hd44780 c({16, 1}, 2.0);
    c.write(false, 0x0C, 30'000);  // display on
    int64_t t = 31'000;
    for (uint8_t code : {0x41, 0x5C, 0x7E, 0xDF, 0xB1, 0x00, 0x0F, 0xFF}) {
        c.write(true, code, t);
        t += 1'000;
    }
    EXPECT_EQ(LcdPanel::text_of(c)[0], std::string("A\x9D\x1A\xF8?\xB1\xB1\xDB        "));
}

}  // namespace
}  // namespace korvu::test
