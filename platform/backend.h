// What a terminal (or the headless stand-in for one) must provide to the platform: showing
// the screen, delivering input events, the bell and the clock.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/screen.h"

namespace korvu::platform {

struct InputEvent {
    enum Kind : uint8_t { key, mouse };
    Kind kind = key;
    uint16_t code = 0;  // for key
    MouseReport report;  // for mouse
};

class Backend {
public:
    virtual ~Backend() = default;
    // Shows the screen as it is now; sends only what changed since the last call.
    virtual void present(const Screen& screen) = 0;
    // Waits up to `timeout_ms` (negative: until something arrives) and appends what came.
    virtual void pump(std::vector<InputEvent>& out, int timeout_ms) = 0;
    virtual void bell() = 0;
    virtual Clock& clock() = 0;
    // Whether the terminal reports the mouse.
    virtual bool has_mouse() const = 0;
    // Hands the terminal to a child process and takes it back (editor, assembler, shell).
    virtual void suspend() {}
    virtual void resume() {}
    // While the terminal is handed over: writes `prompt` below what the child left on it and
    // waits for a key, so that its output can be read before the screen is taken back.
    virtual void await_key(std::string_view prompt) { (void)prompt; }
};

}  // namespace korvu::platform
