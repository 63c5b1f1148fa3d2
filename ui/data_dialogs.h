// The dialogs that show and change the simulated machine without running it: the memory dump,
// the register editor, the memory editor, the External Events menu with the timer registers
// and the pulse accumulator count, and the notices of features still to come.
#pragma once

namespace korvu {
class Machine;
}

namespace korvu::ui {

class SimScreen;

void show_mem(SimScreen& scr, Machine& m);      // paged hexadecimal dump
void reg_mod(SimScreen& scr, Machine& m);       // register editor
void modify_data(SimScreen& scr, Machine& m);   // memory editor, byte by byte
// `graphics`: the graphics adapter's two entries are listed.
void xternal_events_menu(SimScreen& scr, Machine& m, bool graphics);
void timer_data(SimScreen& scr, Machine& m);    // the timer registers
void show_pacc(SimScreen& scr, Machine& m);     // the pulse accumulator count, as a message
void ad_menu(SimScreen& scr);                   // analog display: a later version
void io_menu(SimScreen& scr);                   // user I/O devices: a later version

}  // namespace korvu::ui
