// State of the serial communications interface that lives outside its five registers (BAUD,
// SCCR1, SCCR2, SCSR, SCDR): the transmit data register, the two shift registers and the times
// at which they finish, and the flags the last SCSR read saw (the first half of each clearing
// sequence).
#pragma once

#include <cstdint>

namespace korvu {

namespace sci {
// SCCR1
constexpr uint8_t R8 = 0x80, T8 = 0x40, M = 0x10, WAKE = 0x08;
// SCCR2
constexpr uint8_t TIE = 0x80, TCIE = 0x40, RIE = 0x20, ILIE = 0x10, TE = 0x08, RE = 0x04, RWU = 0x02,
                  SBK = 0x01;
// SCSR
constexpr uint8_t TDRE = 0x80, TC = 0x40, RDRF = 0x20, IDLE = 0x10, OR = 0x08, NF = 0x04, FE = 0x02;
constexpr uint16_t vector = 0xFFD6;
}  // namespace sci

struct SciState {
    // Transmitter: the data register and the frame in the shift register.
    enum Frame : uint8_t { none, data, preamble, brk };
    uint8_t tdr = 0;
    bool tdr_full = false;
    bool preamble_due = false;  // TE was set: one idle frame goes out first
    Frame tx = none;
    uint8_t tx_byte = 0;
    int64_t tx_end = 0;  // cycle at which the frame in the shift register is out
    // Receiver: a frame on its way in, or the next cycle at which the line is looked at.
    bool rx_busy = false;
    uint8_t rx_byte = 0;
    int64_t rx_end = 0;
    int64_t rx_poll = 0;
    int64_t idle_since = -1;     // the line has been idle since this cycle (-1: not idle)
    bool idle_may_set = false;   // a character came in since IDLE was last set
    uint8_t seen = 0;            // SCSR flags the last program read of SCSR found set
    bool requested = false;      // the interrupt condition held at its last evaluation
    bool operator==(const SciState&) const = default;
};

}  // namespace korvu
