// The chip's modes as the mode pins give them, and the memory of the expanded bus: plain data,
// the behaviour in memory/modes.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvu {

// The mode the MODB and MODA pins select at reset (chip-exact mode): the normal single-chip and
// expanded modes, the special bootstrap and test modes.
enum class ChipMode : uint8_t { single, expanded, bootstrap, test };
// "single", "expanded", "bootstrap", "test".
const char* chip_mode_name(ChipMode mode);
bool parse_chip_mode(std::string_view name, ChipMode& out);
// HPRIO after reset in the mode: RBOOT, SMOD, MDA and IRV as the mode sets them, PSEL 5.
uint8_t hprio_reset_value(ChipMode mode);

// Memory on the expanded bus at first..last (both inclusive): RAM, or ROM (its bytes loaded
// from `file`; writes do not reach it).
struct ExternalRange {
    uint16_t first = 0, last = 0;
    bool rom = false;
    std::string file;
    bool operator==(const ExternalRange&) const = default;
};
// "ADDR-ADDR=ram" or "ADDR-ADDR=rom:FILE" (hexadecimal addresses, "$" allowed); writes why to
// `error` and returns false.
bool parse_external_range(std::string_view text, ExternalRange& out, std::string& error);
// A range as parse_external_range reads it: "E000-FFFF=rom:FILE".
std::string external_range_text(const ExternalRange& r);

}  // namespace korvu
