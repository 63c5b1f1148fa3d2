// The configuration record: decoded, encoded and decoded again, and read from a file of any
// length. A record written from a decoded one must decode to the same bytes; a file read must
// give a usable highest clock.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "ui/config.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korvu::fuzz::enter_scratch_directory("config");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    std::array<uint8_t, config_size> record{};
    std::memcpy(record.data(), data, std::min(size, record.size()));
    const auto once = encode_config(decode_config(record));
    if (encode_config(decode_config(once)) != once) __builtin_trap();

    {
        std::ofstream out("KORVU.CFG", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    ConfigRead r = read_config("KORVU.CFG");
    if (r.status == ConfigRead::ok && !(r.config.max_clock > 0.0f && r.config.max_clock <= config_clock_limit))
        __builtin_trap();
    if (r.status == ConfigRead::ok && !write_config("korvu.out", r.config)) __builtin_trap();
    return 0;
}
