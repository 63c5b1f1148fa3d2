// The menu table and the menu bar.
#include "ui/menus.h"

#include "platform/keys.h"
#include "ui/colors.h"
#include "ui/console.h"

namespace korvu::ui {

using C = Command;

// clang-format off
const std::array<Menu, kMenuCount> kMenus = {{
    {" Assemble ", 1, 2, 2, 24, 2, 3, {{
        {" Use assembler       A ", C::spawn_assembler, "A"},
        {" Type instructions  ^A ", C::assemble, "T"},
        {" Close this window     ", C::none, "C"},
    }}},
    {" Brkpts ", 13, 14, 7, 32, 1, 5, {{
        {" Add/del break points       ^B ", C::brk_pts, "A"},
        {" Close this window             ", C::none, "C"},
        {" Display break points        B ", C::display_breakpoints, "D"},
        {" Reset all break points     ^G ", C::reset_all_breakpoints, "R"},
        {" Set a break point @ cursor  + ", C::breakpoint_at_cursor, "S"},
    }}},
    {" Clock ", 23, 24, 20, 28, 1, 6, {{
        {" Enable/disable timing  ^E ", C::start_stop_clock, "E", Mark::timing},
        {" Close this window         ", C::none, "C"},
        {" Display the clock      ^C ", C::manage_clock_display, "D", Mark::clock},
        {" Set clock frequency    ^S ", C::cpu_clock_freq, "S"},
        {" Reset the clock           ", C::reset_clock, "R"},
        {" Pace: speed of a run   ^P ", C::run_speed, "P"},
    }}},
    {" Data ", 32, 33, 29, 27, 0, 5, {{
        {" Close this window        ", C::none, "C"},
        {" Display data block     G ", C::block_display_manager, "DG", Mark::data_block},
        {" Modify program data   ^D ", C::modify_data, "M"},
        {" Register modify       ^R ", C::reg_mod, "R"},
        {" Hex calculator         H ", C::four_banger, "H"},
    }}},
    {" File ", 40, 41, 33, 26, 1, 6, {{
        {" About KORVU...          ", C::about, "A"},
        {" Close this window       ", C::none, "C"},
        {" Directory change        ", C::change_to_new_dir, "D"},
        {" Load a new S19 file   L ", C::reload, "L"},
        {" OS shell              ! ", C::os_shell, "O"},
        {" View file contents   ^V ", C::view_file, ""},
    }}},
    {" Run ", 48, 49, 40, 28, 0, 7, {{
        {" Close this window         ", C::none, "C"},
        {" Interrupt simulation    I ", C::sim_interrupt, "I"},
        {" Run                    F4 ", C::run, "R"},
        {" Single Step            F2 ", C::step, "S"},
        {" Trace x instructions    T ", C::trace_mode, "T"},
        {" Jump (skip) function   ^J ", C::skip, "J"},
        {" Port: SCI terminal  Alt-S ", C::serial_window, "P"},
    }}},
    {" View ", 55, 56, 45, 28, 0, 7, {{
        {" Close this window         ", C::none, "C"},
        {" Data in memory          D ", C::show_mem, "D"},
        {" Registers - CPU         R ", C::display, "R", Mark::registers},
        {" Internal I/O regs       * ", C::reg_map, "O"},
        {" Memory map              M ", C::memmap, "M"},
        {" Session step logging   ^L ", C::session_log, "S"},
        {" Xternal I/O Events     ^X ", C::xternal_events_menu, "X"},
    }}},
    {" Watchpts ", 63, 64, 49, 29, 1, 5, {{
        {" Add a watch point       ^W ", C::watchpts, "A"},
        {" Close this window          ", C::none, "C"},
        {" Display watch points     W ", C::watchpoint_display, "D", Mark::watch},
        {" Remove all watchpoints  ^F ", C::clear_watchpoints, "R"},
        {" Set watchpoint @ cursor  $ ", C::watchpoint_at_cursor, "S"},
    }}},
    {" Exit ", 75, 76, 51, 29, 1, 2, {{
        {" Return to main menu    F10 ", C::leave, "R"},
        {" Close this window          ", C::none, "C"},
    }}},
}};
// clang-format on

int menu_at_column(int col) {
    // A name covers its own blanks but not the gap after it. " Brkpts " starts at column 13 and is
    // 8 characters long, so columns 13-20 give menu 1, while 21 and 22 give -1 and " Clock "
    // begins at 23.
    for (int i = 0; i < kMenuCount; ++i) {
        const Menu& m = kMenus[size_t(i)];
        if (col >= m.column && col < m.column + int(m.name.size())) return i;
    }
    return -1;
}

// The hot letter is the second character of the name, after the leading blank, and the search
// compares the scan code of Alt with that letter. The first match wins, so a new menu needs an
// initial no other menu has, and its name must keep exactly one blank in front.
int menu_of_alt(uint8_t scan) {
    for (int i = 0; i < kMenuCount; ++i)
        if (platform::key::scan(platform::key::alt(kMenus[size_t(i)].name[1])) == scan) return i;
    return -1;
}

// Paints in three layers: the whole bar, then the hot letters over it, then the selected name over
// both. The bar text and the table's columns are separate data, so a renamed or moved menu has to
// be changed in kMenuBar as well, or the letters land on the wrong cells.
void draw_menu_bar(Console& con, const Colors& colors, int selected) {
    const uint16_t saved = con.attr;
    con.attr = colors.char_colors;
    con.locate(1, 1);
    con.qprintf(kMenuBar);
    con.attr = colors.hi_lite;
    for (const Menu& menu : kMenus) {
        con.locate(1, menu.hot_column);
        con.qprint(uint8_t(menu.name[1]));
    }
    // `selected` is used as an index without a check and must be 0 to kMenuCount - 1; a caller has
    // to sort out the -1 of menu_at_column or menu_of_alt first.
    const Menu& s = kMenus[size_t(selected)];
    con.locate(1, s.column);
    con.qprintf(s.name);
    con.attr = saved;
}

// The switch has no default, so a compiler that warns about unhandled enumerators will point here
// when a Mark is added. Mark::none falls through to false.
bool MenuMarks::on(Mark m) const {
    switch (m) {
    case Mark::timing: return timing;
    case Mark::clock: return clock;
    case Mark::data_block: return data_block;
    case Mark::registers: return registers;
    case Mark::watch: return watch;
    case Mark::none: break;
    }
    return false;
}

std::string entry_text(const MenuEntry& e, const MenuMarks& marks) {
    std::string s(e.text);
    // The mark overwrites the last character and adds none, so the entry keeps its width in the
    // pull-down. A marked entry's text must therefore end in a spare blank: " Display the clock
    // ^C " loses only the blank after ^C. The test for an empty text is needed because back() on
    // an empty string is undefined.
    if (e.mark != Mark::none && !s.empty()) s.back() = marks.on(e.mark) ? char(15) : ' ';
    return s;
}

}  // namespace korvu::ui
