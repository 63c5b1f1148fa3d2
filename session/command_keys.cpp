/*
 * Turns a 16-bit key code into the command that Session::command then runs. The character half
 * decides first, and the scan code counts only when that character is zero. The lookup keeps no
 * state: opening a menu or sounding the bell is left to the caller.
 */
#include "session/command_keys.h"

#include <cctype>

#include "platform/keys.h"
#include "ui/menus.h"

namespace korvu {

namespace {

using C = ui::Command;

struct CharKey {
    uint8_t ch;  // upper case, or a control character
    C command;
};
// The first match wins. Letters must stand here in upper case, since a lower-case entry could
// never match. An entry with C::none makes its key pass quietly instead of ending in "Invalid
// key".
constexpr CharKey kCharKeys[] = {
    {1, C::assemble},                // Ctrl-A
    {2, C::brk_pts},                 // Ctrl-B
    {3, C::manage_clock_display},    // Ctrl-C
    {4, C::modify_data},             // Ctrl-D
    {5, C::start_stop_clock},        // Ctrl-E
    {6, C::clear_watchpoints},       // Ctrl-F
    {7, C::reset_all_breakpoints},   // Ctrl-G
    {9, C::source_view},             // Tab
    {10, C::skip},                   // Ctrl-J (Ctrl-Enter)
    {12, C::session_log},            // Ctrl-L
    {16, C::run_speed},              // Ctrl-P
    {18, C::reg_mod},                // Ctrl-R
    {19, C::cpu_clock_freq},         // Ctrl-S
    {22, C::view_file},              // Ctrl-V
    {23, C::watchpts},               // Ctrl-W
    {24, C::xternal_events_menu},    // Ctrl-X
    {'!', C::os_shell},
    {'$', C::watchpoint_at_cursor},
    {'*', C::reg_map},
    {'+', C::breakpoint_at_cursor},
    {'?', C::none},
    {'S', C::none},
    {'A', C::spawn_assembler},
    {'B', C::display_breakpoints},
    {'C', C::cpu_clock_freq},
    {'D', C::show_mem},
    {'G', C::block_display_manager},
    {'H', C::four_banger},
    {'I', C::sim_interrupt},
    {'L', C::reload},
    {'M', C::memmap},
    {'P', C::cycle_column},
    {'R', C::display},
    {'T', C::trace_mode},
    {'W', C::watchpoint_display},
};

struct ScanKey {
    uint8_t scan;
    C command;
};
// Searched before the Alt-letters of the menus, so a scan code listed here hides a menu with the
// same one.
constexpr ScanKey kScanKeys[] = {
    {60, C::step},                       // F2
    {61, C::reset},                      // F3
    {62, C::run},                        // F4
    {63, C::skip},                       // F5
    {65, C::step_back},                  // F7
    {90, C::run_back},                   // Shift-F7
    {67, C::toggle_breakpoint},          // F9
    {68, C::leave},                      // F10
    {75, C::menu_left},                  // Left
    {77, C::menu_right},                 // Right
    {80, C::open_menu},                  // Down
    {16, C::toggle_sound},               // Alt-Q
    {23, C::toggle_interrupt_messages},  // Alt-I
    {20, C::timer_data},                 // Alt-T
    {25, C::show_pacc},                  // Alt-P
    {31, C::serial_window},              // Alt-S
    {21, C::lcd_panel},                  // Alt-Y
    {38, C::label_list},                 // Alt-L
    {49, C::pins_dialog},                // Alt-N
};

}  // namespace

// The two halves must not be mixed: 'd' (100) becomes 'D' (68) and gives show_mem, while scan code
// 68 gives leave.
KeyCommand command_of_key(uint16_t k) {
    if (const uint8_t ch = platform::key::chr(k); ch != 0) {
        const uint8_t up = uint8_t(std::toupper(ch));
        for (const CharKey& c : kCharKeys)
            if (c.ch == up) return {c.command};
        // Ends here without trying the scan code.
        return {C::invalid};
    }
    const uint8_t scan = platform::key::scan(k);
    for (const ScanKey& s : kScanKeys)
        if (s.scan == scan) return {s.command};
    // Menu 0 is valid, hence >= 0. Down also gives open_menu but leaves menu at -1, so the caller
    // keeps its current menu_item.
    if (const int menu = ui::menu_of_alt(scan); menu >= 0) return {C::open_menu, menu};
    return {C::beep};
}

}  // namespace korvu
