// How a PC attribute byte shows on a terminal: its colours in the terminal's numbering and
// the attributes that stand in for what the terminal lacks.
#pragma once

#include <cstdint>

namespace korvu::platform {

// What a cell needs from the terminal. Colours are the terminal's numbers (0 black, 1 red,
// 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white, +8 bright); -1 when none is set.
struct TermAttr {
    int8_t fg = -1, bg = -1;
    bool bold = false, blink = false, reverse = false;
    bool operator==(const TermAttr&) const = default;
};

// The terminal form of PC attribute `attr` (bits 3-0 foreground, 6-4 background, 7 blink) on
// a terminal of `colours` colours: 16 shows bright colours as they are; 8 shows a bright
// foreground as bold; fewer shows a coloured background as reverse video and a bright
// foreground as bold. Bit 7 is blink everywhere.
TermAttr map_attribute(uint8_t attr, int colours);

}  // namespace korvu::platform
