// The commands of a simulation session, by name. The menu table and the session's key tables
// both name a command here; the session runs it. Nothing in ui/ runs one itself.
#pragma once

#include <cstdint>

namespace korvu::ui {

enum class Command : uint8_t {
    none,  // the "Close this window" entries, and keys accepted without any action
    // assembling
    spawn_assembler, assemble,
    // break points
    brk_pts, display_breakpoints, reset_all_breakpoints, breakpoint_at_cursor,
    // clock
    start_stop_clock, manage_clock_display, cpu_clock_freq, reset_clock,
    run_speed,  // the speed of a run: real time, a part or a multiple of it, or max
    // data
    block_display_manager, modify_data, reg_mod, four_banger,
    // files
    about, change_to_new_dir, reload, os_shell, view_file,
    // execution
    sim_interrupt, run, step, trace_mode, skip, reset,
    step_back, run_back,  // back one step; back to the previous breakpoint
    source_view, toggle_breakpoint,  // the code window's source view; a breakpoint on its marked line
    cycle_column,                    // the source view's E-cycles per line, counted while shown
    label_list,                      // the program's labels, and what to do at one
    // views
    show_mem, display, reg_map, memmap, session_log, xternal_events_menu, timer_data, show_pacc,
    serial_window, pins_dialog, lcd_panel,
    // watch points
    watchpts, watchpoint_display, clear_watchpoints, watchpoint_at_cursor,
    // the session and its menu bar
    leave,                      // leave the session (it offers to save it first)
    menu_left, menu_right,      // move the bar's selection
    open_menu,                  // open the selected menu
    toggle_sound, toggle_interrupt_messages,
    invalid,                    // a character key without a command: beep and "Invalid key"
    beep,                       // any other key without a command
};

}  // namespace korvu::ui
