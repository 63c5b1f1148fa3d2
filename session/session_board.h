// The board a session runs on: what --board and --device gave, kept for the session file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "memory/pins.h"

namespace korvu {

struct SessionBoard {
    std::string name;                  // the board as a session file names it (empty: none)
    std::vector<std::string> images;   // its program images, loaded under the program
    std::optional<float> clock;        // its E-clock, in place of the configured one
    std::vector<PinChange> pins;       // its jumpers and resistors, at each start
    std::vector<std::string> devices;  // every device wired: the board's, then the command line's
};

}  // namespace korvu
