// The interpretive assembler command: lines typed one at a time, each assembled at once into
// simulated memory at the moving origin, and the lines that assembled kept in "interp.asm".
#pragma once

namespace korvu {
class Machine;
namespace ui {
class SimScreen;
}

// Runs the assembler on `m` in its input and message windows on `scr`, until x (the lines
// are then written to "interp.asm") or Esc (the file is left as it was).
void assemble(Machine& m, ui::SimScreen& scr);

}  // namespace korvu
