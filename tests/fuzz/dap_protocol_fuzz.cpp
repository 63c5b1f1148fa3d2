// korvu-dap's reader and requests on any bytes: each message read is answered (a response or an
// error response), and nothing crashes. The first byte cuts the input into pieces of that many
// bytes, as reads of a pipe would; with its top bit set, a message nested 100,000 deep (arrays,
// or objects with bit 6) comes first, its innermost value the input, for inputs this large
// are beyond what the fuzzer makes.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dap/server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = std::size_t(data[0] % 64) + 1;
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::size_t written = 0;
    korvu::dap::Server server([&](const std::string& bytes) {
        if (bytes.rfind("Content-Length: ", 0) != 0) std::abort();  // every message is framed
        written += bytes.size();
    });
    server.slice_steps = 5000;  // runs end at their slice: the fuzzer looks for faults, not stops
    if (data[0] & 0x80) {
        const bool objects = data[0] & 0x40;
        std::string deep = R"({"seq":1,"type":"request","command":"evaluate","arguments":{"a":)";
        for (int i = 0; i < 100000; ++i) deep += objects ? R"({"a":)" : "[";
        deep += rest;
        deep += std::string(100000, objects ? '}' : ']') + "}}";
        server.receive("Content-Length: " + std::to_string(deep.size()) + "\r\n\r\n" + deep);
    }
    while (!rest.empty() && !server.finished()) {
        server.receive(rest.substr(0, piece));
        rest.remove_prefix(std::min(piece, rest.size()));
        for (int i = 0; i < 4 && server.running(); ++i) server.work();
    }
    return 0;
}
