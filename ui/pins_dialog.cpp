// The "Analog and pins" dialog: the voltage of every analog input and reference, the levels of
// every port's pins as they stand, in the chip-exact mode the IRQ and XIRQ pins and the STRA and
// STRB strobes, and the stimulus file playing against the cycle count. Each input's value can be
// typed, and a stimulus file loaded.
#include <functional>
#include <string_view>

#include "cpu/machine.h"
#include "platform/keys.h"
#include "ui/data_dialogs.h"
#include "ui/sim_screen.h"

namespace korvu::ui {

namespace {

// Builds a list of fields once, then loops: redraw every row from the machine's present state,
// read one key, and either move the selection or ask for a value on the row below the list. Typed
// text passes through a pin parser into a PinChange, and it reaches Machine::set_pin when the
// parse succeeds; otherwise the parser's reason goes to the status line. The order of tests
// matters, because the stimulus and interrupt rows carry a pin that does not describe the whole
// row.
constexpr int kTop = 3, kLeft = 12, kBottom = 22, kRight = 68;
constexpr int kHelp = 25;

// The dialog's fields, one a line: the analog inputs and references, then the ports, the
// interrupt pins and the strobes (exact mode), then the stimulus.
struct Field {
    PinId pin;
    bool stimulus = false;
    bool interrupt_pins = false;  // IRQ, XIRQ, STRA and STRB on one line
};
std::vector<Field> fields(const Machine& m) {
    std::vector<Field> out;
    for (uint8_t n = 0; n < 8; ++n) out.push_back({PinId{PinId::analog, Port::E, n}});
    out.push_back({PinId{PinId::vrl}});
    out.push_back({PinId{PinId::vrh}});
    for (int p = 0; p < port_count; ++p) out.push_back({PinId{PinId::byte, Port(p), 0}});
    // The irq pin only fills the slot here; the interrupt_pins flag must be tested before the pin
    // is used, as field_text and the Enter handling do.
    if (m.exact()) out.push_back({PinId{PinId::irq}, false, true});
    // This row is added in both modes, so the list is never empty.
    out.push_back({PinId{}, true});
    return out;
}

// "IRQ=0", "xirq=1", "STRA=1": a level for one of the interrupt pins or STRA (STRB, the chip's
// output, is named so by the value's parser).
bool parse_interrupt_pin(std::string_view text, PinChange& out, std::string& why) {
    // The '=' test comes first, because substr(0, npos) would pass the whole text on as a name.
    // The kind test then refuses names that parse but belong to other rows. When false comes back,
    // out.pin may already have been written, so the caller must not use it.
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || !parse_pin_name(text.substr(0, eq), false, out.pin) ||
        (out.pin.kind != PinId::irq && out.pin.kind != PinId::xirq && out.pin.kind != PinId::stra &&
         out.pin.kind != PinId::strb)) {
        why = "expected IRQ=0|1, XIRQ=0|1 or STRA=0|1";
        return false;
    }
    return parse_pin_value(out.pin, text.substr(eq + 1), out.value, why);
}

// Highest bit first, to match the way a byte is read: 0x05 gives "00000101".
std::string bits(unsigned v) {
    std::string s;
    for (int i = 7; i >= 0; --i) s += char('0' + (v >> i & 1));
    return s;
}

std::string field_text(Machine& m, const Field& f) {
    if (f.stimulus) {
        if (m.stimulus.name.empty()) return "Stimulus      none";
        std::string name = m.stimulus.name;
        // A long path keeps its end, where the file name is: 30 characters become "..." and the
        // last 23, which is 26 again.
        if (name.size() > 26) name = "..." + name.substr(name.size() - 23);
        return format("Stimulus      %s, %zu of %zu played", name.c_str(), m.stimulus.next,
                      m.stimulus.changes.size());
    }
    if (f.interrupt_pins)
        return format("IRQ %d  XIRQ %d  STRA %d  STRB %d        0: low", int(m.irq_pin), int(m.xirq_pin),
                      int(m.pin_value(PinId{PinId::stra})), int(m.strb_pin()));
    const PinId& p = f.pin;
    if (p.kind == PinId::byte) {
        const unsigned v = m.port_levels(p.port);
        const unsigned driven = m.io.ports[size_t(p.port)].driven;
        const char* what = p.port == Port::B ? "outputs" : "";
        // The inner format's temporary string lives until the whole return expression is done, so
        // its c_str() still holds while the outer format reads it. Keeping that pointer in a
        // variable first would leave it dangling.
        return format("%-6s        $%02X  %s  %s", pin_name(p).c_str(), v, bits(v).c_str(),
                      *what ? what : driven ? format("driven %s", bits(driven).c_str()).c_str() : "not driven");
    }
    const char* what = p.kind == PinId::analog ? "analog input" : "reference";
    return format("%-6s %-14s %5.3f V", pin_name(p).c_str(), what, m.pin_value(p));
}

}  // namespace

// load_stimulus answers with an empty string on success and with the reason on failure. The
// caller's drawing attribute is put back at the end, since drawing here changes it.
void pins_dialog(SimScreen& scr, Machine& m, const std::function<std::string(const std::string&)>& load_stimulus) {
    namespace key = platform::key;
    Console& con = scr.con;
    WindowManager& wm = scr.wm;
    scr.help.set_help_id(kHelp);
    const uint16_t saved_attr = con.attr;
    const int w = scr.dialog(kTop, kLeft, kBottom, kRight, true, "Insufficient memory to open Analog and pins window");
    wm.locate_window(w, 0, 20);
    wm.print_window(w, "Analog and pins");
    con.attr = scr.colors.window_frame;
    // These are screen coordinates, not window ones, so the key hints land on the bottom border.
    con.locate(kBottom, kLeft + 4);
    con.qprintf("<\x18\x19 choose  [ENTER] change  [S] stimulus  [ESC] exit>");
    const std::vector<Field> list = fields(m);
    int at = 0;
    // The frame from row 3 to row 22 has 18 inner rows, so the list may hold at most 17 fields
    // before the prompt falls onto the border.
    const int prompt_row = int(list.size()) + 1;
    for (;;) {
        // Drawing all rows on each pass shows a new value and the moved bar without tracking which
        // rows changed.
        for (int i = 0; i < int(list.size()); ++i) {
            const std::string text = " " + field_text(m, list[size_t(i)]);
            // Padding to 54 cells wipes what a longer earlier text left behind and gives the
            // selection bar an even length.
            const std::string line = text + std::string(size_t(std::max(0, kRight - kLeft - 2 - int(text.size()))), ' ');
            if (i == at) {
                scr.highlight(w, 1 + i, 1, line);
            } else {
                wm.color_window(w, scr.colors.window_character_colors);
                wm.locate_window(w, 1 + i, 1);
                wm.print_window(w, line);
            }
        }
        con.hide_cursor();
        const uint16_t k = con.read_key();
        if (k == key::esc) break;
        if (k == key::up) {
            at = at > 0 ? at - 1 : int(list.size()) - 1;
            continue;
        }
        if (k == key::down) {
            at = (at + 1) % int(list.size());
            continue;
        }
        const uint8_t ch = key::chr(k);
        const Field& f = list[size_t(at)];
        std::string text;
        // S works from any row, while Enter asks for a file only on the stimulus row.
        if (ch == 's' || ch == 'S' || (k == key::enter && f.stimulus)) {
            if (scr.ask(w, prompt_row, 2, "Stimulus file (empty: none) > ", text, 60) == Console::Line::text) {
                // An empty line is an answer here and unloads the stimulus; leaving the prompt by
                // another way changes nothing. The pin prompts below ignore an empty line instead.
                if (text.empty()) {
                    m.load_stimulus({}, {});
                } else if (std::string why = load_stimulus(text); !why.empty()) {
                    scr.stat_write(why);
                }
            }
        } else if (k == key::enter && f.interrupt_pins) {
            if (scr.ask(w, prompt_row, 2, "IRQ, XIRQ or STRA =0|1 > ", text, 12) == Console::Line::text && !text.empty()) {
                PinChange c;
                std::string why;
                if (parse_interrupt_pin(text, c, why))
                    m.set_pin(c.pin, c.value);
                else
                    scr.stat_write(why);
            }
        } else if (k == key::enter) {
            if (!pin_is_input(f.pin)) {
                scr.stat_write(pin_name(f.pin) + " is an output: only the program drives it");
                continue;
            }
            const bool port = f.pin.kind == PinId::byte;
            // The example pin follows the selected port: index 2 gives "PC0=1".
            const std::string prompt = port ? format("%s: hex byte, or one pin as P%c0=1 > ", pin_name(f.pin).c_str(),
                                                     char('A' + int(f.pin.port)))
                                            : pin_name(f.pin) + ": volts from 0 to 5 > ";
            if (scr.ask(w, prompt_row, 2, prompt, text, 12) == Console::Line::text && !text.empty()) {
                // The pin is filled in beforehand because parse_pin_value sets the value alone;
                // parse_pin_assignment receives the whole change and can name another pin.
                PinChange c{0, f.pin, 0};
                std::string why;
                bool ok = port && text.find('=') != std::string::npos
                              ? parse_pin_assignment(text, false, c, why)
                              : parse_pin_value(f.pin, text, c.value, why);
                // "PA0=1" typed on port C's row is refused by the port comparison. The kind is
                // compared too, because an analog input also carries Port::E and would match port
                // E's row by port alone.
                const bool its_own = c.pin.port == f.pin.port && (c.pin.kind == PinId::bit || c.pin.kind == PinId::byte);
                // Testing ok first keeps the parser's own reason when the text did not parse.
                if (ok && port && !its_own) {
                    ok = false;
                    why = pin_name(c.pin) + " is not a pin of " + pin_name(f.pin);
                }
                if (ok)
                    m.set_pin(c.pin, c.value);
                else
                    scr.stat_write(why);
            }
        } else {
            con.bloop();
            continue;
        }
        // Wipes the finished question. The branches that continue have written nothing on this row
        // and skip it.
        wm.locate_window(w, prompt_row, 1);
        wm.print_window(w, std::string(size_t(kRight - kLeft - 2), ' '));
    }
    wm.close_window(w);
    con.attr = saved_attr;
    con.hide_cursor();
    scr.help.reset_help_id();
}

}  // namespace korvu::ui
