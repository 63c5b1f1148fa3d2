/*
 * Draws a menu of six choices, waits for a key or a mouse click and carries out the answer, until
 * '6' returns to the caller. run drives the cycle: draw paints the screen, wait_choice yields one
 * character, and a click becomes the digit its row stands for, so one switch serves both inputs.
 * window_ carries the handle of the open menu window between these steps, with -1 for none. Window
 * position, choice order and click arithmetic depend on one another and must change together.
 */
#include "app/main_menu.h"

#include <cstdlib>

#include "platform/keys.h"
#include "ui/change_dir.h"
#include "ui/launcher.h"
#include "ui/frame.h"

namespace korvu {

namespace {

namespace key = platform::key;

constexpr int kTop = 7, kLeft = 18, kBottom = 16, kRight = 62;  // the menu window
// Choice i is printed on window row 2 + i, which is screen row 9 + i, and the switch in run
// expects the digit i + 1 for it; reordering the texts means reordering the cases.
constexpr const char* kChoices[6] = {
    "[1] Run KORVU M68HC11 simulator",
    "[2] Change working directory",
    "[3] Run user-defined text editor",
    "[4] Run user-defined 68HC11 assembler",
    "[5] Change KORVU system configuration",
    "[6] Exit to operating system",
};
constexpr const char* kPrompt = "Enter 1-6 from the above selections > _\b";
// The prompt's underscore is its 39th character, so from column 20 it lands on column 58, the
// answer column. A prompt of another length needs another kAnswerCol.
constexpr int kPromptRow = 20, kPromptCol = 20, kAnswerCol = 58;
constexpr uint8_t kAnswerAttr = 10;  // light green
// The pointer moves over the choices only (driver units); a click on row y / 8 is the
// character y / 8 + 41, so the row of choice 1 gives "1".
constexpr int kPointerLeft = 144, kPointerRight = 480, kPointerTop = 56, kPointerBottom = 112;
// With 8 units to a character cell, 152 and 56 are column 20 and row 8 counted from 1, where draw
// puts the pointer mark.
constexpr int kPointerStartX = 152, kPointerStartY = 56;

}  // namespace

// Only references are kept, so the screen, session and configuration menu must outlive this
// object.
MainMenu::MainMenu(ui::SimScreen& s, Session& sess, ui::ConfigMenu& menu)
    : scr(s), con(s.con), session(sess), config_menu(menu) {}

void MainMenu::wipe_screen() {
    // Tested first because window_ is -1 before the first draw and after an earlier wipe.
    if (scr.wm.is_open(window_)) scr.wm.close_window(window_);
    window_ = -1;
    con.textattr(scr.colors.char_colors);
    con.clrscr();
}

void MainMenu::draw() {
    const ui::Colors& colors = scr.colors;
    const bool mouse = con.mouse_present != 0;
    // Drawn on a clean screen, so colours chosen in the configuration show everywhere at once.
    wipe_screen();
    con.attr = colors.window_frame;
    window_ = scr.wm.open_window(kTop, kLeft, kBottom, kRight, true);
    if (window_ < 0) scr.error_panel("Window manager: insufficient memory", 1);
    scr.wm.color_window(window_, colors.window_character_colors);
    scr.wm.cls_window(window_);
    scr.header();
    // Returning to the menu discards the cycle count of the last session.
    session.m.cycles = 0;
    con.attr = colors.char_colors;
    con.box(1, 1, 24, 79, false);
    con.locate(4, 33);
    con.qprintf("KORVU Main Menu");
    if (mouse) {
        con.textattr(colors.char_colors);
        ui::frame(con, 20, 4, 22, 6);
        con.locate(21, 5);
        con.qprint(153);
        con.attr = colors.window_character_colors;
        con.locate(kTop + 1, kLeft + 2);
        con.qprint(4);
        con.m_setylim(kPointerLeft, kPointerRight);
        con.m_setxlim(kPointerTop, kPointerBottom);
        con.m_setloc(kPointerStartX, kPointerStartY);
        con.m_showcur();
    }
    for (int i = 0; i < 6; ++i) {
        scr.wm.locate_window(window_, 2 + i, 5);
        scr.wm.print_window(window_, kChoices[i]);
    }
    con.textattr(colors.char_colors);
    con.gotoxy(kPromptCol, kPromptRow);
    con.cputs(kPrompt);
    if (mouse) con.delay(300);
}

uint8_t MainMenu::wait_choice() {
    con.gotoxy(kAnswerCol, kPromptRow);
    con.show_cursor();
    if (con.mouse_present) {
        int blanked = 0;
        // peek_key leaves the key waiting, so the read_key after the loop is what collects it.
        while (con.peek_key() == 0) {
            const int buttons = con.m_readloc();
            if (blanked < 2 && (con.mse_xin != kPointerStartX || con.mse_yin != kPointerStartY)) {
                // The pointer mark goes once the pointer itself has moved.
                scr.wm.locate_window(window_, 1, 2);
                scr.wm.print_window(window_, " ");
                // Printing the blank moved the cursor, so it goes back to the answer cell.
                con.gotoxy(kAnswerCol, kPromptRow);
                ++blanked;
            }
            // A click on choice 1 has y from 64 to 71, and 64 / 8 + 41 is 49, '1'. The limits
            // reach one row further each way: y 56 gives '0' and 112 gives '7', which run rejects
            // like a wrong key.
            if ((buttons & 1) && con.mse_xin >= kPointerLeft && con.mse_xin <= kPointerRight)
                return uint8_t(con.mse_yin / 8 + 41);
            con.platform.wait_input(-1);
        }
    }
    return key::chr(con.read_key());
}

void MainMenu::run() {
    bool redraw = true;
    for (;;) {
        con.hide_cursor();
        scr.help.change_help_id(2);  // each pass: the menu's own topic, no new level
        scr.clock_display_on = false;  // the clock panel and its timing are off here
        scr.clock_enabled = false;
        scr.halt_clock_flag = true;
        if (redraw) draw();
        const uint8_t choice = wait_choice();
        con.textattr(kAnswerAttr);
        con.gotoxy(kAnswerCol, kPromptRow);
        // Control characters and codes from 127 up are echoed as a blank.
        con.putch(choice >= ' ' && choice < 127 ? choice : ' ');
        con.hide_cursor();
        con.m_hidecur();
        // Only the default case takes this back.
        redraw = true;
        switch (choice) {
        case '1':
            session.sim(SimEntry::interactive);
            wipe_screen();
            con.m_showcur();
            session.m.clear_eeprom_times();
            break;
        case '2':
            ui::change_to_new_dir(scr);
            con.m_showcur();
            break;
        case '3': ui::spawn_editor(scr, session.config); break;
        case '4':
            // The last program's source, when there is one; else the assembler's options prompt.
            if (const std::optional<std::string> source = program_source(session.s19_name))
                ui::assemble_source(scr, session.config, *source, session.s19_name);
            else
                ui::spawn_assembler(scr, session.config);
            break;
        case '5':
            // Startup passes true here when no stored configuration could be read.
            config_menu.config_parameters(false);
            break;
        case '6':
            wipe_screen();
            return;
        default:
            con.bloop();
            scr.stat_write("Use numbers 1 - 6 to choose options or press F1 for help");
            con.m_showcur();  // the menu stays as it is, and so does its pointer
            redraw = false;
            break;
        }
        // Choice 1 has already wiped the window, so this closes it after choices 2 to 5.
        if (redraw && scr.wm.is_open(window_)) {
            scr.wm.close_window(window_);
            window_ = -1;
        }
    }
}

}  // namespace korvu
