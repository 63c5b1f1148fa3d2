// What a presenter has taken from its user and not yet given out: keys and pointer events in
// the order they came (a pointer event stands in the key queue as kPointerInput).
#pragma once

#include <deque>

#include "graphics/graphics.h"

namespace korvu::graphics {

class InputQueue {
public:
    bool empty() const { return keys_.empty(); }
    void key(int c) { keys_.push_back(c); }
    void pointer(const PointerEvent& e) {
        // Of a run of drags not yet read only the last counts: the knob goes where the mouse is now.
        if (e.kind == PointerEvent::drag && !keys_.empty() && keys_.back() == kPointerInput &&
            pointer_.back().kind == PointerEvent::drag) {
            pointer_.back() = e;
            return;
        }
        pointer_.push_back(e);
        keys_.push_back(kPointerInput);
    }
    // The next key, or kPointerInput (then read_pointer gives the event); -1 when empty.
    int read_key() {
        if (keys_.empty()) return -1;
        const int c = keys_.front();
        keys_.pop_front();
        return c;
    }
    bool read_pointer(PointerEvent& out) {
        if (pointer_.empty()) return false;
        out = pointer_.front();
        pointer_.pop_front();
        return true;
    }

private:
    std::deque<int> keys_;
    std::deque<PointerEvent> pointer_;
};

}  // namespace korvu::graphics
