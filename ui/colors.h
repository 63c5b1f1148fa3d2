// The six colour attributes of the configuration that every screen is drawn in.
#pragma once

#include <cstdint>

namespace korvu::ui {

struct Colors {
    uint8_t window_character_colors = 7;  // text inside pop-up windows
    uint8_t frame_colors = 7;             // frame of the code window
    uint8_t char_colors = 7;              // text and frames of the main panels, the menu bar
    uint8_t window_hi_lite = 112;         // highlighted text inside pop-ups
    uint8_t window_frame = 7;             // frames of pop-up windows
    uint8_t hi_lite = 112;                // highlight on the main screen
};

}  // namespace korvu::ui
