// Test-only program for the end-to-end terminal tests: draws a frame with box glyphs, echoes
// each decoded key code and mouse click, shows a message on "m", a fatal panel on "f" and
// leaves on "q".
#include <cstdio>

#include "platform/platform.h"
#include "platform/tty.h"
#include "ui/sim_screen.h"

using namespace korvu;

int main() {
    platform::TtyBackend tty;
    platform::Platform plat(tty);
    ui::Colors colors;
    colors.window_frame = 0x1F;
    colors.window_character_colors = 0x1E;
    ui::SimScreen ui(plat, colors);
    ui.con.mouse_present = plat.mouse_available();

    ui.con.attr = 0x0B;
    ui.con.textattr(0x0B);
    ui.con.box(2, 3, 8, 40, true);
    ui.con.locate(2, 6);
    ui.con.qprintf("< Probe >");
    ui.con.locate(3, 5);
    ui.con.qprint(4);
    ui.con.qprint(15);
    ui.con.qprint(237);
    ui.con.qprint(254);
    ui.con.qprint(176);
    ui.con.qprint(24);
    ui.con.qprint(25);
    ui.header();
    int line = 0;
    for (;;) {
        ui.con.locate(5, 5);
        if (ui.con.peek_key() == 0) {
            int x = 0, y = 0;
            unsigned b = plat.read_pointer(x, y);
            if (b) {
                ui.con.locate(6, 5);
                ui.con.qprintf(ui::format("click %3d %3d %u", x, y, b));
            }
            plat.wait_input(-1);
            continue;
        }
        const uint16_t k = ui.con.read_key();
        ui.con.locate(5, 5);
        ui.con.qprintf(ui::format("key %04X #%d", k, ++line));
        const uint8_t ch = platform::key::chr(k);
        if (ch == 'm') ui.stat_write("Probe `message` shown");
        if (ch == 'f') ui.error_panel("Probe fatal error", 1);
        if (ch == 'q') break;
    }
    return 0;
}
