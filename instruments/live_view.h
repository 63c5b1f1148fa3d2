// A picture kept up to date while the program runs: drawn and shown, a slice of the program
// run, the keys typed at it taken, over and over until [RETURN] or [ESC].
#pragma once

#include <cstdint>
#include <functional>

#include "cpu/machine.h"
#include "graphics/graphics.h"
#include "platform/pacer.h"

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
    // A paced run: the milliseconds until its next slice is due, which the view spends waiting
    // for a key. Empty, or 0: the next slice runs at once.
    std::function<int64_t()> wait_ms;
    // P: the next speed of the run (empty: P is an ordinary key).
    std::function<void()> next_speed;
    // The time in milliseconds, and how long at least lies between two pictures shown while
    // the program runs (a terminal takes a while to draw one).
    std::function<int64_t()> now_ms;
    int64_t frame_ms = 0;
};

// Shows `view` on the presenter of `g` until [RETURN] or [ESC] (or the window closing). The
// program runs from the start; R stops it and runs it again, P sets its next speed. The picture is drawn again after
// every key and, while the program runs, every frame_ms, however fast or slow it runs.
void run_live_view(graphics::Graphics& g, const LiveView& view);

// The program's part of `view`: `m` run `steps` steps a slice up to a breakpoint (`stops`,
// nonzero where a run stops), a paced slice ending at the pacer's cycle as well, and the waits
// between slices the pacer's. `pacer` is started here and must outlive the view.
void run_paced(LiveView& view, Machine& m, platform::Pacer& pacer, const uint8_t* stops, uint64_t steps);

}  // namespace korvu::instruments
