// The memory editor: an address, then byte after byte from there, each written as typed past
// the on-chip rules and the EEPROM programming model. An empty answer or Esc ends it.
#include "cpu/machine.h"
#include "ui/data_dialogs.h"
#include "ui/sim_screen.h"

namespace korvu::ui {

namespace {
constexpr int kHelpAddress = 42, kHelpByte = 43;
}

void modify_data(SimScreen& scr, Machine& m) {
    Console& con = scr.con;
    WindowManager& wm = scr.wm;
    const int w = scr.dialog(4, 15, 11, 77, true, "Window manager: Insufficient memory");
    const bool was_supervisor = m.supervisor;
    // Supervisor mode stays on for both the reads and the writes below. Every path leads to the
    // restore after the loop, so an early return added in between would leave it on.
    m.supervisor = true;
    con.show_cursor();
    con.attr = scr.colors.window_frame;
    con.locate(4, 32);
    con.qprintf("< Memory Modification Screen >");
    con.locate(11, 25);
    con.qprintf("< Press <RETURN> with no data to exit >");

    scr.help.set_help_id(kHelpAddress);
    std::string text;
    Console::Line how = scr.ask(w, 3, 7, "Enter address to display >           ", text, SimScreen::kAddressField,
                                Console::Accept::address, 34);
    // Empty when the user escapes, types nothing or gives an address that address_of can't
    // resolve; each of these goes straight to the closing steps.
    const auto at = how == Console::Line::text && !text.empty() ? scr.address_of(text) : std::nullopt;
    if (at) {
        uint16_t loc = *at;
        wm.locate_window(w, 3, 1);
        wm.print_window(w, std::string(60, ' '));
        scr.help.change_help_id(kHelpByte);
        for (;;) {
            const std::string prompt =
                format("Location $%04X currently contains $%02X  Change to --->     ", loc, m.mm(loc, 0, 0));
            how = scr.ask(w, 2, 3, prompt, text, 3, Console::Accept::hexadecimal, 57);
            if (how != Console::Line::text || text.empty()) break;
            // The last argument of mm selects a write; the prompt's call passes 0 there to read.
            m.mm(loc, scr.convert(text), 1);
            // The cast makes the address wrap, so $FFFF is followed by $0000.
            loc = uint16_t(loc + 1);
        }
    }
    wm.close_window(w);
    m.supervisor = was_supervisor;
    con.attr = scr.colors.char_colors;
    con.hide_cursor();
    scr.help.reset_help_id();
    // The data block on the screen may show bytes that were just changed.
    if (scr.block_enabled) scr.redraw_global_block();
}

}  // namespace korvu::ui
