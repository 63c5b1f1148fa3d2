#include <gtest/gtest.h>

#include "tests/ui/ui_fixture.h"
#include "ui/frame.h"

namespace korvu::ui::test {
namespace {

struct FrameTest : UiFixture {};

TEST_F(FrameTest, DoubleTopAndBottomSingleSidesInTheTextAttribute) {
    ui.con.textattr(0x30);
    ui.con.attr = 0x07;  // the window attribute plays no part
    frame(ui.con, 2, 22, 5, 30);
    EXPECT_EQ(row_text(2).substr(21, 9), "\xd5\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xb8");
    EXPECT_EQ(row_text(3).substr(21, 9), "\xb3       \xb3");  // the inside is left alone
    EXPECT_EQ(row_text(4).substr(21, 9), "\xb3       \xb3");
    EXPECT_EQ(row_text(5).substr(21, 9), "\xd4\xcd\xcd\xcd\xcd\xcd\xcd\xcd\xbe");
    EXPECT_EQ(screen().visible(1, 21).attr, 0x30);
    EXPECT_EQ(screen().visible(3, 29).attr, 0x30);
    EXPECT_EQ(screen().visible(2, 22).attr, 0x07);  // inside: untouched
}

TEST_F(FrameTest, PartsOffTheScreenAreLeftOut) {
    ui.con.textattr(0x30);
    frame(ui.con, 24, 75, 27, 85);  // bottom and right edges off the screen
    EXPECT_EQ(row_text(24).substr(74, 6), "\xd5\xcd\xcd\xcd\xcd\xcd");
    EXPECT_EQ(row_text(25).substr(74, 1), "\xb3");
    frame(ui.con, 5, 5, 3, 3);  // upside down: nothing
    EXPECT_EQ(row_text(3).substr(2, 3), "   ");
    EXPECT_EQ(row_text(5).substr(2, 3), "   ");
}

}  // namespace
}  // namespace korvu::ui::test
