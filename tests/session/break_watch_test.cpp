// Break points, watch points, the watch window and the two editors on a headless session.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "platform/keys.h"
#include "tests/session/session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;
using platform::key::of_char;
using ui::test::expect_golden;

// Dialogs take their keys from a script. A test either scripts the closing key and checks what the
// dialog leaves behind, or lets the script run dry: the ScriptExhausted that follows leaves the
// dialog on the screen, where its cells, cursor and help number can be read.
struct BreakWatchTest : SessionFixture {
    BreakWatchTest() {
        allocate();
        m.place_eeprom(0x0F);
        // Messages raised during the set-up are dropped, because the tests compare the complete
        // list of messages and not just the last one.
        messages.clear();
    }
    // The simulator screen behind the dialogs: title line and code window.
    void background() {
        // The attribute comes before the clear, since clearing fills the screen with the current
        // colours. It is set again at the end, so a dialog opened next starts from the program's
        // colours whatever the header and code window used.
        ui.con.textattr(colors.char_colors);
        ui.con.clrscr();
        ui.header();
        ui.mwindow();
        ui.con.attr = colors.char_colors;
    }
    void keys(std::initializer_list<uint16_t> codes) {
        for (uint16_t c : codes) be.push_key(c);
    }
    void repeat(uint16_t code, int times) {
        for (int i = 0; i < times; ++i) be.push_key(code);
    }
    // Row and column are 1-based, as in the screen layouts; the string index is one less. at(5,
    // 59, 7) therefore reads from index 58 of row 5.
    std::string at(int row, int col, int n) { return row_text(row).substr(size_t(col - 1), size_t(n)); }
    // Screen position of the text cursor, 1-based (row, column).
    std::pair<int, int> cursor() {
        const auto& c = plat.screen().cursor;
        return {c.row + 1, c.col + 1};
    }
    // The watch window's cell of slot k at its default place (rows 2-19, columns 44-66).
    std::string cell(int k) { return at(5 + k % 14, k < 14 ? 46 : 57, 8); }
    // Fills the session's slot only. The machine keeps its own table of watched addresses, so a
    // slot set while the window is already open needs sync_watchpoints before program writes
    // redraw it. The used mark is separate from the address because $0000 can be watched.
    void use_watch(int slot, uint16_t address) {
        s->points.watchpoints[size_t(slot)] = address;
        s->points.w_used[size_t(slot)] = 1;
    }
    // Closes the window directly and not through the session's command, so the handle must be set
    // to -1 here, the value the session itself leaves when it switches the window off. The sync
    // then brings the machine into line, and writes to watched bytes stop drawing.
    void close_watch_window() {
        ui.wm.close_window(s->points.watchpoint);
        s->points.watchpoint = -1;
        s->sync_watchpoints();
    }
    // Expected messages for a comparison of whole vectors: text, number, order and the second
    // member, -1, must agree.
    std::vector<Message> status(std::initializer_list<const char*> texts) {
        std::vector<Message> out;
        for (const char* t : texts) out.push_back({t, -1});
        return out;
    }
};

// --- break points ----------------------------------------------------------------------------

TEST_F(BreakWatchTest, BreakCheckStopsOnlyAtUsedSlotsZeroToNine) {
    s->points.breakpoints[0] = 0xC010;
    s->points.breakpoints[4] = 0xC020;
    s->points.breakpoints[10] = 0xC030;  // travels with the session file, never stops a run
    struct Case {
        uint16_t pc;
        int hit;
        const char* message;
    };
    const Case cases[] = {
        {0xC000, 0, nullptr},
        {0xC010, 1, "Breakpoint set at next instruction (C010)"},
        {0xC020, 1, "Breakpoint set at next instruction (C020)"},
        {0xC030, 0, nullptr},
        {0x0000, 0, nullptr},  // the empty slots hold 0
    };
    // The message list and the bell count build up across calls, so both are emptied for each
    // address.
    for (const Case& c : cases) {
        messages.clear();
        be.bells = 0;
        m.pc = c.pc;
        EXPECT_EQ(s->break_check(), c.hit) << std::hex << c.pc;
        // A stop rings once and a miss not at all, so the expected result serves as the expected
        // bell count too.
        EXPECT_EQ(be.bells, c.hit) << std::hex << c.pc;
        if (c.message)
            EXPECT_EQ(messages, status({c.message}));
        else
            EXPECT_TRUE(messages.empty()) << std::hex << c.pc;
    }
}

TEST_F(BreakWatchTest, StepsFromC000StopWhenPcReachesTheFirstBreakpoint) {
    for (uint16_t a = 0xC000; a < 0xC040; ++a) m.poke(a, 0x01);  // NOP
    s->points.breakpoints[0] = 0xC010;
    s->points.breakpoints[1] = 0xC020;
    m.pc = 0xC000;
    int steps = 0;
    // The check follows the step, so the instruction at the breakpoint has not run yet. Each NOP
    // is one byte: 16 steps take pc from C000 to C010. The limit of 100 ends the loop if no
    // breakpoint is hit.
    while (steps < 100) {
        m.step();
        ++steps;
        if (s->break_check()) break;
    }
    EXPECT_EQ(m.pc, 0xC010);
    EXPECT_EQ(steps, 16);
    EXPECT_EQ(messages, status({"Breakpoint set at next instruction (C010)"}));
}

TEST_F(BreakWatchTest, BreakpointAtCursorTakesTheFirstEmptySlotAndRefusesAnEleventh) {
    for (int i = 0; i < 10; ++i) s->points.breakpoints[size_t(i)] = uint16_t(0xE000 + i);
    // Zero marks an empty slot, so this makes slot 3 the only gap between used ones; appending
    // after the last used slot would not pass.
    s->points.breakpoints[3] = 0;
    m.qq = 0xC123;
    s->breakpoint_at_cursor();
    EXPECT_EQ(s->points.breakpoints[3], 0xC123);
    EXPECT_EQ(messages, status({"Breakpoint set at cursor"}));
    EXPECT_EQ(be.bells, 0);

    // Slots 0 to 9 are full now. The copy also covers slot 10, which is still empty, so the
    // comparison below shows that it is not used as an overflow.
    const auto before = s->points.breakpoints;
    messages.clear();
    m.qq = 0xC200;
    s->breakpoint_at_cursor();
    EXPECT_EQ(s->points.breakpoints, before);
    EXPECT_EQ(messages, status({"All breakpoints are currently occupied, address NOT set!"}));
    EXPECT_EQ(be.bells, 1);
}

TEST_F(BreakWatchTest, BreakpointAtCursorOnAddressZeroIsRefusedNotReportedAsSet) {
    // An empty slot holds 0, so storing address 0 would change nothing while the message claimed
    // success. The command has to refuse it.
    m.qq = 0x0000;
    s->breakpoint_at_cursor();
    EXPECT_EQ(s->points.breakpoints, decltype(s->points.breakpoints){});
    EXPECT_EQ(messages, status({"Address 0000 cannot be a breakpoint, address NOT set!"}));
    EXPECT_EQ(be.bells, 1);
}

TEST_F(BreakWatchTest, ResetAllEmptiesSlotsZeroToNineOnly) {
    for (auto& b : s->points.breakpoints) b = 0xD000;
    s->reset_all_breakpoints();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s->points.breakpoints[size_t(i)], 0) << i;
    EXPECT_EQ(s->points.breakpoints[10], 0xD000);
    EXPECT_EQ(messages, status({"All breakpoints have been cleared"}));
}

TEST_F(BreakWatchTest, DisplayBreakpointsWithNoneDefinedOpensNothing) {
    // If the list did open, its wait for a key would throw ScriptExhausted and fail the test.
    s->display_breakpoints();  // no key scripted: it must not wait for one
    EXPECT_EQ(messages, status({"There are no breakpoints currently defined!"}));
    EXPECT_EQ(be.bells, 1);
    EXPECT_EQ(ui.wm.window_active, 0);
}

TEST_F(BreakWatchTest, DisplayBreakpointsListsTheTenSlotsUntilAKey) {
    background();
    s->points.breakpoints[0] = 0xC010;
    s->points.breakpoints[1] = 0xC020;
    s->points.breakpoints[9] = 0xFFFE;
    ui.help.help_id = 26;
    // No key is scripted, so the exception comes while the list waits. The clean-up is skipped,
    // which is why the help number still reads 38 and the window has to be closed by hand further
    // down.
    EXPECT_THROW(s->display_breakpoints(), platform::ScriptExhausted);
    EXPECT_EQ(ui.help.help_id, 38);
    expect_golden("breakpoint_list", plat.screen());
    EXPECT_EQ(at(7, 35, 8), " 1) C010");
    EXPECT_EQ(at(16, 35, 8), "10) FFFE");

    // A key closes it and puts back what was under it.
    ui.wm.close_window(ui.wm.window_last);
    const std::string under = platform::dump_screen(plat.screen());
    // The interrupted call left 38 here. Setting 26 again lets the second call, which ends
    // normally with a key, show that it restores the caller's help number.
    ui.help.help_id = 26;
    be.push_key(of_char(' '));
    s->display_breakpoints();
    EXPECT_EQ(ui.help.help_id, 26);
    EXPECT_EQ(platform::dump_screen(plat.screen()), under);
}

// --- breakpoint editor -----------------------------------------------------------------------

TEST_F(BreakWatchTest, BreakEditorScreenWhileTyping) {
    background();
    s->points.breakpoints[0] = 0xC010;
    s->points.breakpoints[9] = 0xE000;
    ui.help.help_id = 26;
    // Down leads to slot 2, which is empty and shows 0000. The two characters replace its first
    // two digits and appear in upper case, giving B700, with the cursor waiting on the third
    // digit.
    keys({key::down});
    be.push_text("b7");
    EXPECT_THROW(s->brk_pts(), platform::ScriptExhausted);
    expect_golden("breakpoint_editor", plat.screen());
    EXPECT_EQ(ui.help.help_id, 22);
    EXPECT_EQ(cursor(), std::pair(6, 64));  // third digit of slot 2: row 2 + 1 + 3, column 52 + 10 + 2
    EXPECT_EQ(ui.con.cursor_status, 1);
    EXPECT_EQ(at(5, 59, 7), "1) C010");
    EXPECT_EQ(at(6, 59, 7), "2) B700");
    EXPECT_EQ(at(14, 58, 8), "10) E000");
}

TEST_F(BreakWatchTest, BreakEditorKeys) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;  // END is added at the end
        std::array<uint16_t, 3> first;  // slots 0, 1 and 9 afterwards
        int bells;
    };
    const uint16_t L = key::left, R = key::right, U = key::up, D = key::down, DEL = key::del;
    auto c = [](char ch) { return of_char(uint8_t(ch)); };
    // Typing overwrites the digit under the cursor and moves right. With 1111 in slot 0, three
    // rights reach the last digit, the fourth beeps, and 9 gives 1119. Refused characters do not
    // move the cursor: three beeps, then 7 gives 7111. After four digits the cursor stands past
    // the last one, so a left returns to it and 1234 becomes 1239. Ten downs are nine moves to the
    // last slot and one beep; a and b then make AB00 there.
    const Case cases[] = {
        {"digits of either case, stored upper case", {c('c'), c('0'), c('A'), c('f')}, {0xC0AF, 0x2222, 0}, 0},
        {"a fifth digit beeps", {c('1'), c('2'), c('3'), c('4'), c('5')}, {0x1234, 0x2222, 0}, 1},
        {"other characters beep", {c(' '), c('\r'), DEL, c('7')}, {0x7111, 0x2222, 0}, 3},
        {"a letter that is no digit begins a label; Esc keeps the slot", {c('g'), key::esc}, {0x1111, 0x2222, 0}, 0},
        {"left beeps at the first digit", {L, c('9')}, {0x9111, 0x2222, 0}, 1},
        {"right beeps at the last digit", {R, R, R, R, c('9')}, {0x1119, 0x2222, 0}, 1},
        {"left after the fourth digit goes back to it", {c('1'), c('2'), c('3'), c('4'), L, c('9')},
         {0x1239, 0x2222, 0}, 0},
        {"up beeps at slot 0", {U, c('5')}, {0x5111, 0x2222, 0}, 1},
        {"down stores the buffer, the next slot starts afresh", {c('5'), D, R, c('6'), U},
         {0x5111, 0x2622, 0}, 0},
        {"down beeps at slot 10", {D, D, D, D, D, D, D, D, D, D, c('a'), c('b')}, {0x1111, 0x2222, 0xAB00}, 1},
    };
    for (const Case& k : cases) {
        s->points.breakpoints = {};
        s->points.breakpoints[0] = 0x1111;
        s->points.breakpoints[1] = 0x2222;
        be.bells = 0;
        for (uint16_t code : k.keys) be.push_key(code);
        // END makes the editor return; without it the call would throw ScriptExhausted. The script
        // must be empty afterwards, which shows that the editor neither closed early nor skipped a
        // key.
        be.push_key(key::end);
        s->brk_pts();
        EXPECT_EQ((std::array{s->points.breakpoints[0], s->points.breakpoints[1], s->points.breakpoints[9]}), k.first) << k.what;
        EXPECT_EQ(be.bells, k.bells) << k.what;
        EXPECT_TRUE(be.script_empty()) << k.what;
    }
}

TEST_F(BreakWatchTest, BreakEditorEndClosesAndPutsTheScreenBack) {
    background();
    const std::string before = platform::dump_screen(plat.screen());
    ui.help.help_id = 26;
    // The editor switches the cursor on while it is open. Starting with it hidden makes the status
    // check at the end show that the old state comes back.
    ui.con.hide_cursor();
    be.push_text("C0");
    keys({key::end});
    s->brk_pts();
    EXPECT_EQ(s->points.breakpoints[0], 0xC000);
    EXPECT_EQ(platform::dump_screen(plat.screen()), before);
    EXPECT_EQ(ui.wm.window_active, 1);  // the code window only
    EXPECT_EQ(ui.help.help_id, 26);
    EXPECT_EQ(ui.con.cursor_status, 0);
}

// --- watch window ----------------------------------------------------------------------------

TEST_F(BreakWatchTest, WatchWindowGolden) {
    background();
    m.poke(0x0040, 0x5A);
    m.poke(0xC000, 0x86);
    m.poke(0xB600, 0xFF);
    m.poke(0xFFFE, 0xC0);
    use_watch(0, 0x0040);
    use_watch(3, 0xC000);
    use_watch(14, 0xB600);
    use_watch(27, 0xFFFE);
    s->watchpoint_display();  // beside the narrowed code window, columns 57-79
    expect_golden("watch_window", plat.screen());
    // The window lies 13 columns right of its default place, so cell() does not fit here: the two
    // columns of cells start at 59 and 70 instead of 46 and 57. Slot 27 is the last of the second
    // column, on row 5 + 13 = 18.
    EXPECT_EQ(at(5, 59, 8), "0040  5A");
    EXPECT_EQ(at(6, 59, 8), "----  --");
    EXPECT_EQ(at(8, 59, 8), "C000  86");
    EXPECT_EQ(at(5, 70, 8), "B600  FF");
    EXPECT_EQ(at(18, 70, 8), "FFFE  C0");
    EXPECT_EQ(at(3, 60, 16), "< Watch Points >");
}

TEST_F(BreakWatchTest, WatchWindowOverRegistersAndLatchedEepromRaisesNoMessage) {
    m.poke(uint16_t(m.reg_base + reg::PPROG), 0x02);  // EELAT: the program could not read EEPROM
    m.poke(0xB600, 0x77);
    use_watch(0, uint16_t(m.reg_base + reg::CFORC));  // write-only
    use_watch(1, 0xB600);
    use_watch(2, uint16_t(m.reg_base + reg::TCNT));
    s->watch_display();
    s->watch_upd();
    // The text after << is evaluated only when the check fails, and then there is a message for
    // front() to return.
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    EXPECT_EQ(cell(1), "B600  77");
    // Only the address is compared, 100B being the register base plus the offset of CFORC. What is
    // shown as the value of a write-only register is left open.
    EXPECT_EQ(cell(0).substr(0, 4), "100B");
}

TEST_F(BreakWatchTest, ProgramWriteToWatchedByteRedrawsOnlyWhileTheWindowIsOpen) {
    background();
    // LDAA #$5A; STAA $40; LDAA #$A5; STAA $40
    const uint8_t program[] = {0x86, 0x5A, 0x97, 0x40, 0x86, 0xA5, 0x97, 0x40};
    for (size_t i = 0; i < sizeof program; ++i) m.poke(uint16_t(0xC000 + i), program[i]);
    m.poke(0x0040, 0x00);
    use_watch(5, 0x0040);
    s->watch_display();
    EXPECT_EQ(cell(5), "0040  00");
    m.pc = 0xC000;
    // Two instructions, a load and a store. The test does not call watch_upd in between, so the
    // new value in the cell has to come from the store.
    m.step();
    m.step();
    EXPECT_EQ(cell(5), "0040  5A");  // drawn by the write itself

    close_watch_window();
    const std::string closed = platform::dump_screen(plat.screen());
    // The second load and store run with the window closed. Memory must change and the screen must
    // not, or the write would be drawing into a window that is gone.
    m.step();
    m.step();
    EXPECT_EQ(m.peek(0x0040), 0xA5);
    EXPECT_EQ(platform::dump_screen(plat.screen()), closed);  // nothing drawn

    s->watch_display();  // opening shows the current value
    EXPECT_EQ(cell(5), "0040  A5");
}

TEST_F(BreakWatchTest, WatchCellsUnderADialogAreNotDrawnOverTheOthersAre) {
    background();
    use_watch(0, 0x0040);  // row 5: under the dialog
    use_watch(7, 0x0040);  // row 12: below its shadow
    s->watch_display();
    ui.con.attr = colors.window_frame;
    // The dialog covers columns 40-60 of rows 4-10 and so hides slot 0's cell at row 5, columns
    // 46-53. Both slots watch the same byte, so a single store has to update one cell and hold
    // back from the other.
    const int dialog = ui.wm.open_window(4, 40, 10, 60, true);  // shadow to row 11
    const platform::Screen with_dialog = plat.screen();
    m.poke(0xC000, 0x97);  // STAA $40
    m.poke(0xC001, 0x40);
    m.a = 0x33;
    m.pc = 0xC000;
    m.step();
    EXPECT_EQ(cell(7), "0040  33");
    // Indexes 0 to 10 are screen rows 1 to 11, down to the dialog's shadow. Any difference means
    // that the write drew over the dialog.
    for (int r = 0; r < 11; ++r)
        for (int c = 0; c < platform::kCols; ++c) {
            ASSERT_EQ(plat.screen().visible(r, c), with_dialog.visible(r, c)) << r + 1 << "," << c + 1;
        }
    ui.wm.close_window(dialog);
    // Closing the dialog brings back what was under it, and the store drew nothing there. The
    // refresh is what makes slot 0's cell show 33.
    s->watch_upd();  // what a dialog's caller does after it
    EXPECT_EQ(cell(0), "0040  33");
}

TEST_F(BreakWatchTest, WatchWindowOpenedWithNoSlotUsedShowsFreeCells) {
    s->watch_display();
    for (int k = 0; k < 28; ++k) EXPECT_EQ(cell(k), "----  --") << k;
}

TEST_F(BreakWatchTest, WatchDisplayWhileOpenMovesTheWindowInsteadOfOpeningASecond) {
    background();
    const platform::Screen bare = plat.screen();
    use_watch(0, 0x0040);
    s->watch_display();
    // These are the window's left and right columns: 44-66 becomes 57-79. The second call must
    // give up the old place before it draws at the new one.
    s->points.wp_ty = 57, s->points.wp_by = 79;
    s->watch_display();
    EXPECT_EQ(ui.wm.window_active, 2);  // the code window and one watch window
    EXPECT_EQ(at(5, 59, 4), "0040");
    // Indexes 43 to 55 are columns 44 to 56 on screen row 5, where slot 0's cell stood before the
    // move.
    for (int c = 43; c < 56; ++c)  // the old place, left of the new window, is bare again
        EXPECT_EQ(plat.screen().visible(4, c), bare.visible(4, c)) << c + 1;
}

TEST_F(BreakWatchTest, WatchUpdWithNoSlotUsedLeavesTheWindowAlone) {
    s->watch_display();
    // Window position 3, 2 is slot 0's cell, screen row 5 and column 46. The X's are a marker: a
    // refresh that drew the free cells would replace them with dashes.
    ui.wm.locate_window(s->points.watchpoint, 3, 2);
    ui.wm.print_window(s->points.watchpoint, "XXXXXXXX");
    s->watch_upd();
    EXPECT_EQ(cell(0), "XXXXXXXX");
}

TEST_F(BreakWatchTest, ClearWatchpointsShowsEveryCellFree) {
    for (int k = 0; k < 28; ++k) use_watch(k, uint16_t(0x0100 + k));
    s->watch_display();
    EXPECT_EQ(cell(27), "011B  41");  // memory as the allocation test leaves it
    s->clear_watchpoints();
    for (int k = 0; k < 28; ++k) {
        EXPECT_EQ(cell(k), "----  --") << k;
        EXPECT_EQ(s->points.w_used[size_t(k)], 0) << k;
        EXPECT_EQ(s->points.watchpoints[size_t(k)], 0) << k;
        // The machine marks a free slot with -1, not 0, because $0000 is an address that can be
        // watched.
        EXPECT_EQ(m.watchpoints[size_t(k)], -1) << k;
    }
    EXPECT_FALSE(s->points.zero_watchpoints);
}

TEST_F(BreakWatchTest, WatchpointAtCursorUsesTheFirstFreeSlotAndShowsIt) {
    use_watch(0, 0x0040);
    m.poke(0xC100, 0x12);
    s->watch_display();
    m.qq = 0xC100;
    s->watchpoint_at_cursor();
    EXPECT_EQ(s->points.w_used[1], 1);
    EXPECT_EQ(s->points.watchpoints[1], 0xC100);
    EXPECT_EQ(m.watchpoints[1], 0xC100);
    EXPECT_EQ(cell(1), "C100  12");
    EXPECT_EQ(messages, status({"Watchpoint set at cursor"}));

    // With the 28 slots in use the command must refuse. The checks look at the last slot, which
    // must keep its address, and at the entry after it, which must stay unused.
    for (int k = 0; k < 28; ++k) use_watch(k, 0x0040);
    messages.clear();
    s->watchpoint_at_cursor();
    EXPECT_EQ(s->points.watchpoints[27], 0x0040);
    EXPECT_EQ(s->points.w_used[28], 0);
    EXPECT_EQ(messages, status({"All watchpoints used, watchpoint NOT set!"}));
    EXPECT_EQ(be.bells, 1);
}

TEST_F(BreakWatchTest, WatchpointDisplaySwitchesTheWindowOnAndOff) {
    background();
    use_watch(0, 0x0040);
    s->watchpoint_display();
    ASSERT_TRUE(ui.wm.is_open(s->points.watchpoint));
    // The code window ends one column left of the watch window: margin 56 for a window at 57, and
    // 43 for the one at 44 below. Closing the window gives the full margin of 79 back.
    EXPECT_EQ(s->points.wp_ty, 57);
    EXPECT_EQ(ui.wm.right_margin, 56);
    EXPECT_TRUE(m.watch_window_open);

    s->watchpoint_display();
    EXPECT_EQ(s->points.watchpoint, -1);
    EXPECT_FALSE(m.watch_window_open);  // the program's writes no longer redraw it
    EXPECT_EQ(ui.wm.right_margin, 79);
    EXPECT_EQ(at(5, 59, 8), "        ");

    s->display();  // the register window first: the watch window goes left of it
    s->watchpoint_display();
    EXPECT_EQ(s->points.wp_ty, 44);
    EXPECT_EQ(ui.wm.right_margin, 43);
    EXPECT_EQ(cell(0).substr(0, 4), "0040");
    EXPECT_TRUE(messages.empty());
}

TEST_F(BreakWatchTest, RunToABreakpointLeavesEveryWatchCellCurrent) {
    background();
    s->display();             // the register window first,
    s->watchpoint_display();  // so the watch window lies at columns 44-66, partly under the run panel
    for (int k = 0; k < 14; ++k) use_watch(k, 0x0040);
    // The slots were filled after the window had been opened, so the machine does not know them
    // yet. Without this the store would not redraw their cells during the run.
    s->sync_watchpoints();
    // LDAA #$77; STAA $40; NOP
    const uint8_t program[] = {0x86, 0x77, 0x97, 0x40, 0x01, 0x01};
    for (size_t i = 0; i < sizeof program; ++i) m.poke(uint16_t(0xC000 + i), program[i]);
    m.poke(0x0040, 0x00);
    m.sp = 0x00FF;
    m.pc = 0xC000;
    // C005 is the second NOP: LDAA and STAA take two bytes each and the first NOP one. The run
    // therefore stops after the store and before the instruction at C005.
    s->points.breakpoints[0] = 0xC005;
    s->run();
    EXPECT_EQ(m.pc, 0xC005);
    // The breakpoint message stays up over some of the cells for its time; under it they were
    // kept current too.
    ui.expire_message(true);
    for (int k = 0; k < 14; ++k) EXPECT_EQ(cell(k), "0040  77") << k;
}

TEST_F(BreakWatchTest, CommandKeysReachTheirCommands) {
    background();
    m.qq = 0xC050;
    EXPECT_TRUE(s->command(of_char('+')));
    EXPECT_EQ(s->points.breakpoints[0], 0xC050);
    EXPECT_TRUE(s->command(of_char('$')));
    EXPECT_EQ(s->points.watchpoints[0], 0xC050);
    EXPECT_EQ(s->points.w_used[0], 1);

    // The list needs a breakpoint to open, and the '+' above has set one. With none defined the
    // key would stay in the script and the next check would fail.
    be.push_key(of_char(' '));
    s->command(of_char('b'));  // the list, closed by a key
    EXPECT_TRUE(be.script_empty());

    // One digit typed over C050 gives D050; the digits not typed keep their values.
    be.push_text("D");
    be.push_key(key::end);
    s->command(key::ctrl('B'));
    EXPECT_EQ(s->points.breakpoints[0], 0xD050);

    keys({key::down});
    be.push_text("E1");
    be.push_key(key::end);
    s->command(key::ctrl('W'));
    EXPECT_EQ(s->points.watchpoints[1], 0xE100);

    s->command(of_char('w'));
    EXPECT_TRUE(ui.wm.is_open(s->points.watchpoint));

    s->command(key::ctrl('G'));
    EXPECT_EQ(s->points.breakpoints[0], 0);

    messages.clear();
    s->command(key::ctrl('F'));  // clears, and switches the watch window as W does: off
    EXPECT_EQ(s->points.w_used[0] + s->points.w_used[1], 0);
    EXPECT_FALSE(ui.wm.is_open(s->points.watchpoint));
    EXPECT_TRUE(messages.empty());
    s->command(key::ctrl('F'));  // and on again, on the cleared cells
    EXPECT_TRUE(ui.wm.is_open(s->points.watchpoint));
}

// --- watchpoint editor -----------------------------------------------------------------------

TEST_F(BreakWatchTest, WatchEditorScreenWhileTyping) {
    background();
    use_watch(0, 0xC000);
    use_watch(10, 0x1000);
    use_watch(20, 0xB600);
    ui.help.help_id = 26;
    // Fourteen downs from index 0 lead to index 14, which the screen numbers 15 and which heads
    // the second column.
    repeat(key::down, 14);
    be.push_text("e0");
    EXPECT_THROW(s->watchpts(), platform::ScriptExhausted);
    expect_golden("watchpoint_editor", plat.screen());
    EXPECT_EQ(ui.help.help_id, 53);
    EXPECT_EQ(cursor(), std::pair(6, 49));  // slot 15, third digit
    EXPECT_EQ(at(6, 26, 14), "1) C000       ");
    EXPECT_EQ(at(7, 26, 14), "2) 0000 Unused");
    // The numbers are aligned on the right: "11) " starts one column before "1) ", so the digits
    // of both lines begin at column 29.
    EXPECT_EQ(at(16, 25, 15), "11) 1000       ");
    EXPECT_EQ(at(6, 43, 15), "15) E000       ");  // in use from the first digit typed
}

TEST_F(BreakWatchTest, WatchEditorSaysASlotIsUsedAsSoonAsItIsTyped) {
    // Each state is read while the cursor is still on the slot.
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;
        const char* line;  // slot 2's line, from its digits
    };
    const uint16_t D = key::down;
    auto c = [](char ch) { return of_char(uint8_t(ch)); };
    const Case cases[] = {
        {"a free slot before any digit", {D}, "0000 Unused"},
        {"after its first digit", {D, c('0')}, "0000       "},
        {"after an address asked for with Ins", {D, key::ins}, "0040       "},
        {"after Delete", {D, c('1'), key::del}, "0000 Unused"},
    };
    for (const Case& k : cases) {
        s->points.w_used = {};
        s->points.watchpoints = {};
        for (uint16_t code : k.keys) be.push_key(code);
        // Ins asks for an address, so the answer has to follow in the script. Without it the
        // script would run dry at the prompt and not back on slot 2's line.
        if (k.keys.back() == key::ins) {
            be.push_text("$40");
            be.push_key(key::enter);
        }
        EXPECT_THROW(s->watchpts(), platform::ScriptExhausted) << k.what;
        EXPECT_EQ(at(7, 29, 11), k.line) << k.what;
    }
}

TEST_F(BreakWatchTest, WatchEditorMovesDownTheFirstColumnIntoTheSecond) {
    struct Case {
        int downs, ups;
        std::pair<int, int> digits;  // screen position of the current slot's first digit
    };
    // The row is 6 plus the index modulo 14, and the digits start at column 29 or 47. Index 13
    // gives row 19 in the first column, index 14 row 6 in the second, and index 27 row 19 again.
    const Case cases[] = {
        {13, 0, {19, 29}},  // slot 14, last of the first column
        {14, 0, {6, 47}},   // slot 15, top of the second
        {14, 1, {19, 29}},  // and back up
        {27, 0, {19, 47}},  // slot 28
    };
    for (const Case& c : cases) {
        repeat(key::down, c.downs);
        repeat(key::up, c.ups);
        EXPECT_THROW(s->watchpts(), platform::ScriptExhausted);
        EXPECT_EQ(cursor(), c.digits) << c.downs << " " << c.ups;
    }
}

TEST_F(BreakWatchTest, WatchEditorKeys) {
    struct Case {
        const char* what;
        std::vector<uint16_t> keys;  // END is added at the end
        int slot;
        uint16_t address;
        uint16_t used;
        int bells;
    };
    const uint16_t U = key::up, D = key::down, DEL = key::del;
    auto c = [](char ch) { return of_char(uint8_t(ch)); };
    std::vector<uint16_t> to_second_column(14, D);
    to_second_column.insert(to_second_column.end(), {c('c'), c('1')});
    // From index 0, 27 downs reach the last slot and the 28th is refused with a beep.
    std::vector<uint16_t> past_the_end(28, D);
    // A digit or Delete changes the used mark; moving over a slot does not. Slot index 2 is free
    // but holds 4444: typing 5 there gives 5444 and puts it in use, while passing over it leaves
    // it free. Delete clears the address as well as the mark, so b and 6 typed after it give B600
    // and not B600 mixed with old digits.
    const Case cases[] = {
        {"typing into a free slot uses it", {D, c('c'), c('1'), c('0'), c('0')}, 1, 0xC100, 1, 0},
        {"typing 0000 over a used slot keeps it used", {c('0'), c('0'), c('0'), c('0')}, 0, 0x0000, 1, 0},
        {"typing 0000 into a free slot uses it: $0000 is an address", {D, c('0'), c('0'), c('0'), c('0')}, 1, 0x0000, 1, 0},
        {"one digit into a free slot uses it, from the digits shown", {D, D, c('5')}, 2, 0x5444, 1, 0},
        {"Delete frees the slot", {DEL}, 0, 0x0000, 0, 0},
        {"Delete then digits start from 0000", {DEL, c('b'), c('6')}, 0, 0xB600, 1, 0},
        {"moving over a free slot with an old address leaves it free", {D, D, U, U}, 2, 0x4444, 0, 0},
        {"the second column is stored too", to_second_column, 14, 0xC100, 1, 0},
        {"up beeps at slot 1", {U, c('9')}, 0, 0x9000, 1, 1},
        {"down beeps at slot 28", past_the_end, 27, 0x0000, 0, 1},
    };
    for (const Case& k : cases) {
        s->points.watchpoints = {};
        s->points.w_used = {};
        use_watch(0, 0x1000);
        s->points.watchpoints[2] = 0x4444;  // free, as a session file may leave it
        be.bells = 0;
        for (uint16_t code : k.keys) be.push_key(code);
        be.push_key(key::end);
        s->watchpts();
        EXPECT_EQ(s->points.watchpoints[size_t(k.slot)], k.address) << k.what;
        EXPECT_EQ(s->points.w_used[size_t(k.slot)], k.used) << k.what;
        // The machine's table must follow the editor even though no watch window is open here. The
        // 32-bit signed value keeps the free mark -1 apart from address $FFFF.
        EXPECT_EQ(m.watchpoints[size_t(k.slot)], k.used ? int32_t(k.address) : -1) << k.what;
        EXPECT_EQ(be.bells, k.bells) << k.what;
        EXPECT_TRUE(be.script_empty()) << k.what;
    }
}

TEST_F(BreakWatchTest, WatchEditorRedrawsALineWhenLeavingIt) {
    use_watch(1, 0x2000);
    be.push_text("c0");
    // Down leaves slot 1, whose line must then read C000. Delete empties slot 2, and the script
    // ends there, so its line is read without the cursor having left it.
    keys({key::down, key::del});
    EXPECT_THROW(s->watchpts(), platform::ScriptExhausted);
    EXPECT_EQ(at(6, 29, 11), "C000       ");
    EXPECT_EQ(at(7, 29, 11), "0000 Unused");  // Delete redraws at once
}

TEST_F(BreakWatchTest, WatchEditorEndPutsTheScreenBackAndRefreshesTheWindow) {
    background();
    m.poke(0x0040, 0x44);
    use_watch(0, 0x0050);
    s->watch_display();
    const platform::Screen before = plat.screen();
    ui.con.hide_cursor();
    // A colour that differs from char_colors, so the last check shows that the editor leaves the
    // program's colours set and not whatever was current when it was called.
    ui.con.textattr(0x4E);
    ui.help.help_id = 26;
    keys({key::down});
    be.push_text("0040");
    keys({key::end});
    s->watchpts();
    // The test does not refresh the window itself, so the new cell must have been drawn by the
    // editor on its way out.
    EXPECT_EQ(cell(1), "0040  44");
    // Everything else is as it was: slot 2's cell (row 6, columns 46-53) alone has changed.
    for (int r = 0; r < platform::kRows; ++r)
        for (int c = 0; c < platform::kCols; ++c)
            if (r != 5 || c < 45 || c > 52) {
                ASSERT_EQ(plat.screen().visible(r, c), before.visible(r, c)) << r + 1 << "," << c + 1;
            }
    EXPECT_EQ(ui.help.help_id, 26);
    EXPECT_EQ(ui.con.cursor_status, 0);
    EXPECT_EQ(ui.con.text_attribute(), colors.char_colors);
}

}  // namespace
}  // namespace korvu::test
