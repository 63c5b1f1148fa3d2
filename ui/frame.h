// The dialog box drawn straight on the screen (no window of the window manager): double
// horizontal and single vertical lines, in the console's text attribute.
#pragma once

#include "ui/console.h"

namespace korvu::ui {

// Draws the box with top row `tx`, left column `ty`, bottom row `bx` and right column `by`
// (1-based screen positions). Only the border is drawn; cells off the screen are left out.
void frame(Console& con, int tx, int ty, int bx, int by);

}  // namespace korvu::ui
