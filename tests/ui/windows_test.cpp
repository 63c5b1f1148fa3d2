/*
 * Tests the window manager on a screen filled with a varied pattern, so that a cell restored
 * wrongly shows up. Windows are opened over each other, closed in various orders, and the result
 * is compared with a saved copy of the screen or with a second screen built from scratch. Handles
 * are slot numbers in a table of ten, and open windows are linked from bottom to top through prev
 * and next. Coordinates passed to open_window are 1-based, while screen().at counts from 0. Later
 * tests cover failures, cursor limits, cut text and the code window's remembered lines.
 */
#include "ui/windows.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "tests/ui/ui_fixture.h"

namespace korvu::ui::test {
namespace {

struct WindowsTest : UiFixture {
    WindowManager& wm = ui.wm;
    std::vector<std::string> fatals;
    // The handler records the message and throws instead of returning, so a fatal error ends the
    // call under test and the test can go on. The fill uses characters '!' to 'z', so row 0 column
    // 0 is '!' in attribute 0.
    WindowsTest() {
        wm.fatal = [this](std::string_view m) {
            fatals.emplace_back(m);
            throw ProgramEnded{1};
        };
        // Something to cover: every cell different.
        for (int r = 0; r < platform::kRows; ++r)
            for (int c = 0; c < platform::kCols; ++c)
                screen().put(r, c, uint8_t('!' + (r * 80 + c) % 90), uint8_t((r + c) % 16));
    }
    std::string snapshot() { return platform::dump_screen(screen()); }
};

// Top, left, bottom, right, 1-based and inclusive. They overlap on purpose: the first two share
// rows 5-12, columns 20-40.
const int kRects[5][4] = {{2, 5, 12, 40}, {5, 20, 15, 60}, {8, 2, 20, 30}, {3, 35, 22, 79}, {10, 10, 13, 70}};

// Opens the windows of `which` (in index order) as the test below does.
void open_set(WindowManager& wm, const std::vector<int>& which, std::vector<int>* handles) {
    for (int i : which) {
        // Colour and border style depend on the window's index, not on how many are open, so a
        // window looks the same in the full set and in the reference. Index 0 gets $1F, index 4
        // gets $5F.
        wm.con.attr = uint8_t(0x10 * (i + 1) + 0x0F);
        int h = wm.open_window(kRects[i][0], kRects[i][1], kRects[i][2], kRects[i][3], i % 2 == 0);
        wm.print_window(h, "window " + std::to_string(i));
        if (handles) handles->push_back(h);
    }
}

TEST_F(WindowsTest, ClosingInAnyOrderRestoresTheScreenByteForByte) {
    const platform::Screen original = screen();
    const std::string before = snapshot();
    std::vector<int> order(5);
    // A fixed seed, so a failing order comes up again on the next run.
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        std::vector<int> handles;
        open_set(wm, {0, 1, 2, 3, 4}, &handles);
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), rng);
        // Stays in ascending order, which is also the opening order, so the reference stacks the
        // remaining windows the same way.
        std::vector<int> left = {0, 1, 2, 3, 4};
        for (int i : order) {
            ASSERT_EQ(wm.close_window(handles[size_t(i)]), 0);
            left.erase(std::find(left.begin(), left.end(), i));
            // The same as if only the remaining windows had ever been opened.
            platform::HeadlessBackend be2;
            platform::Platform plat2{be2};
            // The background must be in place before the reference windows open, because they save
            // what they cover.
            plat2.screen() = original;
            SimScreen ref{plat2, colors};
            open_set(ref.wm, left, nullptr);
            for (int r = 0; r < platform::kRows; ++r)
                for (int c = 0; c < platform::kCols; ++c)
                    ASSERT_EQ(screen().at(r, c), plat2.screen().at(r, c))
                        << "round " << round << " after closing " << i << " at " << r << "," << c
                        << " order " << order[0] << order[1] << order[2] << order[3] << order[4];
        }
        EXPECT_EQ(wm.window_active, 0);
        // -1 stands for no window, here as in the prev link of the bottom one.
        EXPECT_EQ(wm.window_last, -1);
        ASSERT_EQ(snapshot(), before) << "round " << round;
    }
}

TEST_F(WindowsTest, ClosingAWindowBelowKeepsTheOnesAboveIntact) {
    const int a = wm.open_window(3, 10, 15, 50, true);
    wm.print_window(a, "bottom");
    const int b = wm.open_window(6, 30, 18, 70, true);
    wm.print_window(b, "middle");
    const int c = wm.open_window(9, 5, 20, 40, true);
    wm.print_window(c, "top");
    // What is drawn of b and c stays; only a's own visible cells change back.
    const auto with = screen();
    ASSERT_EQ(wm.close_window(a), 0);
    for (int r = 0; r < platform::kRows; ++r)
        for (int col = 0; col < platform::kCols; ++col) {
            // The corners given to open_window less one: rows 6-18 become 5-17, columns 30-70
            // become 29-69.
            const bool in_b = r >= 5 && r <= 17 && col >= 29 && col <= 69;  // the boxes
            const bool in_c = r >= 8 && r <= 19 && col >= 4 && col <= 39;
            if (in_b || in_c) {
                EXPECT_EQ(screen().at(r, col), with.at(r, col)) << r << "," << col;
            }
        }
    EXPECT_EQ(wm._screen[size_t(b)].prev, -1);  // the middle one is now the bottom
    EXPECT_EQ(wm._screen[size_t(b)].next, c);
    EXPECT_EQ(wm._screen[size_t(c)].prev, b);
}

// A full table and a bad handle are ordinary failures: the call returns -1, and the refused open
// leaves the screen unchanged. Closing slot 4 twice checks that a freed slot is refused as well.
TEST_F(WindowsTest, TheTableHoldsTenWindowsAndRefusesBadHandles) {
    EXPECT_EQ(wm.close_window(0), -1);  // none open
    for (int i = 0; i < 10; ++i) EXPECT_EQ(wm.open_window(2 + i, 2 + i, 10 + i, 30 + i, false), i);
    const std::string full = snapshot();
    EXPECT_EQ(wm.open_window(2, 2, 5, 5, false), -1);
    EXPECT_EQ(snapshot(), full);
    EXPECT_EQ(wm.close_window(-1), -1);
    EXPECT_EQ(wm.close_window(12), -1);
    EXPECT_EQ(wm.close_window(4), 0);
    EXPECT_EQ(wm.close_window(4), -1);  // a free slot
    EXPECT_EQ(wm.open_window(2, 2, 5, 5, false), 4);  // the lowest free slot again
    for (int i = 0; i < 10; ++i) wm.close_window(i);
    EXPECT_EQ(screen().cursor.row, 0);
    EXPECT_EQ(screen().cursor.col, 0);
}

// set_saves_left limits how many screen saves succeed. Running out gives a different message for a
// first window (4), for a second one over it (5), and for a close that must lift the window above
// (2).
TEST_F(WindowsTest, FailuresAreFatalWithTheirMessages) {
    EXPECT_THROW(wm.open_window(1, 1, 5, 10, false), ProgramEnded);  // save area leaves the screen
    screen().set_saves_left(0);
    EXPECT_THROW(wm.open_window(2, 2, 5, 10, false), ProgramEnded);
    screen().set_saves_left(1);
    wm.open_window(2, 2, 5, 10, false);
    EXPECT_THROW(wm.open_window(3, 3, 6, 11, false), ProgramEnded);
    // Lifts the limit so that the second window can open; it is cut to zero again just before the
    // close.
    screen().set_saves_left(std::nullopt);
    const int w = wm.open_window(3, 3, 6, 11, false);
    screen().set_saves_left(0);
    EXPECT_THROW(wm.close_window(0), ProgramEnded);  // w above must be peeled
    (void)w;
    EXPECT_EQ(fatals, (std::vector<std::string>{"Gettext failure, module: korvub",
                                                "Window manager error (4)",
                                                "Window manager error (5)",
                                                "Window manager error (2)"}));
}

TEST_F(WindowsTest, CursorLimitsTabsAndBorderTitles) {
    const int w = wm.open_window(22, 60, 24, 79, true);
    // Row 0 is the border itself, which is how a title is written. The left edge is at index 59,
    // so column 6 lands at 65.
    wm.locate_window(w, 0, 6);
    wm.print_window(w, " Clock ");
    EXPECT_EQ(row_text(22).substr(65, 7), " Clock ");
    // Out-of-range positions are clamped to the interior: rows 22-24 leave one row inside the
    // frame, columns 60-79 leave 18.
    wm.locate_window(w, 99, 99);
    int x = 0, y = 0;
    wm.read_window_cursor(w, x, y);
    EXPECT_EQ(x, 1);   // last interior row
    EXPECT_EQ(y, 18);  // last interior column
    const int v = wm.open_window(2, 2, 10, 40, false);
    // Tab stops are multiples of 8 counted from the window's edge, not the screen's. A cursor
    // already on one does not move.
    wm.locate_window(v, 1, 8);
    wm.print_window(v, "\tA");
    wm.locate_window(v, 2, 9);
    wm.print_window(v, "\tB");
    EXPECT_EQ(screen().at(2, 1 + 8).ch, 'A');   // column 8 stays
    EXPECT_EQ(screen().at(3, 1 + 16).ch, 'B');  // column 9 moves to 16
}

// Long text is cut at the window's own right border, wherever the window stands.
TEST_F(WindowsTest, LongTextIsCutWithABlinkingMarkerAtTheWindowsOwnBorder) {
    const std::string line(100, 'x');
    con_attr(0x1E);
    // Text starts at index 1 + 2 = 3 and the border is at 79. The two-cell marker takes 77 and 78,
    // leaving 74 characters; its attribute is $1E with the blink bit $80 added.
    const int viewer = wm.open_window(2, 2, 20, 80, false);
    wm.locate_window(viewer, 3, 2);
    wm.print_window(viewer, line);
    const std::string row = row_text(5);
    EXPECT_EQ(row.substr(3, 74), std::string(74, 'x'));  // columns 4-77
    EXPECT_EQ(screen().at(4, 77), (Cell{'-', 0x9E}));
    EXPECT_EQ(screen().at(4, 78), (Cell{16, 0x9E}));
    EXPECT_EQ(screen().at(4, 79).ch, 186);  // the border is untouched
    wm.close_window(viewer);
    const int narrow = wm.open_window(5, 40, 9, 60, false);
    const auto right_of = screen();
    wm.print_window(narrow, line);
    EXPECT_EQ(screen().at(5, 59).ch, 186);  // own border kept
    EXPECT_EQ(screen().at(5, 58).ch, 16);
    EXPECT_EQ(screen().at(5, 60), right_of.at(5, 60));  // nothing past it
}

TEST_F(WindowsTest, CodeWindowLinesAreRememberedCutAndRedrawn) {
    ui.mwindow();
    wm.code_screen_depth = 22;
    for (int i = 0; i < 30; ++i) {
        wm.branch_code = i == 29 ? -1 : 0;
        wm.scroll_window(wm.code, 1, 0);
        wm.locate_window(wm.code, 19, 1);
        wm.print_window(wm.code, format("E%03X line %02d ", i, i) + std::string(200, '.'));
    }
    // Adding 22 modulo 23 steps back one slot from the pointer, to the newest line. It is stored
    // cut to 80 characters, though over 200 were printed.
    EXPECT_EQ(wm.code_text[size_t((wm.code_view_pointer + 22) % 23)].size(), 80u);
    EXPECT_EQ(screen().at(20, 2 + 75).ch, ' ');  // silent cut at right_margin - 4
    const auto drawn = screen();
    const int pointer = wm.code_view_pointer;
    // Clearing first proves that the text comes back from the remembered lines. Redrawing must
    // leave the pointer alone, or the next line would go into the wrong slot.
    wm.cls_window(wm.code);
    wm.restore_text();
    EXPECT_EQ(wm.code_view_pointer, pointer);
    EXPECT_EQ(row_text(21).substr(3, 12), "E01D line 29");
    EXPECT_EQ(row_text(3).substr(3, 12), "E00B line 11");
    EXPECT_EQ(screen().at(20, 2 + 26).ch, 24);  // the backward-branch mark "(", arrow, ")" at (n, 25)
    expect_golden("code_window_restored", screen());
    (void)drawn;
}

}  // namespace
}  // namespace korvu::ui::test
