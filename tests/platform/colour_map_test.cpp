#include "platform/colour_map.h"

#include <gtest/gtest.h>

#include <set>

using namespace korvu::platform;

namespace {

struct ColourCase {
    uint8_t attr;
    int colours;
    TermAttr want;
};

// Terminal numbers: 0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 magenta, 6 cyan, 7 white.
const ColourCase kCases[] = {
    {0x07, 16, {7, 0, false, false, false}},   // grey on black
    {0x1E, 16, {11, 4, false, false, false}},  // yellow (bright brown) on blue
    {0x1E, 8, {3, 4, true, false, false}},     // ... bright as bold on 8 colours
    {0x4F, 16, {15, 1, false, false, false}},  // bright white on red (the error panel)
    {0x4F, 8, {7, 1, true, false, false}},
    {0x63, 16, {6, 3, false, false, false}},   // cyan on brown
    {0x35, 16, {5, 6, false, false, false}},   // magenta on cyan
    {0x2A, 16, {10, 2, false, false, false}},  // bright green on green
    {0x8C, 16, {9, 0, false, true, false}},    // bit 7: blinking bright red
    {0x8C, 8, {1, 0, true, true, false}},
    {0xF1, 16, {4, 7, false, true, false}},    // blink with background 7, not a bright one
    {0x70, 0, {-1, -1, false, false, true}},   // no colours: a background shows as reverse
    {0x0F, 0, {-1, -1, true, false, false}},   // ... and bright as bold
    {0x87, 0, {-1, -1, false, true, false}},
    {0x00, 0, {-1, -1, false, false, false}},
};

TEST(ColourMap, PcAttributesOnTerminalsOf16And8AndNoColours) {
    for (const ColourCase& c : kCases) {
        const TermAttr t = map_attribute(c.attr, c.colours);
        EXPECT_EQ(t.fg, c.want.fg) << std::hex << int(c.attr) << " on " << std::dec << c.colours;
        EXPECT_EQ(t.bg, c.want.bg) << std::hex << int(c.attr) << " on " << std::dec << c.colours;
        EXPECT_EQ(t.bold, c.want.bold) << std::hex << int(c.attr) << " on " << std::dec << c.colours;
        EXPECT_EQ(t.blink, c.want.blink) << std::hex << int(c.attr) << " on " << std::dec << c.colours;
        EXPECT_EQ(t.reverse, c.want.reverse) << std::hex << int(c.attr) << " on " << std::dec << c.colours;
    }
}

TEST(ColourMap, EveryPcColourKeepsAColourOfItsOwn) {
    std::set<int> fg16, fg8, bg;
    for (int pc = 0; pc < 16; ++pc) {
        fg16.insert(map_attribute(uint8_t(pc), 16).fg);
        const TermAttr t8 = map_attribute(uint8_t(pc), 8);
        fg8.insert(t8.fg * 2 + t8.bold);
        EXPECT_LT(t8.fg, 8) << pc;
    }
    for (int pc = 0; pc < 8; ++pc) bg.insert(map_attribute(uint8_t(pc << 4), 16).bg);
    EXPECT_EQ(fg16.size(), 16u);
    EXPECT_EQ(fg8.size(), 16u);
    EXPECT_EQ(bg.size(), 8u);
}

}  // namespace
