// The input of a dialog that takes keys and mouse clicks: the next key, button press or (when
// asked for) pointer move, whichever comes first.
#pragma once

#include <cstdint>

#include "ui/console.h"

namespace korvu::ui {

struct PointerEvent {
    uint16_t key = 0;      // a key, 0 for a mouse event
    unsigned pressed = 0;  // buttons that went down (bit 0 left, bit 1 right)
    int x = 0, y = 0;      // the pointer, driver units (8 a cell)
    bool moved = false;
    bool left() const { return pressed & 1; }
    bool right() const { return pressed & 2; }
};

class PointerReader {
public:
    explicit PointerReader(Console& c) : con_(c) {}
    // Without a mouse only keys come. A button counts once, when it goes down.
    PointerEvent next(bool report_moves = false);

private:
    Console& con_;
    int x_ = -1, y_ = -1;
};

}  // namespace korvu::ui
