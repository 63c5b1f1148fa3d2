/*
 * Draws a box border by writing character cells straight into the console's screen: the horizontal
 * edges first, then the vertical ones, then the corners.
 */
#include "ui/frame.h"

namespace korvu::ui {

namespace {
// Code page 437: double horizontal, single vertical.
constexpr uint8_t kTopLeft = 213, kTopRight = 184, kBottomLeft = 212, kBottomRight = 190;
constexpr uint8_t kHorizontal = 205, kVertical = 179;
}  // namespace

void frame(Console& con, int tx, int ty, int bx, int by) {
    if (bx < tx || by < ty) return;
    platform::Screen& s = con.screen();
    const uint8_t a = con.text_attribute();
    // Callers count from 1 and the screen from 0, so row 1, column 1 goes to cell (0, 0).
    auto put = [&](int row, int col, uint8_t ch) { s.put(row - 1, col - 1, ch, a); };
    for (int col = ty + 1; col < by; ++col) {
        put(tx, col, kHorizontal);
        put(bx, col, kHorizontal);
    }
    for (int row = tx + 1; row < bx; ++row) {
        put(row, ty, kVertical);
        put(row, by, kVertical);
    }
    put(tx, ty, kTopLeft);
    put(tx, by, kTopRight);
    put(bx, ty, kBottomLeft);
    put(bx, by, kBottomRight);
}

}  // namespace korvu::ui
