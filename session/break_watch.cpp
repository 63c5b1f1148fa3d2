// Break points, watch points and the watch window.
#include "session/session.h"

namespace korvu {

void Session::watch_display() {
    watchpoint = wm.open_window(wp_tx, wp_ty, wp_bx, wp_by, false);
    if (watchpoint < 0) scr.error_panel("Window manager, insufficient memory", 1);
    wm.locate_window(watchpoint, 2, 1);
    wm.print_window(watchpoint, std::string(21, char(196)));
    for (int row = 3; row < 17; ++row) {
        wm.locate_window(watchpoint, row, 11);
        wm.print_window(watchpoint, std::string(1, char(179)));
    }
    wm.locate_window(watchpoint, 2, 11);
    wm.print_window(watchpoint, std::string(1, char(194)));
    wm.locate_window(watchpoint, 1, 3);
    wm.print_window(watchpoint, "< Watch Points >");
    sync_watchpoints();
    watch_upd();
}

void Session::watch_upd() {
    if (!wm.is_open(watchpoint)) return;
    bool any = zero_watchpoints;
    for (int k = 0; k < 28; ++k) any = any || w_used[std::size_t(k)];
    if (!any) return;
    const int cursor = con.cursor_status;
    con.hide_cursor();
    for (int k = 0; k < 28; ++k) {
        wm.locate_window(watchpoint, k % 14 + 3, k < 14 ? 2 : 13);
        // Read without the register rules, so a redraw never raises a message by itself.
        wm.print_window(watchpoint, w_used[std::size_t(k)]
                                        ? ui::format("%04X  %02X", watchpoints[std::size_t(k)],
                                                     m.peek(watchpoints[std::size_t(k)]))
                                        : std::string("----  --"));
    }
    if (cursor) con.show_cursor();
}

}  // namespace korvu
