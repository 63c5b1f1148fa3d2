#include "platform/keys.h"

#include <array>
#include <cctype>

#include "platform/cp437.h"

namespace korvu::platform {

namespace {

// Scan codes of the US keyboard for the printable characters from ' ' to '~'.
constexpr std::array<uint8_t, 95> kPrintableScan = {
    57, 2,  40, 4,  5,  6,  8,  40, 10, 11, 9,  13, 51, 12, 52, 53,  //  !"#$%&'()*+,-./
    11, 2,  3,  4,  5,  6,  7,  8,  9,  10, 39, 39, 51, 13, 52, 53,  // 0123456789:;<=>?
    3,  30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // @ABCDEFGHIJKLMNO
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 7,  12,  // PQRSTUVWXYZ[\]^_
    41, 30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50, 49, 24,  // `abcdefghijklmno
    25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44, 26, 43, 27, 41,      // pqrstuvwxyz{|}~
};

uint8_t letter_scan(char letter) {
    return kPrintableScan[size_t(std::toupper(static_cast<unsigned char>(letter)) - ' ')];
}

// Keys of the grey block, in one order for all the tables below.
enum Grey { up, down, right, left, home, end, pgup, pgdn, ins, del, grey_count };
constexpr std::array<uint8_t, grey_count> kGreyPlain = {72, 80, 77, 75, 71, 79, 73, 81, 82, 83};
constexpr std::array<uint8_t, grey_count> kGreyCtrl = {141, 145, 116, 115, 119,
                                                       117, 132, 118, 146, 147};
constexpr std::array<uint8_t, grey_count> kGreyAlt = {152, 160, 157, 155, 151,
                                                      159, 153, 161, 162, 163};

// xterm modifier parameter: 1 + (1 shift, 2 alt, 4 ctrl).
struct Mods {
    bool shift = false, alt = false, ctrl = false;
};
Mods mods_of(int param) {
    int m = param > 1 ? param - 1 : 0;
    return Mods{(m & 1) != 0, (m & 2) != 0, (m & 4) != 0};
}

uint16_t grey_key(Grey g, Mods m) {
    if (m.ctrl) return uint16_t(kGreyCtrl[g] << 8);
    if (m.alt) return uint16_t(kGreyAlt[g] << 8);
    return uint16_t(kGreyPlain[g] << 8);
}

uint16_t fkey(int n, Mods m) {
    if (m.ctrl) return key::ctrl_f(n);
    if (m.alt) return key::alt_f(n);
    if (m.shift) return key::shift_f(n);
    return key::f(n);
}

Decoded make_key(size_t used, uint16_t code) {
    Decoded d;
    d.status = Decoded::key;
    d.used = used;
    d.code = code;
    return d;
}

Decoded make_ignored(size_t used) {
    Decoded d;
    d.status = Decoded::ignored;
    d.used = used;
    return d;
}

Decoded make_mouse(size_t used, int cb, int col1, int row1, bool release_final) {
    // Cells count from 1: a report outside the screen's numbering is line noise, not a click.
    if (col1 < 1 || row1 < 1) return make_ignored(used);
    Decoded d;
    d.status = Decoded::mouse;
    d.used = used;
    d.report.col = col1 - 1;
    d.report.row = row1 - 1;
    d.report.button = cb & 3;
    if (cb & 64)
        d.report.kind = MouseReport::wheel;
    else if (release_final)
        d.report.kind = MouseReport::release;
    else if (cb & 32)
        d.report.kind = MouseReport::motion;
    else if ((cb & 3) == 3) {  // the old form's release, which does not say which button
        d.report.kind = MouseReport::release;
        d.report.button = -1;
    } else
        d.report.kind = MouseReport::press;
    return d;
}

// A key named by the final byte of CSI/SS3 (A B C D H F P Q R S Z), or 0.
uint16_t letter_final_key(char final, Mods m) {
    switch (final) {
    case 'A': return grey_key(up, m);
    case 'B': return grey_key(down, m);
    case 'C': return grey_key(right, m);
    case 'D': return grey_key(left, m);
    case 'H': return grey_key(home, m);
    case 'F': return grey_key(end, m);
    case 'P': return fkey(1, m);
    case 'Q': return fkey(2, m);
    case 'R': return fkey(3, m);
    case 'S': return fkey(4, m);
    case 'Z': return key::shift_tab;
    default: return 0;
    }
}

// A key named by the number of "CSI n ~", or 0.
uint16_t tilde_key(int n, Mods m) {
    switch (n) {
    case 1: case 7: return grey_key(home, m);
    case 2: return grey_key(ins, m);
    case 3: return grey_key(del, m);
    case 4: case 8: return grey_key(end, m);
    case 5: return grey_key(pgup, m);
    case 6: return grey_key(pgdn, m);
    case 11: case 12: case 13: case 14: case 15: return fkey(n - 10, m);
    case 17: case 18: case 19: case 20: case 21: return fkey(n - 11, m);
    case 23: case 24: return fkey(n - 12, m);
    // rxvt's shifted F-keys: 25/26 Shift-F3/F4, 28/29 Shift-F5/F6, 31-34 Shift-F7-F10
    case 25: case 26: return key::shift_f(n - 22);
    case 28: case 29: return key::shift_f(n - 23);
    case 31: case 32: case 33: case 34: return key::shift_f(n - 24);
    default: return 0;
    }
}

// CSI: ESC [ parameters (digits ; < ? ...) final byte.
Decoded decode_csi(std::string_view s, bool timed_out) {
    // Linux console F1-F5: ESC [ [ A ... E
    if (s.size() >= 3 && s[2] == '[') {
        if (s.size() < 4) return timed_out ? make_key(1, key::esc) : Decoded{};
        char c = s[3];
        if (c >= 'A' && c <= 'E') return make_key(4, key::f(c - 'A' + 1));
        return make_ignored(4);
    }
    // Old mouse form: ESC [ M cb cx cy
    if (s.size() >= 3 && s[2] == 'M') {
        if (s.size() < 6) return timed_out ? make_key(1, key::esc) : Decoded{};
        int cb = uint8_t(s[3]) - 32, cx = uint8_t(s[4]) - 32, cy = uint8_t(s[5]) - 32;
        return make_mouse(6, cb, cx, cy, false);
    }
    bool sgr = s.size() >= 3 && s[2] == '<';
    std::array<int, 4> p{};
    int np = 0;
    bool have_digit = false;
    size_t i = sgr ? 3 : 2;
    for (; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= '0' && c <= '9') {
            if (np < int(p.size())) p[size_t(np)] = p[size_t(np)] * 10 + (c - '0');
            if (p[size_t(np < 4 ? np : 3)] > 100000) return make_ignored(i + 1);
            have_digit = true;
        } else if (c == ';') {
            ++np;
            have_digit = false;
        } else if (c >= 0x20 && c <= 0x3F) {
            // other parameter or intermediate bytes: carried, not used
        } else if (c >= 0x40 && c <= 0x7E) {
            break;
        } else {
            return make_ignored(i);  // not a sequence after all
        }
        if (i > 32) return make_ignored(i + 1);  // no sane sequence is this long
    }
    if (i >= s.size()) return timed_out ? make_key(1, key::esc) : Decoded{};
    const char final = s[i];
    const size_t used = i + 1;
    const int count = np + (have_digit || np > 0 ? 1 : 0);
    if (sgr) {
        if ((final == 'M' || final == 'm') && count == 3)
            return make_mouse(used, p[0], p[1], p[2], final == 'm');
        return make_ignored(used);
    }
    if (final == 'M' && count == 3)  // urxvt's decimal form
        return make_mouse(used, p[0] - 32, p[1], p[2], false);
    if (final == '~' || final == '^' || final == '$' || final == '@') {
        Mods m = mods_of(count >= 2 ? p[1] : 1);
        if (final == '^') m.ctrl = true;  // rxvt
        if (final == '$') m.shift = true;
        if (final == '@') m.ctrl = m.shift = true;
        uint16_t k = tilde_key(p[0], m);
        return k ? make_key(used, k) : make_ignored(used);
    }
    uint16_t k = letter_final_key(final, mods_of(count >= 2 ? p[1] : 1));
    return k ? make_key(used, k) : make_ignored(used);
}

// The numeric keypad in application mode (a terminal left so, or set so by its user): the
// final byte of its SS3 sequence and the character of the key, read as the same key of the
// main keyboard.
struct KeypadKey {
    char final, ch;
};
constexpr KeypadKey kKeypad[] = {
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'},
    {'w', '7'}, {'x', '8'}, {'y', '9'}, {'n', '.'}, {'l', ','}, {'k', '+'}, {'m', '-'},
    {'j', '*'}, {'o', '/'}, {'X', '='}, {'M', '\r'}, {'I', '\t'}, {' ', ' '},
};

// SS3: ESC O [modifier digit] final.
Decoded decode_ss3(std::string_view s, bool timed_out) {
    size_t i = 2;
    int mod = 1;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') mod = (s[i++] - '0');
    if (i >= s.size()) return timed_out ? make_key(2, key::alt('O')) : Decoded{};
    char final = s[i];
    for (const KeypadKey& k : kKeypad)
        if (k.final == final) return make_key(i + 1, key::of_char(uint8_t(k.ch)));
    uint16_t k = letter_final_key(final, mods_of(mod));
    return k ? make_key(i + 1, k) : make_ignored(i + 1);
}

// A UTF-8 sequence at the front of `s`: its length (0 when not UTF-8) and code point.
size_t utf8_length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

}  // namespace

namespace key {
uint16_t ctrl(char letter) {
    return uint16_t(letter_scan(letter) << 8 | (std::toupper(static_cast<unsigned char>(letter)) - '@'));
}
uint16_t alt(char letter) { return uint16_t(letter_scan(letter) << 8); }

uint16_t of_char(uint8_t ch) {
    switch (ch) {
    case 8: case 0x7F: return backspace;
    case 9: return tab;
    case 10: return ctrl_j;
    case 13: return enter;
    case 27: return esc;
    case 0: return 0x0300;      // Ctrl-@
    case 0x1C: return 0x2B1C;   // Ctrl-backslash
    case 0x1D: return 0x1B1D;   // Ctrl-]
    case 0x1E: return 0x071E;   // Ctrl-^
    case 0x1F: return 0x0C1F;   // Ctrl-_
    default: break;
    }
    if (ch >= 1 && ch <= 26) return ctrl(char('@' + ch));
    if (ch >= ' ' && ch <= '~') return uint16_t(kPrintableScan[size_t(ch - ' ')] << 8 | ch);
    return ch;  // a PC character without a key of its own (typed as UTF-8)
}
}  // namespace key

Decoded decode_input(std::string_view s, bool timed_out) {
    if (s.empty()) return make_ignored(0);
    const unsigned char c0 = static_cast<unsigned char>(s[0]);
    if (c0 == 27) {
        if (s.size() == 1) return timed_out ? make_key(1, key::esc) : Decoded{};
        const unsigned char c1 = static_cast<unsigned char>(s[1]);
        if (c1 == '[') return decode_csi(s, timed_out);
        if (c1 == 'O') return decode_ss3(s, timed_out);
        // Alt by Esc prefix: letters and digits have Alt codes of their own.
        if (std::isalpha(c1)) return make_key(2, key::alt(char(c1)));
        if (c1 >= '1' && c1 <= '9') return make_key(2, uint16_t((c1 - '1' + 120) << 8));
        if (c1 == '0') return make_key(2, uint16_t(129 << 8));
        if (c1 == '-') return make_key(2, uint16_t(130 << 8));
        if (c1 == '=') return make_key(2, uint16_t(131 << 8));
        return make_key(1, key::esc);  // Esc, then whatever follows on its own
    }
    if (c0 < 0x80) return make_key(1, key::of_char(c0));
    // Meta-letter. A terminal without the Esc prefix sends the letter with bit 7 set: a raw
    // byte in an 8-bit locale, and in a UTF-8 one (xterm's default) that byte's Latin-1
    // character as UTF-8. So a byte that does not start valid UTF-8, and the UTF-8 of
    // U+00C1-U+00DA and U+00E1-U+00FA, are Alt-letters. The menus' Alt-letters matter more
    // than typing accented letters, which no input of the simulator needs (file names,
    // numbers, instructions); every other UTF-8 character is text, as its PC character.
    auto meta = [](char32_t v) { return v >= 0xC1 && v <= 0xFA && std::isalpha(int(v & 0x7F)); };
    auto not_utf8 = [&](size_t used) {
        return meta(c0) ? make_key(1, key::alt(char(c0 & 0x7F))) : make_ignored(used);
    };
    const size_t n = utf8_length(c0);
    if (n == 0 || (s.size() < n && timed_out)) return not_utf8(1);
    char32_t u = c0 & (0xFF >> (n + 1));
    for (size_t i = 1; i < n; ++i) {
        if (i >= s.size()) return Decoded{};  // the rest may still come
        unsigned char c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) return not_utf8(i);  // a Meta byte followed by the next key
        u = (u << 6) | (c & 0x3F);
    }
    if (meta(u)) return make_key(n, key::alt(char(u & 0x7F)));
    const int pc = unicode_to_cp437(u);
    if (pc < 0) return make_ignored(n);
    return make_key(n, key::of_char(uint8_t(pc)));
}

}  // namespace korvu::platform
