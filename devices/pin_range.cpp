/*
 * Turns pin names into PinIds, trying a whole port first, then a single pin, then two pins joined
 * by a dash.
 */
#include "devices/pin_range.h"

namespace korvu::devices {

bool parse_port_pin(std::string_view text, PinId& out) {
    return parse_pin_name(text, false, out) && out.kind == PinId::bit;
}

bool parse_pin_range(std::string_view text, std::vector<PinId>& out) {
    out.clear();
    PinId first, last;
    if (parse_pin_name(text, false, first) && first.kind == PinId::byte) {
        for (uint8_t n = 0; n < 8; ++n) out.push_back(PinId{PinId::bit, first.port, n});
        return true;
    }
    const std::size_t dash = text.find('-');
    if (dash == std::string_view::npos) {
        if (!parse_port_pin(text, first)) return false;
        out.push_back(first);
        return true;
    }
    // Both ends must be pins of one port and must not run downwards: "PD2-PD5" gives pins 2, 3, 4
    // and 5, "PD3-PD3" gives one, "PD5-PD2" fails with `out` still empty.
    if (!parse_port_pin(text.substr(0, dash), first) || !parse_port_pin(text.substr(dash + 1), last) ||
        first.port != last.port || last.n < first.n)
        return false;
    for (uint8_t n = first.n; n <= last.n; ++n) out.push_back(PinId{PinId::bit, first.port, n});
    return true;
}

}  // namespace korvu::devices
