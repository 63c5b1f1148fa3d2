// A wire from MOSI to MISO: every byte the master sends comes back to it.
#pragma once

#include "memory/wiring.h"

namespace korvu::devices {

class Loopback : public Part {
public:
    std::string name() const override { return "loopback"; }
    bool spi_transfer(const SpiFrame& frame, uint8_t& miso) override {
        miso = frame.mosi;
        return true;
    }
};

}  // namespace korvu::devices
