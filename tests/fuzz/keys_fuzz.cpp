// The key decoder over whole streams as a terminal delivers them: bytes arrive in chunks, and
// between chunks the wait for more may time out. Every call must make progress, and a timed-out
// wait must never leave a sequence unfinished.
#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "platform/keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu::platform;
    FuzzedDataProvider in(data, size);
    std::string pending;
    while (in.remaining_bytes() > 0) {
        pending += in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(1, 8));
        const bool timed_out = in.ConsumeBool();
        while (!pending.empty()) {
            Decoded d = decode_input(pending, timed_out);
            if (d.status == Decoded::incomplete) {
                if (timed_out) __builtin_trap();
                break;
            }
            if (d.used == 0 || d.used > pending.size()) __builtin_trap();
            if (d.status == Decoded::mouse && (d.report.col < 0 || d.report.row < 0)) __builtin_trap();
            pending.erase(0, d.used);
        }
    }
    while (!pending.empty()) {  // the stream ends: whatever is left times out
        Decoded d = decode_input(pending, true);
        if (d.status == Decoded::incomplete || d.used == 0 || d.used > pending.size()) __builtin_trap();
        pending.erase(0, d.used);
    }
    return 0;
}
