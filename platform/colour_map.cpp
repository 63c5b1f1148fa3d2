#include "platform/colour_map.h"

#include <array>
#include <cstddef>

namespace korvu::platform {

namespace {
// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to the terminal's
// (black, red, green, yellow, blue, magenta, cyan, white).
constexpr std::array<int8_t, 8> kPcToTerminal = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

TermAttr map_attribute(uint8_t attr, int colours) {
    const int fg = attr & 0x0F, bg = (attr >> 4) & 7;
    const bool bright = (fg & 8) != 0;
    TermAttr t;
    t.blink = (attr & 0x80) != 0;
    if (colours >= 16) {
        t.fg = int8_t(kPcToTerminal[std::size_t(fg & 7)] + (bright ? 8 : 0));
        t.bg = kPcToTerminal[std::size_t(bg)];
    } else if (colours >= 8) {
        t.fg = kPcToTerminal[std::size_t(fg & 7)];
        t.bg = kPcToTerminal[std::size_t(bg)];
        t.bold = bright;
    } else {
        t.bold = bright;
        t.reverse = bg != 0;
    }
    return t;
}

}  // namespace korvu::platform
