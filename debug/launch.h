// Putting a machine into the state a debugged program starts from: memory allocated (and
// filled), the chip chosen by its CONFIG value, the power-on state, the EEPROM erased, the
// program loaded with its listing, and pc at the start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "debug/debugger.h"

namespace korvu::debug {

struct LaunchSettings {
    ProgramFiles files;
    std::string start;          // an address or a label; empty: an ELF program's entry point,
                                // else through the reset vector
    int fill = -1;              // a byte for all memory before loading; -1: the power-on fill
    uint8_t config = 0x0F;      // CONFIG: where the EEPROM is
    float clock = 2.0f;         // E-clock, MHz
    bool erase_eeprom = true;   // the EEPROM reads $FF, as on a fresh chip
    bool exact = false;         // the chip-exact execution mode
    ChipMode chip_mode = ChipMode::single;  // exact mode: the mode pins
    std::vector<ExternalRange> external;    // exact mode: the expanded bus's memory
    std::vector<std::string> images;        // a board's program images, loaded under the program
    bool oc5_xirq = false;                  // exact mode: OC5's pin wired to XIRQ
    std::vector<PinChange> pins;            // a board's jumpers and resistors, from the start
    bool through_vector = true; // without a start, the vector fetch runs: pc at the reset routine
};

// Sets the debugger's machine up and loads the program; false with `error` set when the
// program cannot be read, the start is no address or label, or CONFIG places no EEPROM.
bool launch(Debugger& d, const LaunchSettings& s, std::string& error);

// An address as a user writes it: a label of the program, or 1 to 4 hexadecimal digits after an
// optional "$" or "0x" (with one of those it is always a number).
std::optional<uint16_t> address_of(const Program& program, std::string_view text);

}  // namespace korvu::debug
