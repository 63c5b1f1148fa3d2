// The parallel I/O of the chip-exact mode: PIOC, the STRA and STRB strobes, PORTCL and the
// handshake modes of port C (MC68HC11 reference manual, parallel I/O).
//
//   - Simple strobe (HNDS clear): an active edge on STRA (rising with EGA set, falling with it
//     clear) latches port C's pins into PORTCL and sets STAF; a write to PORTB pulses STRB for
//     two E-cycles.
//   - Full input handshake (HNDS set, OIN clear): as above, and STRB says "ready": active while
//     STAF is clear (interlocked, PLS clear), or a two-cycle pulse once STAF is cleared (pulsed).
//   - Full output handshake (HNDS and OIN set): a write to PORTCL drives port C (the same latch
//     as PORTC) and makes STRB say "data ready" until STRA's active edge acknowledges it
//     (interlocked) or for two cycles (pulsed); the acknowledging edge sets STAF. Its
//     three-state variant: while STRA is at its active level (high with EGA clear, low with EGA
//     set: the level before the acknowledging edge) every port C pin is driven from the latch;
//     otherwise a pin follows DDRC, so a pin DDRC makes an input is high-impedance.
// STAF is cleared by a read of PIOC with STAF set, then a read of PORTCL (a write in the output
// handshake). STAF with STAI requests the IRQ interrupt. STRB's active level is high with INVB
// set. CWOM makes port C's outputs wired-or: a pin the world pulls low reads low.
//
// STRB is worked out from the cycle count when it is looked at, so a pulse costs a run nothing.
#include "cpu/machine.h"

namespace korvu {

namespace {

constexpr uint8_t STAF = 0x80, STAI = 0x40, HNDS = 0x10, OIN = 0x08, PLS = 0x04, EGA = 0x02, INVB = 0x01;
constexpr int64_t pulse_cycles = 2;

}  // namespace

bool Machine::parallel_irq() const {
    if (!mem_) return false;
    const uint8_t pioc = mem_[uint16_t(reg_base + reg::PIOC)];
    return (pioc & (STAF | STAI)) == (STAF | STAI);
}

bool Machine::strobe_drives_port_c() const {
    if (!mem_ || !exact()) return false;
    const uint8_t pioc = mem_[uint16_t(reg_base + reg::PIOC)];
    return (pioc & (HNDS | OIN)) == (HNDS | OIN) && pio.stra != bool(pioc & EGA);
}

void Machine::set_stra_pin(bool high) {
    const bool edge = pio.stra != high && high == bool(mem_ && (mem_[uint16_t(reg_base + reg::PIOC)] & EGA));
    const bool drove = strobe_drives_port_c();
    pio.stra = high;
    if (strobe_drives_port_c() != drove) pins_moved(cycles);  // port C's pins turned round
    if (!edge || !exact() || !mem_) return;
    uint8_t& pioc = mem_[uint16_t(reg_base + reg::PIOC)];
    if ((pioc & (HNDS | OIN)) == (HNDS | OIN)) {
        pio.data_pending = false;  // the acknowledge
    } else {
        mem_[uint16_t(reg_base + reg::PORTCL)] = port_levels(Port::C);
    }
    pioc |= STAF;
    pio.staf_seen = false;
    want_attention();
}

bool Machine::strb_pin() const {
    if (!mem_ || !exact()) return true;
    const uint8_t pioc = mem_[uint16_t(reg_base + reg::PIOC)];
    bool active = cycles < pio.strb_until;
    if ((pioc & (HNDS | PLS)) == HNDS) active = (pioc & OIN) ? pio.data_pending : !(pioc & STAF);  // interlocked
    return active == bool(pioc & INVB);
}

// A program's read of PIOC or PORTCL (exact mode).
void Machine::pio_read(uint16_t offset) {
    uint8_t& pioc = mem_[uint16_t(reg_base + reg::PIOC)];
    if (offset == reg::PIOC) {
        pio.staf_seen = (pioc & STAF) != 0;
        return;
    }
    if (!pio.staf_seen || (pioc & (HNDS | OIN)) == (HNDS | OIN)) return;
    pioc &= uint8_t(~STAF);
    pio.staf_seen = false;
    // Input handshake, pulsed: "ready" for two cycles after the instruction.
    if (pioc & HNDS) pio.strb_until = cycles + (decoded_[pc].exec ? decoded_[pc].cycles : 0) + pulse_cycles;
    timer_changed();
}

// A program's write to PIOC, PORTB or PORTCL (exact mode), before `value` is stored there.
void Machine::pio_write(uint16_t offset, uint8_t& value) {
    uint8_t& pioc = mem_[uint16_t(reg_base + reg::PIOC)];
    const int64_t pulse_end = cycles + (decoded_[pc].exec ? decoded_[pc].cycles : 0) + pulse_cycles;
    switch (offset) {
        case reg::PIOC:
            value = uint8_t((value & ~STAF) | (pioc & STAF));  // STAF is the chip's
            return;
        case reg::PORTB:
            if (!(pioc & HNDS)) pio.strb_until = pulse_end;  // simple strobe: a pulse per write
            return;
        default: break;  // PORTCL
    }
    if ((pioc & (HNDS | OIN)) != (HNDS | OIN)) return;
    store(uint16_t(reg_base + reg::PORTC), value);  // drives port C's outputs
    if (pio.staf_seen) {
        pioc &= uint8_t(~STAF);
        pio.staf_seen = false;
    }
    pio.data_pending = true;
    pio.strb_until = pulse_end;
}

}  // namespace korvu
