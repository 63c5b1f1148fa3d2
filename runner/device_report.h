// korvu-run's devices: the parts --device attaches to the chip (chip-exact mode), a record of
// every byte the SPI exchanged, and both in the JSON report.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "memory/wiring.h"
#include "runner/run_options.h"

namespace korvu::run {

// The frames on the SPI bus, as the JSON report lists them: the first `kept`, and the count of all.
class SpiLog : public Part {
public:
    static constexpr std::size_t kept = std::size_t(1) << 14;
    std::string name() const override { return "spi-log"; }
    void spi_ended(const SpiFrame& frame) override {
        if (frames.size() < kept) frames.push_back(frame);
        ++count;
    }
    void reset() override {
        frames.clear();
        count = 0;
    }
    std::vector<SpiFrame> frames;
    uint64_t count = 0;
};

struct DeviceSetup {
    std::unique_ptr<Wiring> wiring;  // in the chip-exact mode; destroyed before the machine
    SpiLog* log = nullptr;
};

// In the chip-exact mode: wires the SPI log and the devices of the options. False, with the
// reason in `error`, for a device that cannot be attached (the reason then begins "cannot
// read" for a file that cannot be read).
bool attach_devices(Machine& m, const Options& o, DeviceSetup& setup, std::string& error);

// ,"spi":[{"start":N,"end":N,"mosi":"HH","miso":"HH","chip":"master"},...],"spi_frames":N,
// "devices":[{"name":"hc595","outputs":"HH"},...]
// (empty in the classic mode, which has no SPI).
std::string devices_json(const DeviceSetup& setup);

}  // namespace korvu::run
