// Finding where graphics can be shown: a window when there is a display, else sixel graphics
// in the terminal when it shows them.
#pragma once

#include <memory>
#include <string>

#include "graphics/graphics.h"

namespace korvu::graphics {

struct PresenterChoice {
    bool window = true;          // an SDL2 window, when a display is there
    bool sixel = true;           // sixel graphics, when the terminal says it shows them
    std::string title = "KORVU";  // of the window
    int in_fd = 0;               // the terminal for sixel graphics
    int out_fd = 1;
    int probe_timeout_ms = 500;  // how long to wait for the terminal's reply
};

// The first presenter of `choice` that works, or nullptr with `result` gr_not_detected
// (`result` is gr_ok otherwise).
std::unique_ptr<Presenter> open_presenter(const PresenterChoice& choice, int& result);

}  // namespace korvu::graphics
