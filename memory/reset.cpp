// Power-on state of the CPU and the on-chip registers, and the user reset.
#include "cpu/machine.h"

namespace korvu {

void Machine::pwr_reset() {
    bool was = supervisor;
    supervisor = true;
    a = b = 0;
    x = y = 0;
    cc = 0x50;  // X and I set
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

    if (mem_) {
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
    adc = AdcState{};  // the converter stops; the pins keep what the world gives them
    clear_eeprom_times();
    RTI_constant = determine_RTI_rates();
    // Due one period from now, whatever the count says (a reload keeps cycles).
    RTI_cycles = cycles + RTI_constant;
    RTI_first_pass = true;
    timer_changed();
    supervisor = was;
}

void Machine::reset(uint16_t start) {
    set_cycles(0);
    pc = qq = start;
    clear_eeprom_times();
    pwr_reset();
    analog_log.restart(io.volts);
    rewind_stimulus();  // played against the cycle count, which starts again
}

}  // namespace korvu
