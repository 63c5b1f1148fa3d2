// The timer registers: the free-running counter, the three input captures and the five
// output compares, read as the program would read them, with the cycle count.
#include "cpu/machine.h"
#include "ui/data_dialogs.h"
#include "ui/sim_screen.h"

namespace korvu::ui {

// Shows a one-time snapshot of the registers in a dialog and waits for a key, then closes the
// window and restores the caller's attribute and help topic. Values are fetched through the
// machine's mm while the lines are drawn, so they are not refreshed while the dialog is up.
void timer_data(SimScreen& scr, Machine& m) {
    Console& con = scr.con;
    WindowManager& wm = scr.wm;
    const uint16_t saved_attr = con.attr;
    const int w = scr.dialog(4, 23, 20, 48, true, "Insufficient memory to open Timer data window");
    scr.help.set_help_id(24);
    wm.locate_window(w, 0, 4);
    wm.print_window(w, "Timer Data Display");
    con.attr = scr.colors.window_frame;
    con.locate(20, 25);
    con.qprintf("Press [RETURN] to exit");
    auto word = [&](int offset) {
        const uint16_t at = uint16_t(m.reg_base + offset);
        // Read in its own statement so the high byte comes first; C++ does not fix the order in
        // which function arguments are evaluated.
        const int high = m.mm(at, 0, 0);
        return format("%02X%02X", high, m.mm(uint16_t(at + 1), 0, 0));
    };
    auto at = [&](int row, int col, const std::string& s) {
        wm.locate_window(w, row, col);
        wm.print_window(w, s);
    };
    const std::string rule(22, char(196));
    wm.color_window(w, scr.colors.window_hi_lite);
    at(2, 5, "TCNT  [$ " + word(0x0E) + " ]");
    wm.color_window(w, scr.colors.window_character_colors);
    at(3, 2, rule);
    for (int i = 0; i < 3; ++i) at(4 + i, 5, format("TIC%d  [$ ", i + 1) + word(0x10 + 2 * i) + " ]");
    at(7, 2, rule);
    // Registers are two bytes apart, so TOC5 is at 16 + 2 * 4 = 1E (hexadecimal offsets).
    for (int i = 0; i < 5; ++i) at(8 + i, 5, format("TOC%d  [$ ", i + 1) + word(0x16 + 2 * i) + " ]");
    at(13, 2, rule);
    at(14, 5, format("Cycles %8lu", static_cast<unsigned long>(m.cycles)));
    con.hide_cursor();
    con.read_key();
    wm.close_window(w);
    con.attr = saved_attr;
    scr.help.reset_help_id();
}

}  // namespace korvu::ui
