#include <gtest/gtest.h>

#include <cerrno>

#include "tests/ui/ui_fixture.h"

namespace korvu::ui::test {
namespace {

using platform::key::of_char;

struct MessagesTest : UiFixture {
    MessagesTest() {
        // A screen to return to.
        for (int r = 0; r < platform::kRows; ++r)
            for (int c = 0; c < platform::kCols; ++c) screen().put(r, c, 176, 0x03);
        errno = 0;
    }
};

TEST_F(MessagesTest, StatWriteAtItsWidthLimits) {
    // 66 visible characters: the box runs from column 5 to 75 and shows them all.
    const std::string s66(66, 'a');
    be.vclock().sleep_ms(0);
    // Capture the box while it is up: the presenter shows it before the 2-second wait.
    ui.stat_write(s66);
    expect_golden("stat_write_66", be.shown);
    EXPECT_EQ(plat.now_ms(), 2000);
    EXPECT_EQ(screen().at(9, 4).ch, 176);  // and it has gone again
    // 67: 65 characters and the cut marker, the box as wide as for 66.
    ui.stat_write(std::string(67, 'b'));
    expect_golden("stat_write_67", be.shown);
    EXPECT_EQ(be.shown.at(11, 6 + 64).ch, 'b');
    EXPECT_EQ(be.shown.at(11, 6 + 65).ch, 237);
}

// A longer text wraps at blanks inside a taller box: nothing is cut, no mark is added. A line
// feed breaks the line, and a highlight goes on over a break.
TEST_F(MessagesTest, ALongMessageWrapsInsideItsBox) {
    const std::string text = "examples/a-long-name-of-a-definition.def: line 3, column 21: position (640,0) is "
                             "off the 640 x 480 screen";
    ui.stat_write(text);
    auto row = [&](int r) {
        std::string line;
        for (int c = 0; c < platform::kCols; ++c) line += char(be.shown.at(r, c).ch);
        return line;
    };
    EXPECT_NE(row(11).find("examples/a-long-name-of-a-definition.def: line 3, column 21:"), std::string::npos) << row(11);
    EXPECT_NE(row(12).find("position (640,0) is off the 640 x 480 screen"), std::string::npos) << row(12);
    EXPECT_NE(row(14).find(char(200)), std::string::npos) << "the bottom frame under both lines: " << row(14);
    for (int r = 9; r <= 15; ++r) EXPECT_EQ(row(r).find(char(237)), std::string::npos) << row(r);

    ui.stat_write("Error: The CONFIG register cannot be written to after 64 clock cycles\nPress `<RETURN>` to continue");
    EXPECT_NE(row(11).find("Error: The CONFIG register cannot be written to after 64 clock"), std::string::npos) << row(11);
    EXPECT_NE(row(12).find(" cycles "), std::string::npos) << row(12);
    const std::size_t press = row(13).find("Press <RETURN> to continue");
    ASSERT_NE(press, std::string::npos) << row(13);
    EXPECT_EQ(be.shown.at(13, int(press) + 6).attr, colors.window_hi_lite);
    EXPECT_EQ(be.shown.at(13, int(press)).attr, colors.window_character_colors);

    ui.stat_write("one `highlight that runs over the break of the line, as far as it must go before it ends` here");
    EXPECT_EQ(be.shown.at(12, 7).attr, colors.window_hi_lite) << row(12);
}

TEST_F(MessagesTest, BackQuotesHighlightAndTakeNoRoom) {
    const std::string text = "Clock changed: do a `RESET` or press `F3` to restart it";
    ASSERT_EQ(text.size(), 55u);
    ui.stat_write(text);  // 51 visible: columns 13 to 67
    expect_golden("stat_write_highlight", be.shown);
    EXPECT_EQ(be.shown.at(9, 12).ch, 201);
    EXPECT_EQ(be.shown.at(9, 66).ch, 187);
    EXPECT_EQ(be.shown.at(11, 14 + 20), (Cell{'R', colors.window_hi_lite}));
    EXPECT_EQ(be.shown.at(11, 14 + 19), (Cell{' ', colors.window_character_colors}));
}

TEST_F(MessagesTest, WarningAnsweredYesLeavesTheScreenAsItWas) {
    screen().cursor.row = 3;
    screen().cursor.col = 7;
    const std::string before = platform::dump_screen(screen());
    be.push_key(of_char('y'));
    EXPECT_TRUE(ui.error_panel("EEPROM location not ready for programming", PanelKind::warning));
    expect_golden("error_panel_warning", be.shown);
    EXPECT_EQ(platform::dump_screen(screen()), before);
    EXPECT_EQ(screen().cursor.row, 3);
    EXPECT_EQ(be.bells, 1);
    EXPECT_TRUE(ended.empty());
}

TEST_F(MessagesTest, WarningAnsweredNoEndsInOrderWithStatusOne) {
    be.push_key(of_char('N'));
    try {
        ui.error_panel("Something went wrong", PanelKind::warning);
        FAIL() << "returned";
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(ended, (std::vector<std::string>{"release", "report", "restore"}));
    EXPECT_EQ(row_text(1).substr(0, 6), "status");  // the report, on a cleared screen
    EXPECT_TRUE(screen().cursor.visible());
}

TEST_F(MessagesTest, FatalPanelNeverReturnsAndEndsWithStatusOne) {
    errno = ENOENT;
    be.push_key(platform::key::enter);
    try {
        ui.error_panel("Config register invalid or uninitialized, please reset", PanelKind::fatal);
        FAIL() << "returned";
    } catch (const ProgramEnded& e) {
        EXPECT_EQ(e.status, 1);
    }
    expect_golden("error_panel_fatal", be.shown);
    EXPECT_EQ(ended, (std::vector<std::string>{"release", "close", "restore"}));
}

TEST_F(MessagesTest, PauseAndMousePanels) {
    ui.error_panel("Short pause", PanelKind::pause);
    EXPECT_EQ(plat.now_ms(), 3000);
    expect_golden("error_panel_pause", be.shown);
    be.push_key(of_char('n'));
    ui.error_panel("No mouse driver answered", PanelKind::mouse);
    EXPECT_EQ(ui.con.m_fake, 0);
    expect_golden("error_panel_mouse", be.shown);
    be.push_key(of_char('y'));
    ui.error_panel("No mouse driver answered", PanelKind::mouse);
    EXPECT_EQ(ui.con.m_fake, 1);
    // A notice waits for a key, and the program goes on.
    be.push_key(of_char('x'));
    EXPECT_TRUE(ui.error_panel("The session file 'x.sav'\ncannot be restored", PanelKind::notice));
    EXPECT_TRUE(be.script_empty());
    EXPECT_EQ(screen().at(7, 9).ch, 176);
    EXPECT_TRUE(ui.error_panel("type 5 continues at once", 5));
    EXPECT_EQ(screen().at(7, 9).ch, 176);
}

// When the screen under the panel cannot be saved, the panel becomes fatal once: it does not
// try to save again and again.
TEST_F(MessagesTest, PanelWithoutMemoryForItsSaveEndsOnceWithoutRecursion) {
    screen().set_saves_left(0);
    be.push_key(platform::key::enter);
    EXPECT_THROW(ui.error_panel("first problem", PanelKind::warning), ProgramEnded);
    EXPECT_EQ(ended, (std::vector<std::string>{"release", "close", "restore"}));
    EXPECT_TRUE(be.script_empty());
}

TEST_F(MessagesTest, LongMessagesStayInsideThePanel) {
    be.push_key(of_char('y'));
    ui.error_panel(std::string(300, 'Z') + "\nsecond line\n3\n4\n5\n6\n7\n8", PanelKind::warning);
    const platform::Screen& s = be.shown;
    EXPECT_EQ(s.at(12, 68).ch, 'Z');
    EXPECT_EQ(s.at(12, 69).ch, 179);  // the side of the panel
    EXPECT_EQ(s.at(12, 70).ch, 176);
    EXPECT_EQ(s.at(13, 14).ch, 's');
    EXPECT_EQ(s.at(17, 14).ch, 'O');  // the question is not overwritten
}

}  // namespace
}  // namespace korvu::ui::test
