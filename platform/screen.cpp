/*
 * Keeps the grid of cells and changes it by drawing, scrolling and restoring saved rectangles.
 * These changes all end in put, which drops positions off the screen and marks a row dirty only
 * when a cell really differs. The pointer is applied when a cell is looked up for display, so the
 * stored cells never contain it.
 */
#include "platform/screen.h"

#include <algorithm>
#include <new>

namespace korvu::platform {

Screen::Screen() { clear(7); }

void Screen::put(int row, int col, uint8_t ch, uint8_t attr) {
    if (row < 0 || row >= kRows || col < 0 || col >= kCols) return;
    Cell& c = cells_[row * kCols + col];
    if (c.ch == ch && c.attr == attr) return;
    c = Cell{ch, attr};
    dirty[row] = true;
}

void Screen::fill(const Rect& r, Cell c) {
    for (int row = std::max(r.top, 0); row <= std::min(r.bottom, kRows - 1); ++row)
        for (int col = std::max(r.left, 0); col <= std::min(r.right, kCols - 1); ++col)
            put(row, col, c.ch, c.attr);
}

void Screen::clear(uint8_t attr) { fill(Rect{0, 0, kRows - 1, kCols - 1}, Cell{' ', attr}); }

// The rectangle is clipped first, so the height compared with `lines` is that of the part on the
// screen. A count of 0 blanks it, just as a count of the full height does.
void Screen::scroll(const Rect& given, int lines, uint8_t attr) {
    Rect r{std::max(given.top, 0), std::max(given.left, 0), std::min(given.bottom, kRows - 1),
           std::min(given.right, kCols - 1)};
    if (r.top > r.bottom || r.left > r.right) return;
    const int h = r.rows();
    if (lines == 0 || lines >= h || -lines >= h) {
        fill(r, Cell{' ', attr});
        return;
    }
    if (lines > 0) {
        // Goes from the top down so that each source row is read before it is overwritten: for
        // rows 2 to 5 and one line, 3 goes to 2, 4 to 3, 5 to 4, then row 5 is blanked.
        for (int row = r.top; row <= r.bottom - lines; ++row)
            for (int col = r.left; col <= r.right; ++col) {
                const Cell& src = at(row + lines, col);
                put(row, col, src.ch, src.attr);
            }
        fill(Rect{r.bottom - lines + 1, r.left, r.bottom, r.right}, Cell{' ', attr});
    } else {
        const int n = -lines;
        // Moving down needs the opposite order, from the bottom up, or the first row copied would
        // be repeated through the rectangle.
        for (int row = r.bottom; row >= r.top + n; --row)
            for (int col = r.left; col <= r.right; ++col) {
                const Cell& src = at(row - n, col);
                put(row, col, src.ch, src.attr);
            }
        fill(Rect{r.top, r.left, r.top + n - 1, r.right}, Cell{' ', attr});
    }
}

std::optional<std::vector<Cell>> Screen::save(const Rect& r) {
    if (!r.on_screen()) return std::nullopt;
    const size_t n = size_t(r.rows()) * size_t(r.cols());
    // A rectangle refused above does not use up one of the counted saves.
    if (saves_left_) {
        if (*saves_left_ <= 0) return std::nullopt;
        --*saves_left_;
    }
    std::vector<Cell> out;
    try {
        out.reserve(n);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    for (int row = r.top; row <= r.bottom; ++row)
        for (int col = r.left; col <= r.right; ++col) out.push_back(at(row, col));
    return out;
}

bool Screen::restore(const Rect& r, const std::vector<Cell>& cells) {
    // The size must match exactly, as the loop below indexes `cells` without further checks.
    if (!r.on_screen() || cells.size() != size_t(r.rows()) * size_t(r.cols())) return false;
    size_t i = 0;
    for (int row = r.top; row <= r.bottom; ++row)
        for (int col = r.left; col <= r.right; ++col, ++i) put(row, col, cells[i].ch, cells[i].attr);
    return true;
}

Cell Screen::visible(int row, int col) const {
    // The position is not checked here, so it must lie on the screen. Under the pointer, attribute
    // 0x07 becomes 0x70, and 0x9F is masked to 0x17 and then inverted to 0x60.
    Cell c = at(row, col);
    // The driver's default masks: keep the character and the colours' low bits (no blink,
    // no bright), then invert foreground and background.
    if (pointer.shown && pointer.row == row && pointer.col == col) c.attr = uint8_t((c.attr & 0x77) ^ 0x77);
    return c;
}

}  // namespace korvu::platform
