// Code page 437 as Unicode: the glyph each PC character shows, control codes included
// (character 4 is the diamond, 15 the sun, 16/17 the triangles, 24-27 the arrows).
#pragma once

#include <cstdint>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvu::platform {

// The Unicode code point of PC character `ch`.
char32_t cp437_to_unicode(uint8_t ch);
// The PC character showing `u`, or -1 when code page 437 has none.
int unicode_to_cp437(char32_t u);
// The UTF-8 sequence at the front of `s`: its length, with its code point in `u`; 0 when `s`
// does not begin with a whole, well-formed one.
std::size_t utf8_decode(std::string_view s, char32_t& u);
// Appends `u` as UTF-8.
void append_utf8(std::string& out, char32_t u);

}  // namespace korvu::platform
