// The bootstrap ROM of the chip-exact mode's bootstrap mode (memory/boot_rom.cpp).
#pragma once

#include <cstdint>

namespace korvu {

// A byte of the bootstrap ROM, which spans $BF40-$BFFF; false outside it.
bool boot_rom_read(uint16_t loc, uint8_t& value);

}  // namespace korvu
