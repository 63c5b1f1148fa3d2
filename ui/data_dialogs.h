// The dialogs that show and change the simulated machine without running it: the memory dump,
// the register editor, the memory editor, the External Events menu with the timer registers
// and the pulse accumulator count, and the pins dialog.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace korvu {
class Machine;
}

namespace korvu::ui {

class SimScreen;

// Paged hexadecimal dump; from `start` without asking, when given.
void show_mem(SimScreen& scr, Machine& m, std::optional<uint16_t> start = std::nullopt);
void reg_mod(SimScreen& scr, Machine& m);       // register editor
void modify_data(SimScreen& scr, Machine& m);   // memory editor, byte by byte
// What External Events entries 3, 4 and 5 run: the live A/D plot, a live user I/O screen, the
// pins dialog.
struct ExternalViews {
    std::function<void()> analog_plot, io_screen, pins, spi;
};
// `graphics`: the graphics adapter's two entries are listed (their keys work without it too).
void xternal_events_menu(SimScreen& scr, Machine& m, bool graphics, const ExternalViews& views);
void timer_data(SimScreen& scr, Machine& m);    // the timer registers
void show_pacc(SimScreen& scr, Machine& m);     // the pulse accumulator count, as a message
// The "Analog and pins" dialog: every analog input, reference and port as it stands, each
// input's value typed, and a stimulus file loaded through `load_stimulus` (empty: loaded, else
// why not).
void pins_dialog(SimScreen& scr, Machine& m, const std::function<std::string(const std::string&)>& load_stimulus);

}  // namespace korvu::ui
