// The 5 x 7 dot characters of a character LCD's ROM, as a glass shows them.
#pragma once

#include <array>
#include <cstdint>

namespace korvu::graphics {

// The dots of code page 437 character `c`: five columns, left to right, bit 0 the top row;
// false when the ROM has no such character (the glass then draws it from the 8 x 8 font).
bool lcd_glyph(uint8_t c, std::array<uint8_t, 5>& columns);

}  // namespace korvu::graphics
