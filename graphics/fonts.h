// The two fonts, made at build time from Debian's font data (graphics/tools/fontgen.cpp): an
// 8 x 8 bitmap of every code page 437 character and the Hershey roman triplex strokes.
#pragma once

#include <cstdint>

namespace korvu::graphics::fonts {

// Row r of character c is bitmap_8x8[c][r], bit 7 the leftmost pixel.
extern const uint8_t bitmap_8x8[256][8];

// A stroked character: its advance from `left` to `right` and `count` points from
// `first` in stroke_points, in font units (y downwards, baseline at +9, top of the cell at
// -16, bottom at +16). A point of pen_up starts a new stroke.
struct StrokeGlyph {
    int8_t left;
    int8_t right;
    uint16_t first;
    uint16_t count;
};
inline constexpr int8_t pen_up = -128;
inline constexpr int stroke_first_char = 32;
inline constexpr int stroke_chars = 95;  // 32-126
inline constexpr int stroke_top = -16;
inline constexpr int stroke_bottom = 16;

extern const StrokeGlyph triplex_glyphs[stroke_chars];
extern const int8_t triplex_points[][2];

}  // namespace korvu::graphics::fonts
