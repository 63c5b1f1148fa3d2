// A 74HC595: an 8-bit shift register clocked by SCK (on its rising edge) from MOSI, and a storage
// register that takes the shift register's byte on a rising edge of its latch pin (RCLK, a port
// pin of the chip). Its outputs QA-QH are the storage register (QH the bit shifted in first).
//
// The part samples MOSI on every rising SCK edge: in SPI modes 0, 2 and 3 that is where the
// master's bit is steady; with CPOL clear and CPHA set (the chip's reset format) the rising edge
// is where the master changes MOSI, so the part takes the level before the change: the byte
// arrives one bit late, as it does on the bench.
#pragma once

#include <cstdint>

#include "memory/wiring.h"

namespace korvu::devices {

class Hc595 : public Part {
public:
    explicit Hc595(PinId latch) : latch_(latch) {}
    std::string name() const override { return "hc595"; }
    bool spi_transfer(const SpiFrame& frame, uint8_t& miso) override;
    void pin_changed(const PinId& pin, bool level, int64_t cycle) override;
    void reset() override;

    const PinId& latch() const { return latch_; }
    uint8_t shift_register() const { return shift_; }
    int output_count() const override { return 8; }
    uint32_t outputs() const override { return outputs_; }
    // The cycle at which the outputs last changed (-1: never).
    int64_t latched_at() const { return latched_at_; }

private:
    PinId latch_;
    uint8_t shift_ = 0;
    uint8_t outputs_ = 0;
    int64_t latched_at_ = -1;
};

// The byte a part shifting on rising SCK edges holds after `frame`.
uint8_t rising_edge_byte(const SpiFrame& frame);

}  // namespace korvu::devices
