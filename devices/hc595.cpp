#include "devices/hc595.h"

namespace korvu::devices {

uint8_t rising_edge_byte(const SpiFrame& f) {
    const bool late = !f.cpol && f.cpha;  // the rising edge is the master's shifting edge
    if (!late) return f.mosi;
    return uint8_t((f.mosi_before ? 0x80 : 0x00) | f.mosi >> 1);
}

bool Hc595::spi_transfer(const SpiFrame& frame, uint8_t& miso) {
    (void)miso;
    shift_ = rising_edge_byte(frame);
    return false;  // QH' is not wired back to MISO
}

void Hc595::pin_changed(const PinId& pin, bool level, int64_t cycle) {
    if (!(pin == latch_) || !level) return;
    outputs_ = shift_;
    latched_at_ = cycle;
}

void Hc595::reset() {
    shift_ = outputs_ = 0;
    latched_at_ = -1;
}

}  // namespace korvu::devices
