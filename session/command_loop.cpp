// A whole simulation session: its entry (a program or a session file), the simulator screen,
// the command loop that dispatches every key, and the way out.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "assembler/assemble.h"
#include "loader/external_memory.h"
#include "loader/file_names.h"
#include "loader/program_file.h"
#include "platform/keys.h"
#include "session/command_keys.h"
#include "session/session.h"
#include "ui/data_dialogs.h"
#include "ui/about_box.h"
#include "ui/change_dir.h"
#include "ui/file_picker.h"
#include "ui/file_viewer.h"
#include "ui/hexcalc.h"
#include "ui/label_list.h"
#include "ui/launcher.h"
#include "ui/menus.h"
#include "ui/pull_down.h"

namespace korvu {

// The bar is drawn from menu_item, so code that changes menu_item calls this afterwards to make
// the change visible.
void Session::funkeys() { ui::draw_menu_bar(con, scr.colors, menu_item); }

// The fill changes con.attr, so the normal text colour is put back at the end for whatever prints
// next.
void Session::draw_back_ground() {
    con.textattr(0x31);
    con.clrscr();
    for (int row = 1; row <= platform::kRows; ++row) {
        con.locate(row, 1);
        con.attr = 0x31;
        con.h_bar(platform::kCols, 176);
    }
    con.attr = scr.colors.char_colors;
}

void Session::work_window() {
    scr.mwindow();
    funkeys();
    scr.header();
}

void Session::load_image(bool erase_eeprom, bool load) {
    m.restore = true;
    if (std::string why; !map_external_memory(m, m.external, why)) {
        con.bloop();
        scr.error_panel(why, 2);
    }
    if (erase_eeprom) m.erase_eeprom();
    load_board_images();
    if (load) load_graphs();
    m.restore = false;
    m.mode_changed();  // a register image may have set HPRIO's mode bits
}

// False means that a file was missing or unreadable; a user who cancels the entry gets true. When
// begin fails it has already released the session, so leave_session runs only after a session that
// really started.
bool Session::sim(SimEntry stat, const std::string& arg) {
    if (!begin(stat, arg)) return !start_failed;
    command_loop();
    leave_session();
    return true;
}

bool Session::begin(SimEntry stat, const std::string& arg) {
    start_failed = false;
    auto give_up = [&] {
        release();
        scr.help.reset_help_id();
        return false;
    };
    auto fail = [&] {  // its file is missing or cannot be read
        start_failed = true;
        return give_up();
    };
    clear_timing_marks();
    scr.help.set_help_id(26);
    m.INT = false;
    run_mode = false;
    start_add = 0;
    // A highest clock of zero, below zero or not a number cannot be run at: 2.0 MHz then.
    const bool usable = usable_clock(config.max_clock);
    max_clock = usable ? config.max_clock : 2.0f;
    if (!usable || config.max_clock < 2.0f) {
        con.bloop();
        scr.stat_write("Warning: Clock frequency has not been set correctly");
    }
    m.clock_freq = max_clock;
    if (board.clock) {  // the board's crystal, within reach of the clock dialog
        m.clock_freq = *board.clock;
        max_clock = std::max(max_clock, *board.clock);
    }
    show_instructions = true;
    m.reg_base = 0x1000;
    m.mm(0, 0, 2);

    auto take_start_address = [&] {
        if (begin_address_set) {
            begin_address_set = false;
            m.pc = begin_address;
            return true;
        }
        return get_load_address() != -1;
    };

    switch (stat) {
    case SimEntry::interactive: {
        const ui::Pick pick = ui::get_filename(scr, config.dir);
        if (pick.kind == ui::Pick::cancelled) return give_up();
        if (pick.kind == ui::Pick::session_file) {
            if (!restore_session(pick.name, true)) return fail();
            break;
        }
        const bool no_load = pick.kind == ui::Pick::none;  // run without a program
        if (no_load) {
            s19_name.clear();
        } else {
            if (!open_program(with_s19_extension(pick.name))) return fail();
            if (!take_start_address()) return give_up();
        }
        pwr_reset();
        draw_back_ground();
        load_image(true, !no_load);
        con.m_hidecur();
        break;
    }
    case SimEntry::program:
        if (!open_program(arg)) return fail();
        pwr_reset();
        if (!take_start_address()) {
            begin_address_set = false;
            return give_up();
        }
        draw_back_ground();
        load_image(true);
        break;
    case SimEntry::restore:
        if (!restore_session(arg, true)) return fail();
        break;
    case SimEntry::assembler:  // the power-on state of the other entries, started at $FFFE
        pwr_reset();
        start_add_text = "FFFE";
        m.pc = m.qq = 0xFFFE;
        draw_back_ground();
        load_image(true, false);
        break;
    }

    // The board's jumpers and resistors; a restored session has its pins as they were.
    if (stat != SimEntry::restore)
        for (const PinChange& p : board.pins) m.set_pin(p.pin, p.value);
    scr.help.change_help_id(26);  // the dialogs of the entry gave back theirs
    work_window();
    if (lcd_wanted()) adjust_code_window(kRelayout);  // the board's LCD has its panel from the start
    if (stat == SimEntry::assembler) assemble(m, scr);
    const bool mouse = con.mouse_present != 0;
    if (mouse) {
        confine_to_menu_bar();
        con.m_setloc(8, 8);
        con.m_hidecur();
    }
    con.hide_cursor();
    start_history();
    return true;
}

bool Session::open_program(const std::string& name, std::string_view what) {
    const auto found = find_case_insensitive(name);
    std::string reason = std::strerror(ENOENT);
    if (!found || !program_count_lines(*found, &reason)) {
        con.bloop();
        scr.file_panel(what, name, reason);
        return false;
    }
    s19_name = *found;
    return true;
}

// False is returned only while the running session is still untouched. Past the reset the result
// is true, even if the program has disappeared meanwhile.
bool Session::restore_session(const std::string& name, bool background) {
    std::optional<SessionState> st = read_session_file(name);
    if (!st) return false;
    // Its program must be there before anything of the session changes.
    const std::string program_before = s19_name;
    if (st->has_program()) {
        const bool found = open_program(st->s19_name(), session_program_missing);
        // This first open is only a test, but it writes s19_name when it succeeds, so the old name
        // is put back either way.
        s19_name = program_before;
        if (!found) return false;
    }
    // The file is good: the session starts afresh from it.
    listing.release();
    m.clear_eeprom_times();
    pwr_reset();
    // The state is moved out of st here; the lines below read it through restored.
    take_session(std::move(*st));
    if (restored->has_program()) {
        if (!open_program(s19_name, session_program_missing)) {  // gone since it was looked for
            s19_name.clear();
            // The old session is gone by now, so this one goes on without a program. Dropping the
            // state and returning here also leaves the saved memory images unapplied.
            restored.reset();
            return true;
        }
        if (background) draw_back_ground();
        load_image(false);
    } else {
        s19_name.clear();
        if (background) draw_back_ground();
    }
    // The saved memory wins over the program's bytes.
    apply_restored_images();
    return true;
}

// Each pass does one thing: waits out part of a message, handles one key, or polls the mouse.
// Without a mouse it goes straight to read_key even when no key is waiting, as there is nothing
// else to watch.
void Session::command_loop() {
    const bool mouse = con.mouse_present != 0;
    for (;;) {
        poll_hot_keys();
        // A message a run left up stays for its time, or until a key comes.
        if (const int64_t left = scr.message_ms_left(); left > 0 && con.peek_key() == 0) {
            // Waits in slices so that hot keys and the mouse are still served: with 1200 ms left
            // it waits 50, with 30 left it waits 30.
            con.platform.wait_input(int(std::min<int64_t>(left, 50)));
            scr.expire_message();
            if (mouse && !poll_mouse()) break;
            continue;
        }
        if (con.peek_key() != 0 || !mouse) {
            scr.help.change_help_id(26);
            // The serial window has first refusal of the key, and command runs only if it
            // declines. The loop ends when command returns false.
            if (const uint16_t k = con.read_key(); !serial_key(k) && !command(k)) break;
            // A dialog that covered the register window has put back old digits.
            if (wm.closes != closes_shown_) display_upd();
            // The key may have moved the focus to or from the serial window, so the topic is
            // chosen after it has been handled.
            scr.help.change_help_id(serial.focused ? kSerialHelp : 26);
            continue;
        }
        if (!poll_mouse()) break;
        con.platform.wait_input(50);
    }
}

// The pointer is read wherever the terminal puts it; only the cells of the menu names on row 1
// act, as they are drawn.
void Session::confine_to_menu_bar() {
    // Here the x limit takes the rows and the y limit the columns, the reverse of mse_xin and
    // mse_yin, which poll_mouse reads as column and row. A cell is 8 units each way.
    con.m_setxlim(0, (platform::kRows - 1) * 8);
    con.m_setylim(0, (platform::kCols - 1) * 8);
}

// Columns count from 1 and mouse units from 0: a name at column 9 gives 64, which poll_mouse turns
// back into 64 / 8 + 1 = 9.
void Session::point_at_menu() { con.m_setloc((ui::kMenus[std::size_t(menu_item)].column - 1) * 8, 0); }

// False means that the session is to end, which can come only from open_menu.
bool Session::poll_mouse() {
    confine_to_menu_bar();
    const int buttons = con.m_readloc();
    if (con.mse_yin / 8 != 0) return true;
    const int item = ui::menu_at_column(con.mse_xin / 8 + 1);
    if (item < 0) return true;
    if (item != menu_item) {
        menu_item = item;
        funkeys();
    }
    // Pointing alone moves the mark along the bar; bit 0 of the buttons is needed to open the
    // menu.
    if (!(buttons & 1)) return true;
    if (!open_menu()) return false;
    confine_to_menu_bar();
    point_at_menu();
    // Gives the button time to come up: one still held at the next poll would open the menu again.
    con.delay(500);
    return true;
}

// Handed to the pull-down as a callback, so the marks can be read afresh after a command has
// switched something.
ui::MenuMarks Session::menu_marks() const {
    ui::MenuMarks marks;
    marks.timing = !scr.halt_clock_flag;
    marks.clock = scr.clock_enabled;
    marks.data_block = scr.block_enabled;
    marks.registers = wm.is_open(wm.reg);
    marks.watch = wm.is_open(points.watchpoint);
    return marks;
}

bool Session::open_menu() {
    funkeys();
    ui::PullDown menu{scr, menu_item, [this] { return menu_marks(); },
                      [this](ui::Command c) { menu_left_session_ = !run_command(c); }};
    // The callback sets this only when a command is chosen, so a true left by an earlier menu
    // would end the session without this line.
    menu_left_session_ = false;
    const ui::MenuChoice choice = menu.pull_down();
    funkeys();
    if (choice.leave_session || menu_left_session_) return !leave_wanted();
    return true;
}

// A result of -1 from save_setup means stay, and the cursor is hidden again for the command loop.
// On the way out it is left showing.
bool Session::leave_wanted() {
    con.show_cursor();
    if (save_setup() == -1) {
        con.hide_cursor();
        return false;
    }
    return true;
}

void Session::leave_session() {
    con.textattr(scr.colors.char_colors);
    con.clrscr();
    release();
    // Each handle becomes -1 whether or not its window was open, so no later code can take an old
    // number for a live window.
    for (int* w : {&wm.code, &scr.global, &wm.reg, &points.watchpoint, &scr.clock_panel}) {
        if (wm.is_open(*w)) wm.close_window(*w);
        *w = -1;
    }
    scr.clock_display_on = false;
    sync_watchpoints();
    con.show_cursor();
    scr.help.reset_help_id();  // the topic the session began in
}

bool Session::command(uint16_t k) {
    scr.expire_message(true);  // a message a run left up goes when the next command comes
    if (source_view_key(k)) return true;
    const KeyCommand kc = command_of_key(k);
    // Only an Alt-letter carries a menu number; for other keys it is -1 and the current menu
    // stays. It must be set before run_command, because open_menu opens whatever menu_item names.
    if (kc.menu >= 0) menu_item = kc.menu;
    return run_command(kc.command);
}

bool Session::run_command(ui::Command c) {
    using C = ui::Command;
    arm_data_breakpoints();  // a change is one that execution makes from here
    switch (c) {
    case C::none: break;
    case C::spawn_assembler: assemble_program_source(); break;
    case C::assemble: assemble(m, scr); break;
    case C::brk_pts: brk_pts(); break;
    case C::display_breakpoints: display_breakpoints(); break;
    case C::reset_all_breakpoints: reset_all_breakpoints(); break;
    case C::breakpoint_at_cursor: breakpoint_at_cursor(); break;
    case C::start_stop_clock: scr.start_stop_clock(); break;
    case C::manage_clock_display:
        scr.manage_clock_display();
        adjust_code_window(kRelayout);  // the code window makes room for the panel, or takes it back
        break;
    case C::cpu_clock_freq: cpu_clock_freq(); break;
    case C::run_speed: run_speed_dialog(); break;
    case C::reset_clock: scr.reset_clock(); break;
    case C::block_display_manager: block_display_manager(); break;
    case C::modify_data:
        ui::modify_data(scr, m);
        watch_upd();
        break;
    case C::reg_mod:
        ui::reg_mod(scr, m);
        display_upd();
        break;
    case C::four_banger: ui::four_banger(scr); break;
    case C::about: ui::about(scr, s19_name.empty() ? "none" : s19_name); break;
    case C::change_to_new_dir: ui::change_to_new_dir(scr); break;
    case C::reload: reload(); break;
    case C::os_shell: ui::os_shell(scr); break;
    case C::view_file: ui::view_file(scr); break;
    case C::sim_interrupt: scr.sim_interrupt(); break;
    case C::run: run(); break;
    case C::serial_window: serial_window(); break;
    case C::lcd_panel: lcd_panel_toggle(); break;
    case C::step: step(); break;
    case C::trace_mode: trace_mode(); break;
    case C::skip: skip(); break;
    case C::step_back: step_back(); break;
    case C::source_view: toggle_source_view(); break;
    case C::cycle_column: toggle_cycle_column(); break;
    case C::label_list: show_labels(); break;
    case C::toggle_breakpoint: toggle_breakpoint(); break;
    case C::run_back: run_back(); break;
    case C::reset: reset(); break;
    case C::show_mem: ui::show_mem(scr, m); break;
    case C::display: display(); break;
    case C::reg_map: scr.reg_map(); break;
    case C::memmap: scr.memmap(); break;
    case C::session_log: session_log(); break;
    case C::xternal_events_menu:
        ui::xternal_events_menu(scr, m, display_adapter_ok,
                                {[this] { analog_plot_view(); }, [this] { io_screen_view(); }, [this] { pins_dialog(); },
                                 [this] { spi_dialog(); }});
        break;
    case C::pins_dialog: pins_dialog(); break;
    case C::timer_data: ui::timer_data(scr, m); break;
    case C::show_pacc: ui::show_pacc(scr, m); break;
    case C::watchpts: watchpts(); break;
    case C::watchpoint_display: watchpoint_display(); break;
    case C::clear_watchpoints:  // clears, then switches the watch window on or off
        clear_watchpoints();
        watchpoint_display();
        break;
    case C::watchpoint_at_cursor: watchpoint_at_cursor(); break;
    case C::leave: return !leave_wanted();
    case C::menu_left:
    case C::menu_right:
        menu_item = (menu_item + (c == C::menu_left ? ui::kMenuCount - 1 : 1)) % ui::kMenuCount;
        funkeys();
        point_at_menu();
        break;
    case C::open_menu: return open_menu();
    case C::toggle_sound:
        con.quiet_mode = !con.quiet_mode;
        scr.stat_write(ui::format("Sound has now been %sabled", con.quiet_mode ? "dis" : "en"));
        break;
    case C::toggle_interrupt_messages:
        m.disable_interrupt_screens = !m.disable_interrupt_screens;
        scr.stat_write(ui::format("The display of interrupt messages is %sabled",
                                  m.disable_interrupt_screens ? "dis" : "en"));
        break;
    case C::invalid:
        con.bloop();
        scr.stat_write("Invalid key");
        break;
    case C::beep: con.bloop(); break;
    }
    history.settle(m);  // what the command changed, as the state of the present step
    note_clock_start();
    draw_source_view();  // it follows wherever the command left pc
    return true;
}

}  // namespace korvu
