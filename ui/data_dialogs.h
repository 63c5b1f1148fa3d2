// The dialogs that show and change the simulated machine without running it: the memory dump,
// the register editor, the memory editor, the External Events menu with the timer registers
// and the pulse accumulator count, and the notices of features still to come.
#pragma once

#include <cstdint>
#include <optional>

namespace korvu {
class Machine;
}

namespace korvu::ui {

class SimScreen;

// Paged hexadecimal dump; from `start` without asking, when given.
void show_mem(SimScreen& scr, Machine& m, std::optional<uint16_t> start = std::nullopt);
void reg_mod(SimScreen& scr, Machine& m);       // register editor
void modify_data(SimScreen& scr, Machine& m);   // memory editor, byte by byte
// `graphics`: the graphics adapter's two entries are listed.
void xternal_events_menu(SimScreen& scr, Machine& m, bool graphics);
void timer_data(SimScreen& scr, Machine& m);    // the timer registers
void show_pacc(SimScreen& scr, Machine& m);     // the pulse accumulator count, as a message
void ad_menu(SimScreen& scr);                   // analog display: a later version
void io_menu(SimScreen& scr);                   // user I/O devices: a later version

}  // namespace korvu::ui
