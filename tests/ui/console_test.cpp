#include "ui/console.h"

#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"

namespace korvu::ui::test {
namespace {

using platform::key::of_char;

struct ConsoleTest : UiFixture {
    Console& con = ui.con;
};

TEST_F(ConsoleTest, QprintWrapsAtColumn80AndStaysInTheLastCell) {
    con.locate(3, 80);
    con.qprint('x');
    EXPECT_EQ(screen().cursor.row, 3);  // next row, column 1 (0-based 3, 0)
    EXPECT_EQ(screen().cursor.col, 0);
    con.locate(25, 80);
    con.qprint(4);  // control characters are glyphs
    EXPECT_EQ(screen().at(24, 79).ch, 4);
    EXPECT_EQ(screen().cursor.row, 24);
    EXPECT_EQ(screen().cursor.col, 79);
}

TEST_F(ConsoleTest, BoxDrawsItsShadowOnlyRightOfColumnOne) {
    con.attr = 0x1F;
    con.textattr(0x07);
    con.box(2, 1, 5, 10, true);
    EXPECT_EQ(screen().at(1, 0).ch, 201);
    EXPECT_EQ(screen().at(4, 9).ch, 188);
    EXPECT_EQ(screen().at(5, 0), (Cell{' ', 7}));  // no shadow row either
    con.attr = 0x1F;
    con.box(10, 20, 14, 40, true);
    expect_golden("box_shadow", screen());
    EXPECT_EQ(con.attr, 0x07);  // the console attribute, not the one before the call
}

TEST_F(ConsoleTest, HidingTwiceChangesTheShapeOnceAndShowingRestoresIt) {
    screen().cursor.start = 0x0B;
    con.hide_cursor();
    con.hide_cursor();
    EXPECT_EQ(screen().cursor.start, 0x2B);
    EXPECT_FALSE(screen().cursor.visible());
    con.show_cursor();
    EXPECT_EQ(screen().cursor.start, 0x0B);
}

TEST_F(ConsoleTest, BloopIsSilentAndTakesNoTimeInQuietMode) {
    con.bloop();
    EXPECT_EQ(be.bells, 1);
    con.quiet_mode = 1;
    con.bloop();
    EXPECT_EQ(be.bells, 1);
    EXPECT_EQ(plat.now_ms(), 0);
}

TEST_F(ConsoleTest, IgetsEndsOnEnterOrEscEachWithItsOwnResult) {
    std::string s;
    be.push_text("12\x08" "34\r");
    EXPECT_EQ(con.igets(s, 5), Console::Line::text);
    EXPECT_EQ(s, "134");
    be.push_bytes("\x7f");  // backspace on an empty line beeps
    be.push_text("\n");
    EXPECT_EQ(con.igets(s, 5), Console::Line::text);
    EXPECT_EQ(s, "");
    EXPECT_EQ(be.bells, 1);
    be.push_text("ab\x1b");
    EXPECT_EQ(con.igets(s, 5), Console::Line::escape);
    EXPECT_EQ(s, "\x1b");
}

// Characters past the limit stay out of the line and out of whatever asks next: the field
// stops taking them, beeping once for the run of them.
TEST_F(ConsoleTest, IgetsDropsWhatIsTypedPastItsLimitWithOneBeep) {
    std::vector<std::string> messages;
    con.message = [&](std::string_view m) { messages.emplace_back(m); };
    struct Case {
        const char* typed;
        const char* line;
        int bells;
    };
    const Case cases[] = {
        {"abcd\r", "abcd", 0},            // exactly the limit
        {"abcdefgh\r", "abcd", 1},        // four dropped, one beep
        {"abcdef\x08xy\r", "abcx", 2},   // Backspace makes room and arms the beep again
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        be.bells = 0;
        con.locate(5, 10);
        be.push_text(c.typed);
        be.push_text("next\r");
        std::string s;
        EXPECT_EQ(con.igets(s, 5), Console::Line::text);
        EXPECT_EQ(s, c.line);
        EXPECT_EQ(be.bells, c.bells);
        EXPECT_EQ(screen().at(4, 9 + 4).ch, ' ') << "nothing echoed past the field";
        // The next prompt gets only what was typed for it.
        std::string next;
        EXPECT_EQ(con.igets(next, 5), Console::Line::text);
        EXPECT_EQ(next, "next");
        for (int k = 0; k < 8; ++k) screen().put(4, 9 + k, ' ', 0x07);
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(ConsoleTest, ALineLongerThanItsCellsScrollsInsideThem) {
    con.attr = 0x1E;
    for (int k = 0; k < 12; ++k) screen().put(4, 19 + k, '#', 0x07);  // the frame beyond
    con.locate(5, 10);
    const std::string path = "../projects/hc11/my session.sav";  // 31 characters, 10 cells
    be.push_text(path);
    be.push_text("\x08\x08\r");
    std::string s;
    int frames = 0, kept = 0;
    be.on_present = [&](const platform::Screen& shown) {
        // Whatever was typed so far, the cells beyond the field keep their frame.
        ++frames;
        kept += shown.at(4, 19).ch == '#' && shown.at(4, 20).ch == '#';
    };
    EXPECT_EQ(con.igets(s, kPathField, Console::Accept::text, 10), Console::Line::text);
    be.on_present = nullptr;
    EXPECT_EQ(s, path.substr(0, path.size() - 2));
    EXPECT_GT(frames, 30);
    EXPECT_EQ(kept, frames);
    // The end of the line in the first nine cells, the cursor in the tenth; the frame as it was.
    std::string shown;
    for (int k = 0; k < 10; ++k) shown += char(screen().at(4, 9 + k).ch);
    EXPECT_EQ(shown, s.substr(s.size() - 9) + " ");
    EXPECT_EQ(screen().at(4, 9).attr, 0x1E);
    EXPECT_EQ(screen().at(4, 19).ch, '#');
    EXPECT_EQ(screen().cursor.col, 9 + 9);
    // A short line shows from the first cell, the cells it left blanked.
    be.push_text("abc\x08\r");
    con.locate(5, 10);
    EXPECT_EQ(con.igets(s, kPathField, Console::Accept::text, 10), Console::Line::text);
    shown.clear();
    for (int k = 0; k < 10; ++k) shown += char(screen().at(4, 9 + k).ch);
    EXPECT_EQ(shown.substr(0, 3), "ab ");
}

TEST_F(ConsoleTest, IgetsEchoesInAttrAndKeepsTheConsoleAttribute) {
    con.textattr(0x07);
    con.attr = 0x1E;
    con.locate(5, 10);
    be.push_text("AB\r");
    std::string s;
    con.igets(s, 10);
    EXPECT_EQ(screen().at(4, 9), (Cell{'A', 0x1E}));
    EXPECT_EQ(screen().at(4, 10), (Cell{'B', 0x1E}));
    EXPECT_EQ(con.text_attribute(), 0x07);
}

TEST_F(ConsoleTest, ReadlocGivesBothButtonsAsThree) {
    be.push_mouse({platform::MouseReport::press, 0, 10, 5});
    be.push_mouse({platform::MouseReport::press, 2, 10, 5});
    EXPECT_EQ(con.m_readloc(), 1);  // the left press alone
    EXPECT_EQ(con.m_readloc(), 3);  // the right one came while the left was held
    EXPECT_EQ(con.mse_xin, 80);
    EXPECT_EQ(con.mse_yin, 40);
}

TEST_F(ConsoleTest, PressReturnWithAMouseTakesALeftClickOrAKey) {
    con.mouse_present = 1;
    be.push_click(4, 4, 0, 1000);
    EXPECT_EQ(con.press_return(), 0);
    EXPECT_GE(plat.now_ms(), 1500);  // the 500 ms pause after the click
    be.push_key(of_char('x'));
    EXPECT_EQ(con.press_return(), 'x');
}

TEST_F(ConsoleTest, ConsoleOutputNeverLeavesTheScreen) {
    con.textattr(0x2F);
    con.gotoxy(75, 25);
    con.cputs("0123456789");
    EXPECT_EQ(screen().at(24, 79).ch, '9');
    EXPECT_EQ(screen().at(24, 74).ch, '0');
    con.cprintf("%s", std::string(2000, 'y').c_str());
    EXPECT_EQ(screen().at(24, 79).ch, 'y');
}

}  // namespace
}  // namespace korvu::ui::test
