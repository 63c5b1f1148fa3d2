// A scripted SPI device for tests: it answers the chip (as master) with bytes from a script and
// records every byte the chip sent; it can also be the master itself and clock bytes into the
// chip (as slave) at cycles the script gives.
//
// The script: bytes in hex ("3C", "$3C" or "0x3C") separated by blanks or line breaks, answered
// in order, one a frame ($FF once they run out); "@CYCLE:XX" (CYCLE in decimal) clocks XX into
// the chip at that cycle, driving SS (PD5) low from the first such transfer on. "#" starts a
// comment that runs to the end of its line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memory/wiring.h"

namespace korvu::devices {

struct SpiScript {
    std::vector<uint8_t> answers;
    struct Send {
        int64_t cycle;
        uint8_t byte;
    };
    std::vector<Send> sends;  // in cycle order
};

// Reads a script; on a fault writes "line N: ..." to `error` and returns false.
bool parse_spi_script(std::string_view text, SpiScript& out, std::string& error);

// One frame as the device saw it.
struct SpiExchange {
    int64_t start = 0, end = 0;  // the first bit time, and the cycle the last bit was in
    uint8_t mosi = 0, miso = 0;
    bool chip_master = true;
    bool operator==(const SpiExchange&) const = default;
};

class ScriptedSpi : public Part {
public:
    explicit ScriptedSpi(SpiScript script) : script_(std::move(script)) {}
    std::string name() const override { return "script"; }
    bool spi_transfer(const SpiFrame& frame, uint8_t& miso) override;
    void spi_ended(const SpiFrame& frame) override;
    int64_t due() const override;
    void act(Wiring& wiring, int64_t cycle) override;
    void reset() override;

    // Every frame on the bus since the last reset.
    const std::vector<SpiExchange>& exchanges() const { return exchanges_; }

private:
    SpiScript script_;
    std::size_t next_answer_ = 0, next_send_ = 0;
    std::vector<SpiExchange> exchanges_;
};

}  // namespace korvu::devices
