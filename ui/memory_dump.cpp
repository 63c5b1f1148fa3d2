// The memory dump: eleven lines of sixteen bytes from an address the user gives, paged with
// PgDn and PgUp. Bytes are read past the on-chip rules; an EEPROM byte still being programmed
// shows as a blinking "XX". Each line ends with its bytes as characters.
#include "cpu/machine.h"
#include "platform/keys.h"
#include "ui/data_dialogs.h"
#include "ui/sim_screen.h"

namespace korvu::ui {

namespace {
constexpr int kLines = 11, kPerLine = 16;
constexpr int kPage = kLines * kPerLine;
constexpr int kHelpAddress = 50, kHelpPage = 56;
// The sixteen bytes from `from` as characters: printable ASCII as itself, "." otherwise.
std::string dump_characters(Machine& m, uint16_t from) {
    std::string out;
    for (int i = 0; i < kPerLine; ++i) {
        const uint8_t v = m.peek(uint16_t(from + i));
        out += v >= 32 && v <= 126 ? char(v) : '.';
    }
    return out;
}
}  // namespace

void show_mem(SimScreen& scr, Machine& m, std::optional<uint16_t> from) {
    namespace key = platform::key;
    Console& con = scr.con;
    WindowManager& wm = scr.wm;
    const uint16_t saved_attr = con.attr;
    // Wide enough for the bytes as characters too.
    const int w = scr.dialog(5, 2, 20, 79, true, "Window manager: show_mem");
    const bool was_supervisor = m.supervisor;
    m.supervisor = true;
    auto finish = [&] {
        m.supervisor = was_supervisor;
        wm.close_window(w);
        con.hide_cursor();
        con.attr = saved_attr;
        scr.help.reset_help_id();
    };

    scr.help.set_help_id(kHelpAddress);
    std::string text;
    while (!from) {
        wm.cls_window(w);
        const Console::Line how = scr.ask(w, 3, 7, "Enter the hex display address > ", text, SimScreen::kAddressField,
                                          Console::Accept::address);
        if (how == Console::Line::escape) return finish();
        if (text.empty())
            con.bloop();
        else
            from = scr.address_of(text);
        text.clear();
    }
    uint16_t start = *from;
    con.hide_cursor();
    scr.help.change_help_id(kHelpPage);  // the same dialog, its pages
    const uint8_t normal = scr.colors.window_character_colors;
    for (;;) {
        wm.cls_window(w);
        for (int k = 0; k < kLines; ++k) {
            const uint16_t line = uint16_t(start + kPerLine * k);
            wm.locate_window(w, k + 2, 3);
            wm.print_window(w, format("%04X   ", line));
            for (int i = 0; i < kPerLine; ++i) {
                const uint16_t loc = uint16_t(line + i);
                if (m.in_eeprom(loc) && m.eeprom[size_t(loc - m.eep_base) % m.eeprom.size()] > m.cycles) {
                    wm.color_window(w, uint8_t(normal | 0x80));
                    wm.print_window(w, "XX");
                    wm.color_window(w, normal);
                    wm.print_window(w, " ");
                } else {
                    wm.print_window(w, format("%02X ", m.mm(loc, 0, 0)));
                }
            }
            wm.print_window(w, " " + dump_characters(m, line));
        }
        wm.locate_window(w, 15, 24);
        wm.print_window(w, "< Press [PgDn] [PgUp] or [END] >");
        const uint16_t k = con.read_key();
        if (k == key::pgdn) start = uint16_t(start + kPage);
        else if (k == key::pgup) start = uint16_t(start - kPage);
        else if (k == key::end || key::chr(k) == 27) break;
    }
    finish();
}

}  // namespace korvu::ui
