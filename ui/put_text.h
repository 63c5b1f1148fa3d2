// Text written straight onto the screen at a place, in an attribute.
#pragma once

#include <string_view>

#include "ui/console.h"

namespace korvu::ui {

// `text` from screen (row, col), 1-based, in `attr`; the drawing attribute is left at `attr`.
inline void put_text(Console& con, int row, int col, std::string_view text, uint8_t attr) {
    con.attr = attr;
    con.locate(row, col);
    con.qprintf(text);
}

}  // namespace korvu::ui
