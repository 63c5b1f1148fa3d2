// The command loop's key tables: every key of a session and the command it runs.
#include <gtest/gtest.h>

#include "platform/keys.h"
#include "session/command_keys.h"

namespace korvu::test {
namespace {

namespace key = platform::key;
using C = ui::Command;

// Feeds a table of key codes to command_of_key and compares both parts of each answer, the command
// and the menu number. No session or screen is involved, so a failure here points at the key table
// itself, not at what a command does. Keys may share a command: Ctrl-J and F5 both give skip. Keys
// that run nothing come in three kinds that must stay apart: none for '?' and 's', invalid for 'Z'
// or Enter, and beep for Up, F8 or Alt-Z.
TEST(CommandKeys, EveryKeyReachesItsCommand) {
    struct Case {
        uint16_t k;
        C command;
        // -1 stands for no particular menu. Rows that leave it out still check it, so Down must
        // give open_menu with -1 while Alt-A gives open_menu with 0.
        int menu = -1;
    };
    const Case cases[] = {
        {key::ctrl('A'), C::assemble},
        {key::ctrl('B'), C::brk_pts},
        {key::ctrl('C'), C::manage_clock_display},
        {key::ctrl('D'), C::modify_data},
        {key::ctrl('E'), C::start_stop_clock},
        {key::ctrl('F'), C::clear_watchpoints},
        {key::ctrl('G'), C::reset_all_breakpoints},
        {key::ctrl_j, C::skip},
        {key::ctrl('L'), C::session_log},
        {key::ctrl('R'), C::reg_mod},
        {key::ctrl('S'), C::cpu_clock_freq},
        {key::ctrl('V'), C::view_file},
        {key::ctrl('W'), C::watchpts},
        {key::ctrl('X'), C::xternal_events_menu},
        {key::of_char('!'), C::os_shell},
        {key::of_char('$'), C::watchpoint_at_cursor},
        {key::of_char('*'), C::reg_map},
        {key::of_char('+'), C::breakpoint_at_cursor},
        {key::of_char('?'), C::none},
        {key::of_char('s'), C::none},
        {key::of_char('S'), C::none},
        {key::of_char('a'), C::spawn_assembler},
        {key::of_char('B'), C::display_breakpoints},
        {key::of_char('c'), C::cpu_clock_freq},
        {key::of_char('D'), C::show_mem},
        {key::of_char('g'), C::block_display_manager},
        {key::of_char('H'), C::four_banger},
        {key::of_char('i'), C::sim_interrupt},
        {key::of_char('L'), C::reload},
        {key::of_char('m'), C::memmap},
        {key::of_char('R'), C::display},
        {key::of_char('t'), C::trace_mode},
        {key::of_char('W'), C::watchpoint_display},
        {key::enter, C::invalid},
        {key::of_char('Z'), C::invalid},
        {key::of_char('#'), C::invalid},
        {key::f(2), C::step},
        {key::f(3), C::reset},
        {key::f(4), C::run},
        {key::f(5), C::skip},
        {key::f(10), C::leave},
        {key::left, C::menu_left},
        {key::right, C::menu_right},
        {key::down, C::open_menu},
        {key::alt('A'), C::open_menu, 0},
        {key::alt('B'), C::open_menu, 1},
        {key::alt('C'), C::open_menu, 2},
        {key::alt('D'), C::open_menu, 3},
        {key::alt('F'), C::open_menu, 4},
        {key::alt('R'), C::open_menu, 5},
        {key::alt('V'), C::open_menu, 6},
        {key::alt('W'), C::open_menu, 7},
        {key::alt('E'), C::open_menu, 8},
        {key::alt('Q'), C::toggle_sound},
        {key::alt('I'), C::toggle_interrupt_messages},
        {key::alt('T'), C::timer_data},
        {key::alt('P'), C::show_pacc},
        {key::f(7), C::step_back},
        {key::shift_f(7), C::run_back},
        {key::tab, C::source_view},
        {key::f(9), C::toggle_breakpoint},
        {key::up, C::beep},
        {key::f(8), C::beep},
        {key::alt('Z'), C::beep},
    };
    // The expectations are not fatal, so one run reports each wrong row. The key code is printed
    // in hex because the table's key names are lost by then.
    for (const Case& c : cases) {
        const KeyCommand kc = command_of_key(c.k);
        EXPECT_EQ(kc.command, c.command) << std::hex << c.k;
        EXPECT_EQ(kc.menu, c.menu) << std::hex << c.k;
    }
}

}  // namespace
}  // namespace korvu::test
