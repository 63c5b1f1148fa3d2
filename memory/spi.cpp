// The serial peripheral interface in the chip-exact mode: a master's transfer started by a
// write of SPDR, eight bit times at E/2, E/4, E/16 or E/32 (SPCR's SPR1:SPR0), then SPIF and
// the byte received in SPDR's read buffer; a slave's transfer clocked by an outside master (a
// part); WCOL for a write of SPDR while a byte shifts; MODF when SS is low in master mode.
//
// Nothing runs bit by bit. A transfer ends at a known cycle (spi_due); then the parts on the bus
// (memory/wiring.h) are given the whole frame and the byte that came back on MISO, and the pin
// listeners the waves of SCK, MOSI and MISO. With nothing on the bus MISO stays high ($FF).
// In the classic mode the three registers are plain bytes.
#include <algorithm>
#include <climits>

#include "cpu/machine.h"

namespace korvu {

void Machine::spi_reset() { spi = SpiState{}; }

int64_t Machine::spi_due() const { return spi.busy ? spi.end - 1 : INT64_MAX; }

// The cycle at which the instruction under way ends (a write's effect starts then).
int64_t Machine::insn_end() const {
    const Decoded& d = decoded_[pc];
    return cycles + (d.exec ? d.cycles : 0);
}

bool Machine::spi_master() const {
    const uint8_t spcr = spi_reg(reg::SPCR);
    return (spcr & spi::SPE) && (spcr & spi::MSTR);
}

// SS as the world drives it (a pin nobody drives is high: no slave select, no fault).
bool Machine::spi_ss_low() const {
    const PortPins& d = io.ports[int(Port::D)];
    return (d.driven & spi::SS) && !(d.level & spi::SS);
}

// Program reads of SPSR and SPDR: the first and second halves of the clearing sequences.
void Machine::spi_read(uint16_t offset) {
    if (offset == reg::SPSR) {
        spi.seen = spi_reg(reg::SPSR);
        return;
    }
    spi_clear_seen(spi::SPIF | spi::WCOL);
}

void Machine::spi_clear_seen(uint8_t flags) {
    const uint8_t cleared = spi.seen & flags;
    spi_reg(reg::SPSR) &= uint8_t(~cleared);
    spi.seen &= uint8_t(~cleared);
    timer_changed();  // the interrupt's level may have fallen
}

// A program write of SPCR, SPSR or SPDR in the chip-exact mode.
void Machine::spi_write(uint16_t offset, uint8_t value) {
    switch (offset) {
        case reg::SPCR: {
            spi_clear_seen(spi::MODF);
            spi_reg(reg::SPCR) = value;
            if (!(value & spi::SPE)) spi.busy = false;  // a byte shifting is abandoned
            spi_check_ss();
            break;
        }
        case reg::SPSR:
            return;  // read only
        case reg::SPDR: {
            spi_clear_seen(spi::SPIF | spi::WCOL);
            if (spi.busy) {
                spi_reg(reg::SPSR) |= spi::WCOL;  // the byte shifting goes on undisturbed
                break;
            }
            spi.shifter = value;
            if (!spi_master()) break;  // a slave's byte waits for the outside master's clock
            spi.busy = true;
            spi.chip_master = true;
            spi.bit_cycles = spi::bit_cycles[spi_reg(reg::SPCR) & 0x03];
            spi.start = insn_end();
            spi.end = spi.start + 8 * spi.bit_cycles;
            break;
        }
    }
    timer_changed();
}

// A master whose SS input (DDRD5 clear) is low meets another master: mode fault. The SPI lets go
// of the bus: SPE and MSTR clear, and the SPI pins' DDRD bits with them.
void Machine::spi_check_ss() {
    if (!exact() || !mem_ || !spi_master()) return;
    if ((mem_[uint16_t(reg_base + reg::DDRD)] & spi::SS) || !spi_ss_low()) return;
    spi_reg(reg::SPSR) |= spi::MODF;
    spi_reg(reg::SPCR) &= uint8_t(~(spi::SPE | spi::MSTR));
    mem_[uint16_t(reg_base + reg::DDRD)] &= uint8_t(~(spi::MISO | spi::MOSI | spi::SCK | spi::SS));
    spi.busy = false;
    timer_changed();
}

bool Machine::spi_requested() const {
    if (!mem_) return false;
    return (spi_reg(reg::SPCR) & spi::SPIE) && (spi_reg(reg::SPSR) & (spi::SPIF | spi::MODF));
}

uint8_t Machine::spi_slave_transfer(uint8_t mosi, int64_t bit_cycles) {
    if (!exact() || !mem_) return 0xFF;
    const uint8_t spcr = spi_reg(reg::SPCR);
    if (!(spcr & spi::SPE) || (spcr & spi::MSTR) || !spi_ss_low() || spi.busy) return 0xFF;
    spi.busy = true;
    spi.chip_master = false;
    spi.incoming = mosi;
    spi.bit_cycles = std::max<int64_t>(1, bit_cycles);
    spi.start = cycles;
    spi.end = cycles + 8 * spi.bit_cycles;
    timer_changed();
    // MISO is driven only with DDRD2 set; else the master reads the pin's own level.
    if (!(mem_[uint16_t(reg_base + reg::DDRD)] & spi::MISO)) return (port_d_levels() & spi::MISO) ? 0xFF : 0x00;
    return spi.shifter;
}

// The transfer under way ends if its time has come. A byte received while SPIF is still set
// is lost (the read buffer keeps the one the program has not read).
void Machine::spi_advance() {
    if (!spi.busy || spi.end > cycles) return;
    spi.busy = false;
    const uint8_t spcr = spi_reg(reg::SPCR);
    SpiFrame f;
    f.cpol = spcr & spi::CPOL;
    f.cpha = spcr & spi::CPHA;
    f.mosi_before = spi.mosi_level;
    f.chip_master = spi.chip_master;
    f.start = spi.start;
    f.bit_cycles = spi.bit_cycles;
    // The SPI's outputs reach their pins only where DDRD makes them outputs; a pin left an
    // input carries its own level, which the other end shifts in as eight equal bits.
    const uint8_t ddrd = mem_[uint16_t(reg_base + reg::DDRD)];
    auto steady = [this](uint8_t pin) { return uint8_t((port_d_levels() & pin) ? 0xFF : 0x00); };
    uint8_t received = 0xFF;
    bool on_the_wires = true;
    if (spi.chip_master) {
        f.mosi = (ddrd & spi::MOSI) ? spi.shifter : steady(spi::MOSI);
        f.miso = 0xFF;
        on_the_wires = ddrd & spi::SCK;  // no clock leaves the chip: no part shifts
        if (wiring && on_the_wires) wiring->spi(f);
        received = on_the_wires ? f.miso : steady(spi::MISO);
        spi.mosi_level = spi.shifter & 1;
    } else {
        f.mosi = spi.incoming;
        f.miso = (ddrd & spi::MISO) ? spi.shifter : steady(spi::MISO);
        if (wiring) wiring->spi_ended(f);
        received = f.mosi;
        spi.mosi_level = f.mosi & 1;
    }
    if (!(spi_reg(reg::SPSR) & spi::SPIF)) spi_reg(reg::SPDR) = received;
    spi_reg(reg::SPSR) |= spi::SPIF;
    if (wiring && on_the_wires) spi_waves(f);
}

// SCK, MOSI and MISO during the frame. SCK leaves its idle level (CPOL) at the start of each bit
// time with CPHA set, half a bit time in with CPHA clear, and is back at idle at the end.
void Machine::spi_waves(const SpiFrame& f) {
    const int64_t half = std::max<int64_t>(1, f.bit_cycles / 2);
    PinWave sck{PinId{PinId::bit, Port::D, 4}, f.start, half, 0, 17};
    for (int i = 0; i < 17; ++i) {
        const bool active = i < 16 && (i % 2 == 0) == f.cpha;
        if (active != f.cpol) sck.levels |= 1u << i;
    }
    PinWave mosi{PinId{PinId::bit, Port::D, 3}, f.start, f.bit_cycles, 0, 8};
    PinWave miso{PinId{PinId::bit, Port::D, 2}, f.start, f.bit_cycles, 0, 8};
    for (int i = 0; i < 8; ++i) {
        mosi.levels |= uint32_t(f.mosi >> (7 - i) & 1) << i;
        miso.levels |= uint32_t(f.miso >> (7 - i) & 1) << i;
    }
    wiring->wave(sck);
    wiring->wave(mosi);
    wiring->wave(miso);
    pins_moved(f.end());
}

// Port D in the chip-exact mode: the pins the SCI takes while it is on, whatever DDRD says; the
// SPI's inputs while it is on, whatever DDRD says, and its outputs where DDRD makes them outputs
// (a master's MOSI and SCK, a selected slave's MISO); and DWOM's open-drain outputs.
Machine::PortDrive Machine::port_d_drive() const {
    const uint8_t ddrd = mem_[uint16_t(reg_base + reg::DDRD)] & 0x3F;
    const uint8_t sccr2 = mem_[uint16_t(reg_base + reg::SCCR2)];
    const uint8_t spcr = spi_reg(reg::SPCR);
    PortDrive d;
    d.outputs = ddrd;
    auto take = [&d](uint8_t pin, bool output, bool level) {
        d.outputs = output ? uint8_t(d.outputs | pin) : uint8_t(d.outputs & ~pin);
        d.forced |= output ? pin : 0;
        d.levels = level ? uint8_t(d.levels | pin) : uint8_t(d.levels & ~pin);
    };
    if (sccr2 & sci::RE) take(0x01, false, false);  // RxD
    if (sccr2 & sci::TE) take(0x02, true, true);     // TxD, idle (marking) between frames
    if (spcr & spi::SPE) {
        if (spcr & spi::MSTR) {
            take(spi::MISO, false, false);
            if (ddrd & spi::MOSI) take(spi::MOSI, true, spi.mosi_level);
            if (ddrd & spi::SCK) take(spi::SCK, true, spcr & spi::CPOL);
            // SS stays DDRD's: an output is a plain port pin, an input the mode-fault detector.
        } else {
            const bool selected = spi_ss_low() && (ddrd & spi::MISO);
            take(spi::MISO, selected, spi.shifter & 0x80);  // driven only while selected
            take(spi::MOSI, false, false);
            take(spi::SCK, false, false);
            take(spi::SS, false, false);
        }
    }
    d.open_drain = spcr & spi::DWOM;
    return d;
}

uint8_t Machine::port_d_levels() const {
    const PortDrive d = port_d_drive();
    const PortPins& world = io.ports[int(Port::D)];
    const uint8_t latch = mem_[uint16_t(reg_base + reg::PORTD)];
    const uint8_t out = uint8_t((latch & ~d.forced) | (d.levels & d.forced));
    // An input nobody drives reads its latch, as on every port; a wired-or output at 1 lets go
    // of the pin, which then shows what the world drives on it.
    const uint8_t in = uint8_t((world.level & world.driven) | (latch & ~world.driven));
    const uint8_t released = d.open_drain ? uint8_t(d.outputs & out & world.driven) : 0;
    const uint8_t driven_out = uint8_t((out & ~released) | (world.level & released));
    return uint8_t(((in & ~d.outputs) | (driven_out & d.outputs)) & 0x3F);
}

}  // namespace korvu
