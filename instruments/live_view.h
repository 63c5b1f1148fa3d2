// A picture kept up to date while the program runs: drawn and shown, a slice of the program
// run, the keys typed at it taken, over and over until [RETURN] or [ESC].
#pragma once

#include <cstdint>
#include <functional>

#include "graphics/graphics.h"

namespace korvu::instruments {

struct LiveView {
    // Draws the whole picture as the machine stands.
    std::function<void(graphics::Graphics&)> draw;
    // A key the view itself does not take ([RETURN], [ESC], R).
    std::function<void(int key)> key;
    // The mouse on the picture; with none set the presenter is not asked for it.
    std::function<void(const graphics::PointerEvent&)> pointer;
    // Runs the program a little; false when it stopped (at a breakpoint, or by a fault).
    std::function<bool()> run_slice;
    // The time in milliseconds, and how long at least lies between two pictures shown while
    // the program runs (a terminal takes a while to draw one).
    std::function<int64_t()> now_ms;
    int64_t frame_ms = 0;
};

// Shows `view` on the presenter of `g` until [RETURN] or [ESC] (or the window closing). The
// program runs from the start; R stops it and runs it again. The picture is drawn again after
// every key and, while the program runs, every frame_ms.
void run_live_view(graphics::Graphics& g, const LiveView& view);

}  // namespace korvu::instruments
