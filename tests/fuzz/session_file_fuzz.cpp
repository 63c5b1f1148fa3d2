// The session file: parsed, written again and parsed again. What a parse accepts must write a
// file that reads back without a warning and writes the same text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "session/session_file.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const SessionLimits limits{4.0f, 2.0f};
    fuzz::QuietHost host;
    SessionRead first = parse_session(text, limits, host);
    if (first.status != SessionRead::ok) return 0;
    const std::string written = format_session(first.state);

    struct Counting : Host {
        int panels = 0;
        bool error_panel(std::string_view, PanelKind) override { return ++panels, true; }
    } again;
    SessionRead second = parse_session(written, limits, again);
    if (second.status != SessionRead::ok || again.panels != 0) __builtin_trap();
    if (format_session(second.state) != written) __builtin_trap();
    return 0;
}
