// The bootstrap ROM at $BF40-$BFFF, KORVU's own loader written to the reference manual's account
// of the bootstrap mode: it sets the stack, port D's wired-or outputs (SPCR DWOM), the SCI at
// BAUD $A2 (7812 baud at E = 2 MHz) with the transmitter and receiver on, and waits for a first
// character: a break ($00) jumps to the EEPROM at $B600; $FF keeps the rate, anything else
// switches to 1200 baud (BAUD $33). Then it takes 256 bytes into RAM from $0000, echoing each,
// and jumps to $0000. The vectors send every interrupt to a pseudo-vector in RAM, three bytes
// each from $00C4 (SCI) to $00FD (clock monitor), where the loaded program puts a JMP.
//
//   BF40 8E 01 FF     LDS   #$01FF
//   BF43 CE 10 00     LDX   #$1000
//   BF46 1C 28 20     BSET  $28,X $20        SPCR: DWOM
//   BF49 86 A2        LDAA  #$A2
//   BF4B A7 2B        STAA  $2B,X            BAUD
//   BF4D 86 0C        LDAA  #$0C
//   BF4F A7 2D        STAA  $2D,X            SCCR2: TE, RE
//   BF51 1F 2E 20 FC  BRCLR $2E,X $20 BF51   wait for RDRF
//   BF55 A6 2F        LDAA  $2F,X
//   BF57 26 03        BNE   BF5C
//   BF59 7E B6 00     JMP   $B600            a break: the EEPROM's program
//   BF5C 81 FF        CMPA  #$FF
//   BF5E 27 04        BEQ   BF64
//   BF60 C6 33        LDAB  #$33
//   BF62 E7 2B        STAB  $2B,X            1200 baud
//   BF64 18 CE 00 00  LDY   #$0000
//   BF68 1F 2E 20 FC  BRCLR $2E,X $20 BF68
//   BF6C A6 2F        LDAA  $2F,X
//   BF6E 18 A7 00     STAA  0,Y
//   BF71 1F 2E 80 FC  BRCLR $2E,X $80 BF71   wait for TDRE
//   BF75 A7 2F        STAA  $2F,X            the echo
//   BF77 18 08        INY
//   BF79 18 8C 01 00  CPY   #$0100
//   BF7D 26 E9        BNE   BF68
//   BF7F 7E 00 00     JMP   $0000
#include "memory/boot_rom.h"

#include <array>

namespace korvu {

namespace {

constexpr uint16_t rom_first = 0xBF40;
constexpr uint8_t loader[] = {
    0x8E, 0x01, 0xFF, 0xCE, 0x10, 0x00, 0x1C, 0x28, 0x20, 0x86, 0xA2, 0xA7, 0x2B, 0x86, 0x0C, 0xA7, 0x2D,
    0x1F, 0x2E, 0x20, 0xFC, 0xA6, 0x2F, 0x26, 0x03, 0x7E, 0xB6, 0x00, 0x81, 0xFF, 0x27, 0x04, 0xC6, 0x33,
    0xE7, 0x2B, 0x18, 0xCE, 0x00, 0x00, 0x1F, 0x2E, 0x20, 0xFC, 0xA6, 0x2F, 0x18, 0xA7, 0x00, 0x1F, 0x2E,
    0x80, 0xFC, 0xA7, 0x2F, 0x18, 0x08, 0x18, 0x8C, 0x01, 0x00, 0x26, 0xE9, 0x7E, 0x00, 0x00,
};

// The loader, unused bytes as $FF, the vectors from $BFD6: the pseudo-vector of $FFD6 + 2k at
// $00C4 + 3k, the reset's at the loader.
constexpr std::array<uint8_t, 0xC0> make_rom() {
    std::array<uint8_t, 0xC0> rom{};
    for (uint8_t& b : rom) b = 0xFF;
    for (std::size_t i = 0; i < sizeof loader; ++i) rom[i] = loader[i];
    for (unsigned k = 0; k < 20; ++k) {
        const unsigned at = 0xD6 + 2 * k - 0x40, target = 0xC4 + 3 * k;
        rom[at] = 0x00;
        rom[at + 1] = uint8_t(target);
    }
    rom[0xBE] = uint8_t(rom_first >> 8);
    rom[0xBF] = uint8_t(rom_first);
    return rom;
}
constexpr std::array<uint8_t, 0xC0> rom = make_rom();
static_assert(sizeof loader <= 0xD6 - 0x40);

}  // namespace

bool boot_rom_read(uint16_t loc, uint8_t& value) {
    if (loc < rom_first || std::size_t(loc - rom_first) >= rom.size()) return false;
    value = rom[loc - rom_first];
    return true;
}

}  // namespace korvu
