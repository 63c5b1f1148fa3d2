// Power-on state of the CPU and the on-chip registers, and the user reset.
#include <array>

#include "cpu/format.h"
#include "cpu/machine.h"

namespace korvu {

namespace {

// The register block after reset in single-chip mode, as the reference manual's register table
// gives it (MC68HC11E9), by offset. Input pins read low; bits the manual leaves undefined
// (PORTCL, the input captures, PACNT, SPDR, SCDR, the A/D results) and reserved bytes read 0.
// CONFIG is the EEPROM's image, set apart.
constexpr std::array<uint8_t, 0x40> exact_reset = {
    0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00,  // PORTA, -, PIOC (EGA, INVB), PORTC, PORTB, PORTCL, -, DDRC
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // PORTD, DDRD, PORTE, CFORC, OC1M, OC1D, TCNT
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF,  // TIC1-TIC3, TOC1
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,  // TOC2-TOC5
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // TCTL1, TCTL2, TMSK1, TFLG1, TMSK2, TFLG2, PACTL, PACNT
    0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0, 0x00,  // SPCR (CPHA), SPSR, SPDR, BAUD, SCCR1, SCCR2, SCSR (TDRE, TC), SCDR
    0x00, 0x00, 0x00, 0x00, 0x00, 0x1F, 0x00, 0x00,  // ADCTL, ADR1-ADR4, BPROT (all blocks protected), -, -
    0x00, 0x10, 0x00, 0x00, 0x05, 0x01, 0x00, 0x00,  // -, OPTION (DLY), COPRST, PPROG, HPRIO (PSEL 5), INIT, TEST1, CONFIG
};

}  // namespace

uint8_t Machine::exact_reset_value(uint16_t offset) const {
    switch (offset) {
        case reg::CONFIG: return config_register;
        case reg::HPRIO: return hprio_reset_value(chip_mode);
        // DISR: the special modes start with the watchdog's and clock monitor's resets off.
        case reg::TEST1: return chip_mode == ChipMode::bootstrap || chip_mode == ChipMode::test ? 0x08 : 0x00;
        default: return exact_reset[offset & 0x3F];
    }
}

void Machine::pwr_reset() {
    bool was = supervisor;
    supervisor = true;
    a = b = 0;
    x = y = 0;
    cc = exact() ? 0xD0 : 0x50;  // S (the chip's reset sets it too), X and I
    sync_timer();
    actual_TCNT = 0;
    interrupt_queue.fill(0);
    RTI_interrupt_being_serviced = false;
    high_priority_interrupt = 0;
    interrupt_being_serviced = 0;
    SWI_in_progress = false;
    HPRIO_pending = false;
    TMSK2_written = false;
    RTI_first_pass = true;
    foc_pending = 0;
    INT = false;
    waiting = stopped = mask_delay = false;
    pio = PioState{.stra = pio.stra};  // the world's level stays
    irq_held = xirq_held = irq_latch = false;
    protect_written = 0;
    cop_start = cycles;  // the watchdog's divider starts with the reset
    cop_count_from = 0;
    cop_armed = false;
    reset_pending = ResetCause::none;
    illegal_seen = false;
    attention_ = exact();

    if (exact() && config_cell >= 0) {  // the CONFIG the program left in its cell
        if (config_cell != config_register && !place_eeprom(uint8_t(config_cell)))
            host.stat_write(format("CONFIG $%02X, as programmed, is no configuration KORVU knows: $%02X kept",
                                   unsigned(config_cell), unsigned(config_register)));
        config_cell = -1;
    }
    if (mem_ && exact()) {
        // INIT's reset value puts the block back at $1000 and the RAM at $0000.
        if (reg_base != 0x1000 || ram_base != 0) set_bases(0x1000, 0x0000);
        for (uint16_t offset = 0; offset < 0x40; ++offset)
            mem_[uint16_t(reg_base + offset)] = exact_reset_value(offset);
        mode_changed();
        eeprom_info.occupied = false;  // PPROG's EELAT clears: the latch holds no byte
    } else if (mem_) {
        // In this order, as the chip's reset leaves them.
        auto set = [this](uint16_t offset, uint8_t v) { write_slow(uint16_t(reg_base + offset), v); };
        set(reg::INIT, 0x01);
        for (uint16_t offset : {reg::PPROG, reg::CFORC, reg::SCCR1, reg::OC1D, reg::TCTL1, reg::TCTL2,
                                reg::TMSK1, reg::TFLG1, reg::TMSK2, reg::TFLG2, reg::PACTL,
                                reg::TCNT, uint16_t(reg::TCNT + 1)})
            set(offset, 0x00);
        for (uint16_t offset = reg::TOC1; offset < reg::TOC1 + 10; ++offset) set(offset, 0xFF);
        set(reg::CONFIG, config_register);
    }
    sci_reset();
    spi_reset();
    adc = AdcState{};  // the converter stops; the pins keep what the world gives them
    clear_eeprom_times();
    // Due one period from now, whatever the count says (a reload keeps cycles); the chip's
    // divider starts at the reset.
    rti_origin = cycles & 0xFFFF;
    rti_rearm();
    RTI_first_pass = true;
    timer_changed();
    supervisor = was;
    pins_moved(cycles);
}

void Machine::reset(uint16_t start) {
    set_cycles(0);
    pc = qq = start;
    clear_eeprom_times();
    if (wiring) wiring->reset();  // before the reset's pin levels, which the parts then hear
    pwr_reset();
    analog_log.restart(io.volts);
    rewind_stimulus();  // played against the cycle count, which starts again
    boot_line_next = 0;  // a bootstrap host sends its download again
}

}  // namespace korvu
