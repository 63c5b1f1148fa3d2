// korvu-run's devices: the parts --device attaches to the chip (chip-exact mode), a record of
// every byte the SPI exchanged, and both in the JSON report.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "devices/spi_log.h"
#include "memory/wiring.h"
#include "runner/run_options.h"

namespace korvu::run {

struct DeviceSetup {
    std::unique_ptr<Wiring> wiring;  // in the chip-exact mode; destroyed before the machine
    devices::SpiLog* log = nullptr;
};

// In the chip-exact mode: wires the SPI log and the devices of the options. False, with the
// reason in `error`, for a device that cannot be attached (the reason then begins "cannot
// read" for a file that cannot be read).
bool attach_devices(Machine& m, const Options& o, DeviceSetup& setup, std::string& error);

// Plays the stimulus's KEY lines (from `file`) on the first keypad of the board. False, with the
// reason, when there is none or it has no such key.
bool schedule_keys(DeviceSetup& setup, std::vector<KeyEvent> keys, const std::string& file, std::string& error);

// ,"spi":[{"start":N,"end":N,"mosi":"HH","miso":"HH","chip":"master"},...],"spi_frames":N,
// "devices":[{"name":"hc595","outputs":"HH"},...] (an LCD with its "lines" and the count of
// transfers "ignored" while it was busy, a DAC with its
// codes "dac":[A,B,C] and its last "control" byte)
// (empty in the classic mode, which has no SPI).
std::string devices_json(const DeviceSetup& setup);

}  // namespace korvu::run
