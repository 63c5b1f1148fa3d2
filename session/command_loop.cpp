// A whole simulation session: its entry (a program or a session file), the simulator screen,
// the command loop that dispatches every key, and the way out.
#include <cctype>

#include "loader/file_names.h"
#include "loader/srecord.h"
#include "platform/keys.h"
#include "session/session.h"

namespace korvu {

namespace key = platform::key;

namespace {

// The menu bar: its text, and the column of each menu's name and hot letter.
constexpr const char* kMenuBar =
    " Assemble    Brkpts    Clock    Data    File    Run    View    Watchpts    Exit ";
struct MenuName {
    const char* name;
    int column;      // of the name with its blanks
    int hot_column;  // of the hot letter
};
constexpr MenuName kMenus[9] = {
    {" Assemble ", 1, 2}, {" Brkpts ", 13, 14}, {" Clock ", 23, 24},
    {" Data ", 32, 33},   {" File ", 40, 41},   {" Run ", 48, 49},
    {" View ", 55, 56},   {" Watchpts ", 63, 64}, {" Exit ", 75, 76},
};
// The menu a character column of the bar selects, -1 for none (mouse).
int menu_at_column(int c) {
    constexpr int first[9] = {1, 8, 14, 20, 26, 32, 38, 44, 50};
    constexpr int last[9] = {5, 11, 17, 23, 29, 35, 41, 47, 53};
    for (int i = 0; i < 9; ++i)
        if (c >= first[i] && c <= last[i]) return i;
    return -1;
}
// The menus of the Alt letters, by scan code.
int menu_of_alt(uint8_t scan) {
    switch (scan) {
    case 30: return 0;  // Alt-A
    case 48: return 1;  // Alt-B
    case 46: return 2;  // Alt-C
    case 32: return 3;  // Alt-D
    case 33: return 4;  // Alt-F
    case 19: return 5;  // Alt-R
    case 47: return 6;  // Alt-V
    case 17: return 7;  // Alt-W
    case 18: return 8;  // Alt-E
    default: return -1;
    }
}

}  // namespace

void Session::funkeys() {
    const uint16_t saved = con.attr;
    con.attr = scr.colors.char_colors;
    con.locate(1, 1);
    con.qprintf(kMenuBar);
    con.attr = scr.colors.hi_lite;
    for (const MenuName& menu : kMenus) {
        con.locate(1, menu.hot_column);
        con.qprint(uint8_t(menu.name[1]));
    }
    const MenuName& selected = kMenus[menu_item];
    con.locate(1, selected.column);
    con.qprintf(selected.name);
    con.attr = saved;
}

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

void Session::load_image(bool erase_eeprom) {
    m.restore = true;
    if (erase_eeprom && m.eep_present)  // the EEPROM of the chip in use, whatever its place
        for (uint32_t a = m.eep_base; a <= m.eep_top; ++a) m.mm(uint16_t(a), 0xFF, 1);
    load_graphs();
    m.restore = false;
}

void Session::sim(SimEntry stat, const std::string& arg) {
    if (!begin(stat, arg)) return;
    command_loop();
    leave_session();
}

bool Session::begin(SimEntry stat, const std::string& arg) {
    auto give_up = [&] {
        release();
        scr.help.reset_help_id();
        return false;
    };
    clear_timing_marks();
    scr.help.set_help_id(26);
    m.INT = false;
    run_mode = false;
    start_add = 0;
    if (config.max_clock < 2.0f) {
        con.bloop();
        scr.stat_write("Warning: Clock frequency has not been set correctly");
    }
    m.clock_freq = config.max_clock;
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
    auto open_program = [&](const std::string& name) {
        const auto found = find_case_insensitive(name);
        if (!found || !srec_count_lines(*found)) return false;
        s19_name = *found;
        return true;
    };

    switch (stat) {
    case SimEntry::interactive: {
        const std::string name = ask_program_name();
        if (name.empty()) return give_up();
        if (!open_program(name)) {
            con.bloop();
            scr.stat_write("The specifed .S19 was not found");
            return give_up();
        }
        if (!take_start_address()) return give_up();
        pwr_reset();
        draw_back_ground();
        load_image(true);
        con.m_hidecur();
        break;
    }
    case SimEntry::program:
        if (!open_program(arg)) {
            con.bloop();
            scr.stat_write("The specifed .S19 was not found");
            return give_up();
        }
        pwr_reset();
        if (!take_start_address()) {
            begin_address_set = false;
            return give_up();
        }
        draw_back_ground();
        load_image(true);
        break;
    case SimEntry::restore:
        pwr_reset();
        if (!read_setup(arg)) return give_up();
        if (restored && restored->has_program()) {
            if (!open_program(s19_name)) {
                con.bloop();
                scr.stat_write(session_program_missing);
                return give_up();
            }
            draw_back_ground();
            load_image(false);
        } else {
            s19_name.clear();
            draw_back_ground();
        }
        // The saved memory wins over the program's bytes.
        apply_restored_images();
        break;
    case SimEntry::assembler:
        draw_back_ground();
        break;
    }

    scr.help.change_help_id(26);  // the dialogs of the entry gave back theirs
    work_window();
    const bool mouse = con.mouse_present != 0;
    if (mouse) {
        confine_to_menu_bar();
        con.m_setloc(8, 8);
        con.m_hidecur();
    }
    con.hide_cursor();
    return true;
}

void Session::command_loop() {
    const bool mouse = con.mouse_present != 0;
    for (;;) {
        poll_hot_keys();
        if (con.peek_key() != 0 || !mouse) {
            scr.help.change_help_id(26);
            if (!command(con.read_key())) break;
            scr.help.change_help_id(26);
            continue;
        }
        poll_mouse();
        con.platform.wait_input(50);
    }
}

// The pointer moves along the menu bar only: row 1 (y = 8), columns 1 to 79.
void Session::confine_to_menu_bar() {
    con.m_setxlim(8, 8);
    con.m_setylim(8, 632);
}

void Session::point_at_menu() { con.m_setloc(menu_item * 48 + 1, 8); }

void Session::poll_mouse() {
    confine_to_menu_bar();
    const int buttons = con.m_readloc();
    const int item = menu_at_column(con.mse_xin / 8);
    if (item >= 0 && item != menu_item) {
        menu_item = item;
        funkeys();
    }
    // A click opens the pull-down of the selected menu once the menus exist; until then it
    // only selects.
    if (buttons & 1) {
        point_at_menu();
        con.delay(500);
    }
}

void Session::leave_session() {
    con.textattr(scr.colors.char_colors);
    con.clrscr();
    release();
    for (int* w : {&wm.code, &scr.global, &wm.reg, &watchpoint, &scr.clock_panel}) {
        if (wm.is_open(*w)) wm.close_window(*w);
        *w = -1;
    }
    scr.clock_display_on = false;
    sync_watchpoints();
    con.show_cursor();
    scr.help.reset_help_id();  // the topic the session began in
}

bool Session::command(uint16_t k) {
    const uint8_t ch = key::chr(k);
    if (ch != 0) {
        switch (std::toupper(ch)) {
        case 2: brk_pts(); break;                           // Ctrl-B
        case 3: scr.manage_clock_display(); break;          // Ctrl-C
        case 5: scr.start_stop_clock(); break;              // Ctrl-E
        case 6:  // Ctrl-F: clear, and show the cleared window (never close it)
            clear_watchpoints();
            if (!wm.is_open(watchpoint)) watchpoint_display();
            break;
        case 7: reset_all_breakpoints(); break;             // Ctrl-G
        case 10: skip(); break;                             // Ctrl-J
        case 12: session_log(); break;                      // Ctrl-L
        case 19: cpu_clock_freq(); break;                   // Ctrl-S
        case 23: watchpts(); break;                         // Ctrl-W
        case '$': watchpoint_at_cursor(); break;
        case '*': scr.reg_map(); break;
        case '+': breakpoint_at_cursor(); break;
        case '?':
        case 'S': break;
        case 'B': display_breakpoints(); break;
        case 'C': cpu_clock_freq(); break;
        case 'G': block_display_manager(); break;
        case 'I': scr.sim_interrupt(); break;
        case 'L': reload(); break;
        case 'M': scr.memmap(); break;
        case 'R': display(); break;
        case 'T': trace_mode(); break;
        case 'W': watchpoint_display(); break;
        default:
            con.bloop();
            scr.stat_write("Invalid key");
            break;
        }
        return true;
    }
    const uint8_t scan = key::scan(k);
    switch (scan) {
    case 60: step(); break;    // F2
    case 61: reset(); break;   // F3
    case 62: run(); break;     // F4
    case 63: skip(); break;    // F5
    case 68:                   // F10
        con.show_cursor();
        if (save_setup() == -1) {
            con.hide_cursor();
            return true;
        }
        return false;
    case 75:  // Left
    case 77:  // Right
        menu_item = (menu_item + (scan == 75 ? 8 : 1)) % 9;
        funkeys();
        point_at_menu();
        break;
    case 16:  // Alt-Q
        con.quiet_mode = !con.quiet_mode;
        scr.stat_write(ui::format("Sound has now been %sabled", con.quiet_mode ? "dis" : "en"));
        break;
    case 23:  // Alt-I
        m.disable_interrupt_screens = !m.disable_interrupt_screens;
        scr.stat_write(ui::format("The display of interrupt messages is %sabled",
                                  m.disable_interrupt_screens ? "dis" : "en"));
        break;
    default:
        if (const int item = menu_of_alt(scan); item >= 0) {
            menu_item = item;  // selects the menu; its pull-down comes with the menus
            funkeys();
        } else {
            con.bloop();
        }
        break;
    }
    return true;
}

}  // namespace korvu
