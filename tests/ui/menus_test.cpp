// The menu bar, its nine pull-down menus and what picks their entries.
#include <vector>

#include "platform/keys.h"
#include "ui/menus.h"
#include "ui/pull_down.h"
#include "ui_fixture.h"

namespace korvu::ui::test {
namespace {

namespace key = platform::key;
using C = Command;

// Pins the whole menu table by walking two local tables beside kMenus: one row per entry, then one
// Geometry per menu. Entries are matched by position, so moving an entry in kMenus means moving
// its row here as well.
TEST(MenuTable, NamesEntriesLettersAndMarks) {
    struct Row {
        int menu;
        const char* text;
        C command;
        const char* letters;
        Mark mark;
    };
    // Rows of one menu must stand in the order of its entries, because the nth row met for a menu
    // is compared with its nth entry. The text is compared whole, padding included.
    const Row rows[] = {
        {0, " Use assembler       A ", C::spawn_assembler, "A", Mark::none},
        {0, " Type instructions  ^A ", C::assemble, "T", Mark::none},
        {0, " Close this window     ", C::none, "C", Mark::none},
        {1, " Add/del break points       ^B ", C::brk_pts, "A", Mark::none},
        {1, " Close this window             ", C::none, "C", Mark::none},
        {1, " Display break points        B ", C::display_breakpoints, "D", Mark::none},
        {1, " Reset all break points     ^G ", C::reset_all_breakpoints, "R", Mark::none},
        {1, " Set a break point @ cursor  + ", C::breakpoint_at_cursor, "S", Mark::none},
        {2, " Enable/disable timing  ^E ", C::start_stop_clock, "E", Mark::timing},
        {2, " Close this window         ", C::none, "C", Mark::none},
        {2, " Display the clock      ^C ", C::manage_clock_display, "D", Mark::clock},
        {2, " Set clock frequency    ^S ", C::cpu_clock_freq, "S", Mark::none},
        {2, " Reset the clock           ", C::reset_clock, "R", Mark::none},
        {2, " Pace: speed of a run   ^P ", C::run_speed, "P", Mark::none},
        {3, " Close this window        ", C::none, "C", Mark::none},
        {3, " Display data block     G ", C::block_display_manager, "DG", Mark::data_block},
        {3, " Modify program data   ^D ", C::modify_data, "M", Mark::none},
        {3, " Register modify       ^R ", C::reg_mod, "R", Mark::none},
        {3, " Hex calculator         H ", C::four_banger, "H", Mark::none},
        {4, " About KORVU...          ", C::about, "A", Mark::none},
        {4, " Close this window       ", C::none, "C", Mark::none},
        {4, " Directory change        ", C::change_to_new_dir, "D", Mark::none},
        {4, " Load a new S19 file   L ", C::reload, "L", Mark::none},
        {4, " OS shell              ! ", C::os_shell, "O", Mark::none},
        {4, " View file contents   ^V ", C::view_file, "", Mark::none},
        {5, " Close this window         ", C::none, "C", Mark::none},
        {5, " Interrupt simulation    I ", C::sim_interrupt, "I", Mark::none},
        {5, " Run                    F4 ", C::run, "R", Mark::none},
        {5, " Single Step            F2 ", C::step, "S", Mark::none},
        {5, " Trace x instructions    T ", C::trace_mode, "T", Mark::none},
        {5, " Jump (skip) function   ^J ", C::skip, "J", Mark::none},
        {5, " Port: SCI terminal  Alt-S ", C::serial_window, "P", Mark::none},
        {6, " Close this window         ", C::none, "C", Mark::none},
        {6, " Data in memory          D ", C::show_mem, "D", Mark::none},
        {6, " Registers - CPU         R ", C::display, "R", Mark::registers},
        {6, " Internal I/O regs       * ", C::reg_map, "O", Mark::none},
        {6, " Memory map              M ", C::memmap, "M", Mark::none},
        {6, " Session step logging   ^L ", C::session_log, "S", Mark::none},
        {6, " Xternal I/O Events     ^X ", C::xternal_events_menu, "X", Mark::none},
        {7, " Add a watch point       ^W ", C::watchpts, "A", Mark::none},
        {7, " Close this window          ", C::none, "C", Mark::none},
        {7, " Display watch points     W ", C::watchpoint_display, "D", Mark::watch},
        {7, " Remove all watchpoints  ^F ", C::clear_watchpoints, "R", Mark::none},
        {7, " Set watchpoint @ cursor  $ ", C::watchpoint_at_cursor, "S", Mark::none},
        {8, " Return to main menu    F10 ", C::leave, "R", Mark::none},
        {8, " Close this window          ", C::none, "C", Mark::none},
    };
    // Here column and left count screen columns from 1, while close is an index into the entries
    // from 0: in the Assemble menu, close 2 is its third entry.
    struct Geometry {
        const char* name;
        int column, left, count, width, close;
    };
    const Geometry menus[kMenuCount] = {
        {" Assemble ", 1, 2, 3, 24, 2}, {" Brkpts ", 13, 7, 5, 32, 1}, {" Clock ", 23, 20, 6, 28, 1},
        {" Data ", 32, 29, 5, 27, 0},   {" File ", 40, 33, 6, 26, 1},  {" Run ", 48, 40, 7, 28, 0},
        {" View ", 55, 45, 7, 28, 0},   {" Watchpts ", 63, 49, 5, 29, 1}, {" Exit ", 75, 51, 2, 29, 1},
    };
    // One counter per menu: the index of the next entry to compare while the rows are walked, and
    // afterwards the number of rows that menu had.
    int seen[kMenuCount] = {};
    for (const Row& r : rows) {
        const Menu& m = kMenus[size_t(r.menu)];
        const MenuEntry& e = m.entries[size_t(seen[r.menu]++)];
        EXPECT_EQ(e.text, r.text);
        EXPECT_EQ(e.command, r.command) << r.text;
        EXPECT_EQ(e.letters, r.letters) << r.text;
        EXPECT_EQ(e.mark, r.mark) << r.text;
        // An entry is one character shorter than its menu is wide: 23 characters in the Assemble
        // menu of width 24. A text edited without its padding fails here.
        EXPECT_EQ(int(e.text.size()), m.width - 1) << "fills its window: " << r.text;
    }
    for (int i = 0; i < kMenuCount; ++i) {
        const Menu& m = kMenus[size_t(i)];
        const Geometry& g = menus[i];
        EXPECT_EQ(m.name, g.name);
        // The bar's string counts from 0 and the columns from 1, hence the - 1: " Brkpts " at
        // column 13 is read from index 12.
        EXPECT_EQ(kMenuBar.substr(size_t(g.column - 1), m.name.size()), m.name) << "drawn where the bar has it";
        EXPECT_EQ(m.column, g.column);
        // Each name starts with a blank, so its first letter stands one column further right:
        // column 2 for " Assemble ", which starts at 1.
        EXPECT_EQ(m.hot_column, g.column + 1);
        EXPECT_EQ(m.left, g.left);
        EXPECT_EQ(m.count, g.count);
        // The first loop compares only the entries that have a row; this check makes the number of
        // rows agree with the menu's count, so an entry added to the table needs its row too.
        EXPECT_EQ(seen[i], g.count);
        EXPECT_EQ(m.width, g.width);
        EXPECT_EQ(m.close_entry, g.close);
        // The first 18 characters are the wording alone; the blanks after it differ with the width
        // of the menu.
        EXPECT_EQ(m.entries[size_t(g.close)].text.substr(0, 18), " Close this window");
        // Keeps the right edge on an 80-column screen. The Exit menu reaches the limit exactly, 51
        // + 29 = 80, so it cannot grow wider without moving left.
        EXPECT_LE(m.left + m.width, 80) << m.name;
    }
}

// Compares an entry's text with its mark off and on. The mark takes the place of the trailing
// blank instead of being appended, so the text keeps the length that fills its window.
TEST(MenuTable, ChecksAreWrittenIntoTheLastCharacter) {
    const MenuEntry& clock = kMenus[2].entries[2];
    MenuMarks marks;
    EXPECT_EQ(entry_text(clock, marks), std::string(clock.text));
    marks.clock = true;
    const std::string shown = entry_text(clock, marks);
    EXPECT_EQ(shown.back(), char(15));
    EXPECT_EQ(shown.substr(0, shown.size() - 1), clock.text.substr(0, clock.text.size() - 1));
    // Entry 3 has Mark::none, so the clock mark that is still set must leave its text alone.
    EXPECT_EQ(entry_text(kMenus[2].entries[3], marks), std::string(kMenus[2].entries[3].text)) << "no mark there";
}

TEST(MenuTable, BarColumnsAndAltLetters) {
    // Every cell of a name selects its menu; the blanks between names select none.
    struct Case {
        int col, menu;
    };
    // A name's own leading and trailing blanks belong to it: " Run " starts at 48 and is 5 wide,
    // so 48 to 52 give menu 5 and 53 gives -1. Column 81 lies past the last name, which ends at
    // 80.
    for (const Case& c : {Case{1, 0}, Case{10, 0}, Case{11, -1}, Case{13, 1}, Case{20, 1}, Case{48, 5},
                          Case{50, 5}, Case{52, 5}, Case{53, -1}, Case{75, 8}, Case{80, 8}, Case{81, -1}})
        EXPECT_EQ(menu_at_column(c.col), c.menu) << c.col;
    // The position of a letter is the number of its menu: A is menu 0 and E, for Exit, is menu 8.
    const char letters[] = "ABCDFRVWE";
    for (int i = 0; i < kMenuCount; ++i) EXPECT_EQ(menu_of_alt(key::scan(key::alt(letters[i]))), i);
    EXPECT_EQ(menu_of_alt(key::scan(key::alt('Q'))), -1);
}

// Drives a real PullDown with scripted input. The tests set menu_item before a call and read it
// afterwards, since moving sideways changes it; marks may change between calls, and the commands
// picked land in ran instead of being carried out.
struct PullDownTest : UiFixture {
    int menu_item = 0;
    MenuMarks marks;
    // Collects over all calls within a test, as open() does not empty it; clear it before checking
    // what one particular call ran.
    std::vector<C> ran;
    // Declared after menu_item, marks and ran, so these exist before the object that is given
    // access to them.
    PullDown pd{ui, menu_item, [this] { return marks; }, [this](C c) { ran.push_back(c); }};
    // Starts without a mouse, so that keys alone drive the list; a test that clicks has to switch
    // both flags on again.
    PullDownTest() {
        be.mouse = false;
        ui.con.mouse_present = 0;
        draw_menu_bar(ui.con, colors, menu_item);
    }
    // Queues all the keys before opening the list, because pull_down() takes its input from the
    // script and returns only when the list is done. Give it a key that ends the list, not just
    // arrows.
    MenuChoice open(int menu, std::initializer_list<uint16_t> keys) {
        menu_item = menu;
        for (uint16_t k : keys) be.push_key(k);
        return pd.pull_down();
    }
};

// Leaving is reported through leave_session and not handed to the command callback, so ran stays
// empty over all three calls. Down moves from entry 0 to the close entry, where Enter comes back
// as key 13 with nothing run.
TEST_F(PullDownTest, TheExitMenuLeavesOnEnterOrRAndRunsNothingOnItsCloseEntry) {
    EXPECT_TRUE(open(8, {key::enter}).leave_session);
    EXPECT_TRUE(open(8, {key::of_char('r')}).leave_session);
    const MenuChoice c = open(8, {key::down, key::enter});
    EXPECT_FALSE(c.leave_session);
    EXPECT_EQ(c.key, 13);
    EXPECT_TRUE(ran.empty());
}

// A key that no entry takes rings once, ends the list and is handed back in key, here 7. It must
// not be mistaken for a request to leave, even in the Exit menu.
TEST_F(PullDownTest, ControlGInAMenuIsNotLeavingTheSession) {
    const MenuChoice c = open(8, {key::ctrl('G')});
    EXPECT_FALSE(c.leave_session);
    EXPECT_EQ(c.key, 7);
    EXPECT_EQ(be.bells, 1) << "no entry takes it";
}

TEST_F(PullDownTest, ArrowsHomeAndEndMoveTheSelectionAndWrap) {
    struct Case {
        std::initializer_list<uint16_t> keys;
        C runs;
    };
    // The Run menu: Close, Interrupt, Run, Single Step, Trace, Jump, Port.
    const Case cases[] = {
        {{key::up, key::enter}, C::serial_window},             // from the first to the last
        {{key::end, key::down, key::down, key::enter}, C::sim_interrupt},  // from the last to the first
        {{key::down, key::down, key::home, key::down, key::enter}, C::sim_interrupt},
        {{key::down, key::down, key::down, key::enter}, C::step},
    };
    // Each opening starts at entry 0 of the seven. Up wraps to entry 6, the SCI terminal; End,
    // Down, Down goes 6, 0, 1 to Interrupt; Home drops the two Downs before it; three Downs reach
    // entry 3, Single Step.
    for (const Case& c : cases) {
        ran.clear();
        const MenuChoice choice = open(5, c.keys);
        EXPECT_FALSE(choice.leave_session);
        // Stops the test here when nothing ran, since the next line reads ran[0].
        ASSERT_EQ(ran.size(), 1u);
        EXPECT_EQ(ran[0], c.runs);
    }
    ran.clear();
    EXPECT_EQ(open(5, {key::enter}).key, 13);
    EXPECT_TRUE(ran.empty()) << "Enter on the close entry";
}

TEST_F(PullDownTest, LettersPickTheirEntryAndOthersBeep) {
    struct Case {
        int menu;
        uint16_t k;
        std::vector<C> runs;
        int bells;
    };
    const Case cases[] = {
        {6, key::of_char('o'), {C::reg_map}, 0},
        {6, key::of_char('I'), {}, 1},
        {4, key::of_char('V'), {}, 1},
        {0, key::of_char('A'), {C::spawn_assembler}, 0},
        {0, key::of_char('U'), {}, 1},
        {3, key::of_char('g'), {C::block_display_manager}, 0},
        {3, key::of_char('D'), {C::block_display_manager}, 0},
        {3, key::of_char('c'), {}, 0},
        {7, key::esc, {}, 1},
    };
    for (const Case& c : cases) {
        ran.clear();
        // The bell count runs on through the whole test, so each case is judged by the difference.
        const int bells = be.bells;
        const MenuChoice choice = open(c.menu, {c.k});
        EXPECT_EQ(ran, c.runs) << c.menu << " " << c.k;
        EXPECT_EQ(be.bells - bells, c.bells) << c.menu << " " << c.k;
        EXPECT_FALSE(choice.leave_session);
        EXPECT_EQ(ui.wm.window_active, 0) << "the list is closed";
    }
    ran.clear();
    // With no letter of its own, the entry is reached by moving to it: End selects the last one,
    // index 5.
    open(4, {key::end, key::enter});
    EXPECT_EQ(ran, std::vector<C>{C::view_file}) << "Enter on View file contents";
}

TEST_F(PullDownTest, LeftAndRightGoOverToTheNextMenu) {
    // Left from menu 0 wraps to menu 8, and the r is then taken by the menu arrived at, not by the
    // one first opened.
    open(0, {key::left, key::of_char('r')});
    EXPECT_EQ(menu_item, 8);
    ran.clear();
    // Right from menu 8 wraps to 0 and a second Right goes on to 1, where d picks Display break
    // points.
    const MenuChoice c = open(8, {key::right, key::right, key::of_char('d')});
    EXPECT_EQ(menu_item, 1);
    EXPECT_FALSE(c.leave_session);
    EXPECT_EQ(ran, std::vector<C>{C::display_breakpoints});
}

TEST_F(PullDownTest, CheckMarksAreSetEachTimeAMenuOpens) {
    // "Display the clock" is entry 2 of the Clock menu: screen row 5, its last cell column 47.
    // be.shown is the screen as presented while the list waited for its key.
    marks.clock = true;
    open(2, {key::esc});
    // Screen cells count from 0, so screen row 5, column 47 is at(4, 46).
    EXPECT_EQ(be.shown.at(4, 46).ch, 15);
    // The same PullDown is opened again, so a mark remembered from the first opening would show up
    // here.
    marks.clock = false;
    open(2, {key::esc});
    EXPECT_EQ(be.shown.at(4, 46).ch, ' ');
}

TEST_F(PullDownTest, TheMouseHighlightsTheRowUnderItAndALeftClickRunsIt) {
    be.mouse = true;
    ui.con.mouse_present = 1;
    // The Watchpts menu (five entries) at columns 49-78: screen row 4 is entry 1.
    be.push_click(3, 55);
    // Set directly, as open() queues keys and this test needs clicks. It stays 7 for the next
    // three calls too.
    menu_item = 7;
    EXPECT_FALSE(pd.pull_down().leave_session);
    EXPECT_TRUE(ran.empty()) << "entry 1 is the close entry";
    // Click rows count from 0 and entry 0 lies on row 2, so row 4 is entry 2, Display watch
    // points.
    be.push_click(4, 55);
    EXPECT_FALSE(pd.pull_down().leave_session);
    EXPECT_EQ(ran, std::vector<C>{C::watchpoint_display});
    ran.clear();
    be.push_click(4, 55, 2);  // right: as Esc
    pd.pull_down();
    be.push_click(15, 10);  // beside the list: closes it
    pd.pull_down();
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(ui.wm.window_active, 0);
    menu_item = 8;
    // Row 2 is entry 0 of the Exit menu, so a click leaves the session just as Enter does there.
    be.push_click(2, 60);
    EXPECT_TRUE(pd.pull_down().leave_session);
}

// Compares a picture of each open menu with its stored one, menu_0 to menu_8. The bar is drawn
// anew for every i, since the constructor drew it for menu 0.
TEST_F(PullDownTest, EachMenuOpen) {
    for (int i = 0; i < kMenuCount; ++i) {
        menu_item = i;
        draw_menu_bar(ui.con, colors, i);
        be.push_key(key::down);
        be.push_key(key::esc);
        pd.pull_down();
        // The screen as presented when the list waited for Esc: entry 1 selected.
        expect_golden("menu_" + std::to_string(i), be.shown);
    }
}

}  // namespace
}  // namespace korvu::ui::test
