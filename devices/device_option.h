// A device as a command line or a board names it: "NAME@BUS[:KEY=VALUE,...]", e.g.
// "hc595@spi:latch=PA4", "loopback@spi", "script@spi:file=answers.txt".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "memory/wiring.h"

namespace korvu::devices {

struct DeviceOption {
    std::string name, bus;
    std::vector<std::pair<std::string, std::string>> settings;
};

// The devices known, one a line, as a usage text lists them.
extern const char* const device_list;

// An address of the bus as a form gives it: hex, "$" or "0x" allowed ("B5F0", "$2200").
bool parse_bus_address(std::string text, uint16_t& out);

// Reads the form; on a fault writes why to `error` and returns false.
bool parse_device_option(std::string_view text, DeviceOption& out, std::string& error);

// Makes the device, kept by `wiring`, and connects it (a script file is read here); on a fault
// (an unknown device or setting, a missing file) writes why to `error` and returns false.
bool attach_device(const DeviceOption& option, Wiring& wiring, std::string& error);

}  // namespace korvu::devices
