/*
 * Converts between code page 437 characters, Unicode code points and UTF-8. One 256-entry table,
 * indexed by the PC character, serves both directions: a direct lookup one way, a linear search
 * the other. The UTF-8 functions don't touch the table; they work on code points alone.
 */
#include "platform/cp437.h"

#include <array>
#include <string_view>

namespace korvu::platform {

namespace {

// Rows of 16 characters; character 0 shows as a blank and 255 as a no-break space.
constexpr std::u32string_view kGlyphs =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
    U" !\"#$%&'()*+,-./"
    U"0123456789:;<=>?"
    U"@ABCDEFGHIJKLMNO"
    U"PQRSTUVWXYZ[\\]^_"
    U"`abcdefghijklmno"
    U"pqrstuvwxyz{|}~⌂"
    U"ÇüéâäàåçêëèïîìÄÅ"
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"
    U"áíóúñÑªº¿⌐¬½¼¡«»"
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"
    U"αßΓπΣσµτΦΘΩδ∞φε∩"
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";
static_assert(kGlyphs.size() == 256);

}  // namespace

char32_t cp437_to_unicode(uint8_t ch) { return kGlyphs[ch]; }

int unicode_to_cp437(char32_t u) {
    // 0x7F is left out because the table shows a house there, not the DEL control.
    if (u >= 0x20 && u < 0x7F) return int(u);
    // The search compares glyphs, so U+2022 gives 7, while the control code U+0007 gives -1.
    for (int i = 1; i < 256; ++i)
        if (kGlyphs[size_t(i)] == u) return i;
    return -1;
}

std::size_t utf8_decode(std::string_view s, char32_t& u) {
    if (s.empty()) return 0;
    const auto lead = static_cast<unsigned char>(s[0]);
    const std::size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                        : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    if (n == 0 || s.size() < n) return 0;
    // The mask keeps the lead byte's payload bits. For E2 96 88, n is 3 and the mask 0x0F, so v
    // goes 0x2, 0x96, 0x2588.
    char32_t v = lead & (0xFF >> (n + 1));
    for (std::size_t i = 1; i < n; ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if ((c & 0xC0) != 0x80) return 0;
        v = (v << 6) | (c & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are not UTF-8.
    if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF))
        return 0;
    // Written only on success; after a 0 return the caller's u is unchanged.
    u = v;
    return n;
}

void append_utf8(std::string& out, char32_t u) {
    if (u < 0x80) {
        out += char(u);
    } else if (u < 0x800) {
        out += char(0xC0 | (u >> 6));
        out += char(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += char(0xE0 | (u >> 12));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    } else {
        out += char(0xF0 | (u >> 18));
        out += char(0x80 | ((u >> 12) & 0x3F));
        out += char(0x80 | ((u >> 6) & 0x3F));
        out += char(0x80 | (u & 0x3F));
    }
}

}  // namespace korvu::platform
