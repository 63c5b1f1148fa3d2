// The register editor: PC, SP, A, B, X, Y and CC as fields typed over in place. A register
// takes its field's digits when the field is left with Up, Down or End.
#include <cctype>

#include "cpu/machine.h"
#include "platform/keys.h"
#include "ui/data_dialogs.h"
#include "ui/sim_screen.h"

namespace korvu::ui {

namespace {

constexpr int kTop = 3, kLeft = 30;
constexpr int kHelp = 44;
constexpr int kCc = 6;

struct Field {
    int row, col, last;  // window row, first column, index of the last character
};
constexpr Field kFields[7] = {
    {4, 9, 3}, {5, 9, 3}, {7, 9, 1}, {8, 9, 1}, {10, 9, 3}, {11, 9, 3}, {14, 6, 7},
};

std::string cc_bits(uint8_t cc) {
    std::string s;
    for (int bit = 7; bit >= 0; --bit) s += char('0' + (cc >> bit & 1));
    return s;
}

std::string text_of(const Machine& m, int field) {
    switch (field) {
    case 0: return format("%04X", m.pc);
    case 1: return format("%04X", m.sp);
    case 2: return format("%02X", m.a);
    case 3: return format("%02X", m.b);
    case 4: return format("%04X", m.x);
    case 5: return format("%04X", m.y);
    default: return cc_bits(m.cc);
    }
}

// The buffer holds only characters the field accepted.
void store(Machine& m, int field, const std::string& s) {
    if (field == kCc) {
        uint8_t cc = 0;
        for (int i = 0; i < 8; ++i) cc = uint8_t(cc << 1 | (s[size_t(i)] == '1'));
        m.cc = cc;
        return;
    }
    const auto v = uint16_t(std::stoul(s, nullptr, 16));
    switch (field) {
    case 0: m.pc = v; break;
    case 1: m.sp = v; break;
    case 2: m.a = uint8_t(v); break;
    case 3: m.b = uint8_t(v); break;
    case 4: m.x = v; break;
    default: m.y = v; break;
    }
}

// The screen column of character `k` of a field: CC's two groups of four have a blank between.
int column_of(int field, int k) { return kFields[field].col + k + (field == kCc && k >= 4 ? 1 : 0); }

}  // namespace

void reg_mod(SimScreen& scr, Machine& m) {
    namespace key = platform::key;
    Console& con = scr.con;
    WindowManager& wm = scr.wm;
    scr.help.set_help_id(kHelp);
    const uint16_t saved_attr = con.attr;
    const int w = scr.dialog(kTop, kLeft, 20, 50, true, "Error opening register modification window");
    con.show_cursor();
    auto at = [&](int row, int col, const std::string& s) {
        wm.locate_window(w, row, col);
        wm.print_window(w, s);
    };
    at(1, 2, "Change Registers");
    at(2, 1, "Hit [END] when done");
    at(4, 5, format("PC: %04X", m.pc));
    at(5, 5, format("SP: %04X", m.sp));
    at(7, 6, format("A: %02X", m.a));
    at(8, 6, format("B: %02X", m.b));
    at(10, 6, format("X: %04X", m.x));
    at(11, 6, format("Y: %04X", m.y));
    at(13, 6, "SXHI NZVC");
    const std::string bits = cc_bits(m.cc);
    at(14, 6, bits.substr(0, 4) + " " + bits.substr(4));
    at(17, 4, format("Use %c%c%c%c keys", 27, 24, 25, 26));

    int field = 0, k = 0;
    std::string buffer = text_of(m, field);
    for (;;) {
        con.locate(kTop + kFields[field].row, kLeft + column_of(field, k));
        const uint16_t code = con.read_key();
        const uint8_t ch = key::chr(code);
        if (code == key::end) break;
        // Esc leaves too, without taking the field being typed.
        if (ch == 27) {
            buffer = text_of(m, field);
            break;
        }
        if (code == key::up || code == key::down) {
            store(m, field, buffer);
            const bool up = code == key::up;
            if (up ? field > 0 : field < kCc) field += up ? -1 : 1;
            else con.bloop();
            k = 0;
            buffer = text_of(m, field);
            continue;
        }
        if (code == key::left) {
            if (k == 0) con.bloop();
            else --k;
            continue;
        }
        if (code == key::right) {
            if (k >= kFields[field].last) con.bloop();
            else ++k;
            continue;
        }
        if (ch == 0) {
            con.bloop();
            continue;
        }
        const char up = char(std::toupper(ch));
        if (!std::isxdigit(uint8_t(up))) continue;  // other characters mean nothing here
        if ((field == kCc && up != '0' && up != '1') || k > kFields[field].last) {
            con.bloop();
            continue;
        }
        buffer[size_t(k)] = up;
        at(kFields[field].row, column_of(field, k), std::string(1, up));
        ++k;
    }
    wm.close_window(w);
    store(m, field, buffer);
    con.hide_cursor();
    con.attr = saved_attr;
    scr.help.reset_help_id();
}

}  // namespace korvu::ui
