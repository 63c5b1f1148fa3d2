// The subroutine calls and interrupts the machine is inside, for a debugger's call stack.
//
// The machine records into a chain only when one is attached (Machine::calls): JSR, BSR, SWI and
// every interrupt entry push a frame, RTS and RTI drop the frames their stack pointer has left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace korvu {

struct CallFrame {
    uint16_t return_to = 0;  // the address pushed: where the call or interrupt goes back to
    uint16_t target = 0;     // the routine called, or the vector address of an interrupt
    uint16_t sp = 0;         // the stack pointer once the return address (or frame) was pushed
    bool interrupt = false;  // an interrupt or SWI frame (RTI returns from it)
};

struct CallChain {
    static constexpr std::size_t most = 1024;  // a runaway recursion keeps its newest frames
    std::vector<CallFrame> frames;             // outermost first

    void enter(uint16_t return_to, uint16_t target, uint16_t sp, bool interrupt) {
        if (frames.size() == most) frames.erase(frames.begin());
        frames.push_back({return_to, target, sp, interrupt});
    }
    // The stack pointer rose to `sp`: every frame pushed below it has returned.
    void leave(uint16_t sp) {
        while (!frames.empty() && frames.back().sp < sp) frames.pop_back();
    }
    void clear() { frames.clear(); }
};

}  // namespace korvu
