#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"
#include "ui/hexcalc.h"

namespace korvu::ui::test {
namespace {

using platform::key::of_char;

struct CalcCase {
    const char* keys;
    const char* display;  // after the last key
    const char* message;  // the last message shown, "" for none
};

// Keys typed, what the display shows after them, and the message on the way.
const CalcCase kCases[] = {
    {"7/2*2=", "> 00000007 <", ""},  // the quotient keeps its fraction
    {"7/2=", "> 00000003 <", ""},
    {"1-2=", "> FFFFFFFF <", ""},
    {"FFFFFFFF+1=", "> 00000000 <", "> Overflow <"},
    {"5/0=", "> 00000000 <", "> Op error <"},
    {"=", "> 00000000 <", "> Op error <"},
    {"123456789", "> 12345678 <", "> Too long <"},
    {"12!", "> FFFFFFED <", ""},
    {"12!3", "> 00000003 <", ""},  // a new entry after the complement
    // The complement works on a result shown and is one: an operator goes on from it.
    {"1+2=!", "> FFFFFFFC <", ""},
    {"1+2=!!", "> 00000003 <", ""},
    {"1-2=!", "> 00000000 <", ""},  // of FFFFFFFF, the negative result's low 32 bits
    {"7/2=!", "> FFFFFFFC <", ""},
    {"12!+1=", "> FFFFFFEE <", ""},
    {"1+2=!+1=", "> FFFFFFFD <", ""},
    {"1+2=!5", "> 00000005 <", ""},
    {"1+2!", "> FFFFFFFD <", ""},    // of the entry while a sum is pending, which it ends
    {"1+2!=", "> FFFFFFFD <", ""},
    {"0012", "> 00000012 <", ""},
    {"0", "> 00000000 <", ""},
    // After = an operator goes on from the result, fraction and all; a digit starts afresh.
    {"1+2=+5=", "> 00000008 <", ""},
    {"A+5=+1=", "> 00000010 <", ""},
    {"7/2=*2=", "> 00000007 <", ""},
    {"1+2=5", "> 00000005 <", ""},
    {"1+2=5+1=", "> 00000006 <", ""},
    {"1+2=X+1=", "> 00000004 <", "Invalid entry"},
    {"1+2=X", "> 00000003 <", "Invalid entry"},
    // = or Enter after a result leaves it shown.
    {"1+2=\r", "> 00000003 <", ""},
    {"1+2===", "> 00000003 <", ""},
    {"1+2=\r+1\r", "> 00000004 <", ""},
    // An error forgets everything: = after it has nothing pending.
    {"5/0==", "> 00000000 <", "> Op error <"},
    {"FFFFFFFF+1==", "> 00000000 <", "> Op error <"},
    {"A*3\r", "> 0000001E <", ""},    // Enter works as =
    {"FFFF*FFFF=", "> FFFE0001 <", ""},
    {"10000*10000=", "> 00000000 <", "> Overflow <"},
    // Beyond 32 bits on the negative side is an overflow too, never a wrapped value.
    {"0-FFFFFFFF-FFFFFFFF=", "> 00000000 <", "> Overflow <"},
    {"0-FFFFFFFF=", "> 00000001 <", ""},
    {"1+2L5=", "> 00000000 <", "> Op error <"},  // L forgets the pending sum
    {"2*3*4=", "> 00000018 <", ""},
    {"12X", "> 00000012 <", "Invalid entry"},
    {"F/4*4*4=", "> 0000003C <", ""},  // 3.75 carried through two products
};

TEST(HexCalcEngine, KeysAndWhatTheDisplayShows) {
    for (const CalcCase& c : kCases) {
        HexCalcEngine calc;
        std::string last;
        for (const char* k = c.keys; *k; ++k) {
            const CalcStep step = calc.press(*k);
            if (step.message.empty()) continue;
            last = step.message;
            EXPECT_TRUE(step.beep) << c.keys;
        }
        EXPECT_EQ(calc.display(), c.display) << c.keys;
        EXPECT_EQ(last, c.message) << c.keys;
    }
}

struct HexCalcWindowTest : UiFixture {
    HexCalcWindowTest() {
        ui.con.textattr(0x03);
        ui.con.clrscr();
        ui.con.mouse_present = 1;
    }
    // The display line of the calculator as the user last saw it.
    std::string shown_display() {
        std::string s;
        for (int c = 41; c < 53; ++c) s += char(be.shown.at(5, c).ch);
        return s;
    }
};

TEST_F(HexCalcWindowTest, KeysPressedWithTheMouseOnTheirFrames) {
    ui.help.set_help_id(26);
    // Each click on a corner of the key's frame, not on its label: 1 + 2 =, then [ESC].
    be.push_click(16, 43, 0, 1000);  // "1"
    be.push_click(7, 56, 0, 2000);   // "+"
    be.push_click(18, 49, 0, 3000);  // "2"
    be.push_click(15, 58, 0, 4000);  // "="
    be.push_click(19, 48, 0, 5000);  // [ESC]
    four_banger(ui);
    EXPECT_EQ(shown_display(), "> 00000003 <");  // as it stood when [ESC] was clicked
    EXPECT_EQ(ui.help.help_id, 26);               // the topic is given back
    EXPECT_EQ(ui.wm.window_active, 0);
    EXPECT_EQ(screen().at(5, 41).ch, ' ');  // the screen under it is back
    EXPECT_FALSE(screen().pointer.shown);
}

TEST_F(HexCalcWindowTest, RightButtonEnds) {
    be.push_text("7");
    be.push_click(10, 40, 2, 1000);
    four_banger(ui);
    EXPECT_EQ(shown_display(), "> 00000007 <");
    EXPECT_TRUE(be.script_empty());
}

TEST_F(HexCalcWindowTest, Golden) {
    be.push_text("1F+1");
    be.push_key(platform::key::enter);
    be.push_key(of_char(27), 10000);
    four_banger(ui);
    expect_golden("hexcalc", be.shown);  // as it waited for the Esc
    EXPECT_EQ(shown_display(), "> 00000020 <");
}

}  // namespace
}  // namespace korvu::ui::test
