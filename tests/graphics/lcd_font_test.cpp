// The LCD's 5 x 7 dot characters checked against themselves: every printable one has dots
// within seven rows and a shape of its own (a row copied twice over would show), the blank none.
#include "graphics/lcd_font.h"

#include <gtest/gtest.h>

#include <map>

namespace korvu::graphics {
namespace {

TEST(LcdFont, EveryCharacterHasAShapeOfItsOwn) {
    std::map<std::array<uint8_t, 5>, int> shapes;
    std::array<uint8_t, 5> columns{};
    ASSERT_TRUE(lcd_glyph(' ', columns));
    EXPECT_EQ(columns, (std::array<uint8_t, 5>{}));
    for (int c : {0x21, 0x30, 0x41, 0x61, 0x7D, 26, 27, 157, 248, 219}) {
        SCOPED_TRACE(c);
        ASSERT_TRUE(lcd_glyph(uint8_t(c), columns));
    }
    for (int c = 0; c < 256; ++c) {
        if (!lcd_glyph(uint8_t(c), columns) || c == ' ') continue;
        SCOPED_TRACE(c);
        int dots = 0;
        for (uint8_t column : columns) {
            EXPECT_EQ(column & 0x80, 0) << "below the seventh row";
            dots += __builtin_popcount(column);
        }
        EXPECT_GT(dots, 0);
        const auto [at, fresh] = shapes.emplace(columns, c);
        EXPECT_TRUE(fresh) << "the same dots as " << at->second;
    }
    EXPECT_FALSE(lcd_glyph(0x7E, columns)) << "the ROM's $7E is an arrow: asked as code page 437 26";
    EXPECT_FALSE(lcd_glyph(0xB1, columns));
}

}  // namespace
}  // namespace korvu::graphics
