// Board profiles: parsed, a refusal always says where, and a profile read is one that holds
// together (a map only with the expanded bus, every device a NAME@WHERE form).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "devices/board_profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    devices::BoardProfile b;
    std::string error;
    if (!devices::parse_board_profile(text, "", b, error)) {
        if (error.rfind("line ", 0) != 0 || !b.devices.empty() || !b.external.empty()) __builtin_trap();
        return 0;
    }
    const ChipMode mode = b.mode.value_or(ChipMode::single);
    if (!b.external.empty() && mode != ChipMode::expanded && mode != ChipMode::test) __builtin_trap();
    for (const std::string& d : b.devices)
        if (d.find('@') == std::string::npos) __builtin_trap();
    if (b.clock && !(*b.clock > 0 && *b.clock <= 1000)) __builtin_trap();
    return 0;
}
