// The External Events menu and the pulse accumulator count; the menu's graphic views, the
// pins dialog and the SPI dialog are the session's, which runs them.
#include "cpu/machine.h"
#include "platform/keys.h"
#include "ui/data_dialogs.h"
#include "ui/sim_screen.h"

namespace korvu::ui {

namespace {
constexpr int kTop = 6, kLeft = 20, kRight = 55;
constexpr int kHelp = 25;
constexpr const char* kEntries[6] = {"Show PACC count", "Display timer data", "Show A/D & D/A analog values",
                                     "Display User I/O device", "Analog and pins", "SPI"};
// The entries listed: the graphics adapter's two only when there is one.
constexpr int kWithGraphics[] = {1, 2, 3, 4, 5, 6};
// Both lists hold menu numbers, not row positions, and the text comes from kEntries[number - 1].
// In the short list the third row is number 5, so it reads kEntries[4], "Analog and pins"; a digit
// means the same whichever list is shown.
constexpr int kWithoutGraphics[] = {1, 2, 5, 6};
}  // namespace

void show_pacc(SimScreen& scr, Machine& m) {
    // The address is taken from reg_base at each call, and the cast keeps the sum within 16 bits.
    scr.stat_write(format("PACC count=%02X @ %lu cycles", m.peek(uint16_t(m.reg_base + 0x27)),
                          static_cast<unsigned long>(m.cycles)));
}

void xternal_events_menu(SimScreen& scr, Machine& m, bool graphics, const ExternalViews& views) {
    namespace key = platform::key;
    Console& con = scr.con;
    WindowManager& wm = scr.wm;
    scr.help.set_help_id(kHelp);
    const uint16_t saved_attr = con.attr;
    const int* numbers = graphics ? kWithGraphics : kWithoutGraphics;
    const int entries = graphics ? int(std::size(kWithGraphics)) : int(std::size(kWithoutGraphics));
    // Window row 0 is the frame with the title, the entries start at row 2, and one row stays
    // blank above the bottom frame: six entries give 15, four give 13.
    const int bottom = kTop + entries + 3;
    const int w = scr.dialog(kTop, kLeft, bottom, kRight, true, "Insufficient memory to open External Events window");
    con.attr = scr.colors.window_frame;
    con.locate(bottom, 28);
    con.qprintf("Press [ESC] to exit");
    wm.locate_window(w, 0, 10);
    wm.print_window(w, "External Events Menu");
    for (int k = 0; k < entries; ++k) {
        wm.locate_window(w, k + 2, 3);
        wm.print_window(w, format("%d) %s", numbers[k], kEntries[numbers[k] - 1]));
    }
    con.hide_cursor();
    const bool mouse = con.mouse_present != 0;
    if (mouse) {
        // The limits are in driver units, eight to a cell, so 80 columns give 0 to 632.
        con.m_setylim(0, (platform::kCols - 1) * 8);
        con.m_setxlim(0, (platform::kRows - 1) * 8);
        con.m_setloc(168, 64);
        con.delay(300);
    }
    for (;;) {
        uint8_t ch = 0;
        if (mouse) {
            con.m_showcur();
            bool right = false;
            // peek_key leaves the key queued for the read_key after the loop. A click on a listed
            // entry or the right button ends the loop too, and wait_input keeps it from spinning.
            while (con.peek_key() == 0 && ch == 0 && !right) {
                const int buttons = con.m_readloc();
                // Entry k is on screen row kTop + 2 + k; a click beside the window picks nothing.
                const int row = con.mse_yin / 8 + 1, col = con.mse_xin / 8 + 1;
                const int k = row - kTop - 2;
                if (buttons == 1 && col > kLeft && col < kRight && k >= 0 && k < entries) ch = uint8_t('0' + numbers[k]);
                right = buttons == 2;
                if (ch == 0 && !right) con.platform.wait_input(50);
            }
            con.m_hidecur();
            if (right) break;
        }
        // A click has already set ch, so no key is read for it. Without a mouse this is where the
        // menu waits.
        if (ch == 0) ch = key::chr(con.read_key());
        if (ch == 27) break;
        switch (ch) {
        case '1': show_pacc(scr, m); break;
        case '2': timer_data(scr, m); break;
        case '3': views.analog_plot(); break;
        case '4': views.io_screen(); break;
        case '5': views.pins(); break;
        case '6': views.spi(); break;
        default: con.bloop(); break;
        }
    }
    wm.close_window(w);
    con.attr = saved_attr;
    scr.help.reset_help_id();
}

}  // namespace korvu::ui
