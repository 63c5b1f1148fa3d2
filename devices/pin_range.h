// Pins of a device as a command line or a board names them: one pin ("PB1"), a whole port
// ("PORTC": its eight pins, bit 0 first) or consecutive pins of one port ("PD2-PD5").
#pragma once

#include <string_view>
#include <vector>

#include "memory/pins.h"

namespace korvu::devices {

// A port pin ("PA0".."PE7", either case); false for anything else.
bool parse_port_pin(std::string_view text, PinId& out);
// The pins named, lowest first; false (and `out` empty) for anything else.
bool parse_pin_range(std::string_view text, std::vector<PinId>& out);

}  // namespace korvu::devices
