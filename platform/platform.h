// The PC services the user interface stands on: the screen, the BIOS keyboard (read, peek and
// the hot keys the PC caught at interrupt time), the mouse driver's virtual pointer, the clock
// and the bell, over a terminal or the headless backend.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

#include "platform/backend.h"
#include "platform/screen.h"

namespace korvu::platform {

// Hot keys taken out of the input since they were last collected.
struct HotKeys {
    bool help = false;  // F1
    int pa_down = 0;    // Ctrl-F1 presses: pulse accumulator counts down
    int pa_up = 0;      // Alt-F1 presses: counts up
    bool any() const { return help || pa_down || pa_up; }
};

class Platform {
public:
    explicit Platform(Backend& backend);

    Screen& screen() { return screen_; }
    Backend& backend() { return backend_; }
    int64_t now_ms() { return backend_.clock().now_ms(); }

    // --- presentation --------------------------------------------------------------------
    // Shows the screen now (unless blanked).
    void refresh();
    // Shows it when a frame is due (about 60 a second): for loops that run the program.
    void refresh_if_due();
    // Shows the screen, then waits.
    void delay(int64_t ms);

    // --- keyboard ------------------------------------------------------------------------
    uint16_t read_key();  // shows the screen, then waits for a key and removes it
    uint16_t peek_key();  // the waiting key without removing it, 0 when none
    // Takes in what the terminal has sent (without waiting) and shows the screen if a frame
    // is due: the poll that the command loop and the run loop make between steps.
    void poll();
    // Waits up to `ms` for input of any kind (key or mouse); true when some came. A key
    // already waiting ends it at once.
    bool wait_input(int ms);
    HotKeys take_hot_keys();
    bool hot_keys_enabled = true;
    // Opens the help panel: called from every look at the input (waiting for a key, the polls
    // between steps) once F1 has come, so help opens wherever the program waits or runs.
    // While it is open, F1 is an ordinary key and the panel reads its keys as usual.
    std::function<void()> help_request;
    // Applies the pulse-accumulator hot keys (Ctrl-F1 presses count down, Alt-F1 presses up)
    // at the same looks at the input, so they act wherever the program waits or runs.
    std::function<void(int down, int up)> pulse_request;
    // Puts a key at the end of the keyboard buffer (the BIOS allowed programs this).
    void push_key(uint16_t code) { keys_.push_back(code); }

    // --- mouse (driver units: 640 x 200, 8 per cell) -------------------------------------
    bool mouse_available() const { return backend_.has_mouse(); }
    void show_pointer(bool shown);
    void set_pointer(int x, int y);
    void set_horizontal_limits(int min, int max);
    void set_vertical_limits(int min, int max);
    // Position and the buttons that went down (bit 0 left, bit 1 right, bit 2 middle). Each
    // press is reported by one read only, at the place where it came, so a click that came
    // and went between polls is not lost and a click that one dialog acted on does not act
    // again in the dialog it opened, however late the button comes back up.
    unsigned read_pointer(int& x, int& y);

    // --- sound ---------------------------------------------------------------------------
    void bell() { backend_.bell(); }

private:
    void take(const std::vector<InputEvent>& events);
    void pump(int timeout_ms);
    void place_pointer(int x, int y);
    void serve_help();
    void serve_hot_keys();  // the pulse keys, then help

    Backend& backend_;
    Screen screen_;
    std::deque<uint16_t> keys_;
    HotKeys hot_;
    bool in_help_ = false;
    std::size_t help_split_ = 0;  // keys that were waiting when F1 came
    int64_t last_frame_ms_ = -1000;
    int px_ = 0, py_ = 0;
    int xmin_ = 0, xmax_ = 639, ymin_ = 0, ymax_ = 199;
    struct Press {
        unsigned buttons;
        int x, y;
    };
    std::deque<Press> presses_;  // not yet read, oldest first
    unsigned held_ = 0;
};

}  // namespace korvu::platform
