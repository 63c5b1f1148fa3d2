// A MAX512-style triple 8-bit DAC on the SPI: while its chip select (a port pin of the chip) is
// low it shifts in DIN on SCLK's rising edges; on CS's rising edge the last 16 bits are a
// control byte and a data byte, and each DAC whose load bit the control byte sets (bit 0 DAC A,
// bit 1 DAC B, bit 2 DAC C) takes the data byte. Fewer than 16 bits load nothing. The control
// byte's other bits (the shutdown and unassigned ones) are kept as they came, not acted on.
//
//   max512@spi:cs=PD5
#pragma once

#include <array>
#include <cstdint>

#include "memory/wiring.h"

namespace korvu::devices {

class Max512 : public Part {
public:
    explicit Max512(PinId cs) : cs_(cs) {}
    std::string name() const override { return "max512"; }
    bool spi_transfer(const SpiFrame& frame, uint8_t& miso) override;
    void pin_changed(const PinId& pin, bool level, int64_t cycle) override;
    void reset() override;

    // The DACs' codes, A to C (0 to 255 of the reference).
    const std::array<uint8_t, 3>& codes() const { return codes_; }
    // The control byte of the last word loaded.
    uint8_t control() const { return control_; }
    // DAC A's code in bits 0-7, B's in 8-15, C's in 16-23.
    int output_count() const override { return 24; }
    uint32_t outputs() const override { return uint32_t(codes_[0] | codes_[1] << 8 | codes_[2] << 16); }

private:
    PinId cs_;
    bool selected_ = false;
    uint16_t shift_ = 0;
    int bits_ = 0;  // bits shifted in since CS went low
    std::array<uint8_t, 3> codes_{};
    uint8_t control_ = 0;
};

}  // namespace korvu::devices
