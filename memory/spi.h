// State of the serial peripheral interface (chip-exact mode) outside its three registers SPCR,
// SPSR and SPDR (whose stored byte is the read buffer, the last byte received): the transfer
// under way and the flags the last SPSR read saw (the first half of each clearing sequence).
#pragma once

#include <cstdint>

namespace korvu {

namespace spi {
// SPCR
constexpr uint8_t SPIE = 0x80, SPE = 0x40, DWOM = 0x20, MSTR = 0x10, CPOL = 0x08, CPHA = 0x04;
// SPSR
constexpr uint8_t SPIF = 0x80, WCOL = 0x40, MODF = 0x10;
// Its pins on port D
constexpr uint8_t MISO = 0x04, MOSI = 0x08, SCK = 0x10, SS = 0x20;
constexpr uint16_t vector = 0xFFD8;
// E-cycles of a bit time for SPR1:SPR0 (E/2, E/4, E/16, E/32)
constexpr int64_t bit_cycles[4] = {2, 4, 16, 32};
}  // namespace spi

struct SpiState {
    bool busy = false;          // a byte is shifting
    bool chip_master = true;    // of the transfer under way
    uint8_t shifter = 0;        // what the chip shifts out next (a slave's, loaded by a SPDR write)
    uint8_t incoming = 0xFF;    // an outside master's byte on its way in
    int64_t start = 0, end = 0; // of the transfer under way: its first bit time, and SPIF
    int64_t bit_cycles = 2;
    bool mosi_level = true;     // MOSI as the last bit left it
    uint8_t seen = 0;           // SPSR flags the last program read of SPSR found set
    bool operator==(const SpiState&) const = default;
};

}  // namespace korvu
