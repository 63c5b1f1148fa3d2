// The virtual text screen: 80 x 25 cells of a code page 437 character and a PC attribute
// byte, the text cursor, the mouse pointer overlay and display blanking.
//
// Everything the system shows is drawn here; a presenter (terminal or headless) turns the
// cells into what the user sees. Positions are 0-based (row, col); writes outside the screen
// are dropped, so no caller can write past it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace korvu::platform {

constexpr int kRows = 25;
constexpr int kCols = 80;

struct Cell {
    uint8_t ch = ' ';
    uint8_t attr = 7;  // bits 3-0 foreground, 6-4 background, 7 blink
    bool operator==(const Cell&) const = default;
};

// A rectangle of cells, both corners inclusive, 0-based.
struct Rect {
    int top, left, bottom, right;
    int rows() const { return bottom - top + 1; }
    int cols() const { return right - left + 1; }
    bool on_screen() const {
        return top >= 0 && left >= 0 && bottom < kRows && right < kCols && top <= bottom &&
               left <= right;
    }
};

class Screen {
public:
    Screen();

    // --- cells ---------------------------------------------------------------------------
    const Cell& at(int row, int col) const { return cells_[row * kCols + col]; }
    void put(int row, int col, uint8_t ch, uint8_t attr);
    void fill(const Rect& r, Cell c);
    void clear(uint8_t attr);
    // Moves the rows of `r` up (lines > 0) or down (lines < 0); the uncovered rows become
    // blanks in `attr`. |lines| >= the height blanks the whole rectangle.
    void scroll(const Rect& r, int lines, uint8_t attr);

    // Copies a rectangle out (nullopt when it leaves the screen or no memory is left for it)
    // and back in (false when it leaves the screen or the buffer does not fit it).
    std::optional<std::vector<Cell>> save(const Rect& r);
    bool restore(const Rect& r, const std::vector<Cell>& cells);

    // How many more saves may succeed before memory runs out (unlimited by default): the
    // PC had a small heap, and this is how tests reach the out-of-memory paths.
    void set_saves_left(std::optional<int> n) { saves_left_ = n; }

    // --- cursor --------------------------------------------------------------------------
    struct Cursor {
        int row = 0, col = 0;
        uint8_t start = 6, end = 7;  // scan lines; bit 5 of start hides the cursor (BIOS)
        bool visible() const { return (start & 0x20) == 0; }
    };
    Cursor cursor;

    // --- mouse pointer overlay: the cell under a shown pointer keeps its character and ----
    // --- shows its colours inverted, as the PC text-mode mouse driver drew it ------------
    struct Pointer {
        bool shown = false;
        int row = 0, col = 0;
    };
    Pointer pointer;
    // The cell as the user sees it (pointer applied).
    Cell visible(int row, int col) const;

    // --- blanking: while blanked, presenters keep the previous picture -------------------
    bool blanked = false;

    // Rows changed since the presenter last took them (a presenter's hint, never required).
    std::array<bool, kRows> dirty{};
    void mark_all_dirty() { dirty.fill(true); }

private:
    std::array<Cell, kRows * kCols> cells_;
    std::optional<int> saves_left_;
};

}  // namespace korvu::platform
