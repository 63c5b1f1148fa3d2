// S-record files: every record through the memory manager, with and without the write rules.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "loader/srecord.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (bool restore : {false, true}) {
        fuzz::QuietHost host;
        Machine m(host);
        m.mm(0, 0, 2);
        m.pwr_reset();
        SrecResult r = load_srecord_text(m, text, restore);
        if (r.bytes > r.records * 255 || r.lines > size + 1) __builtin_trap();
    }
    return 0;
}
