/*
 * Collects SPI bytes while the chip select is low and acts on them only when it rises, so
 * transfers outside a selection change nothing.
 */
#include "devices/max512.h"

#include "devices/hc595.h"

namespace korvu::devices {

bool Max512::spi_transfer(const SpiFrame& frame, uint8_t& miso) {
    (void)miso;
    if (!selected_) return false;
    shift_ = uint16_t(shift_ << 8 | rising_edge_byte(frame));
    bits_ += 8;
    return false;  // it has no data out
}

void Max512::pin_changed(const PinId& pin, bool level, int64_t cycle) {
    (void)cycle;
    if (!(pin == cs_)) return;
    if (!level) {
        selected_ = true;
        bits_ = 0;
        return;
    }
    // A longer selection counts too, because shift_ holds just the last two bytes: 0x01 then 0x80
    // puts 0x80 in codes_[0].
    if (selected_ && bits_ >= 16) {
        control_ = uint8_t(shift_ >> 8);
        for (int dac = 0; dac < 3; ++dac)
            if (control_ >> dac & 1) codes_[size_t(dac)] = uint8_t(shift_);
    }
    selected_ = false;
}

void Max512::reset() {
    selected_ = false;
    shift_ = 0;
    bits_ = 0;
    codes_ = {};
    control_ = 0;
}

}  // namespace korvu::devices
