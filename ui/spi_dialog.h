// The SPI dialog: the serial peripheral interface as it stands (its registers bit by bit, the
// transfer under way, its pins), the parts wired to the chip, and the last frames exchanged.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "ui/sim_screen.h"

namespace korvu::ui {

// The dialog's lines, as wide as its window; `recent` are the last frames, oldest first (the
// last `shown` of them are listed).
std::vector<std::string> spi_state_lines(Machine& m, const std::deque<SpiFrame>& recent, std::size_t shown);

// Shows the dialog until a key.
void spi_dialog(SimScreen& scr, Machine& m, const std::deque<SpiFrame>& recent);

}  // namespace korvu::ui
