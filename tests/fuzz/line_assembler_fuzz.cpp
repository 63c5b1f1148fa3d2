// The interpretive assembler: typed lines, one after another, assembled into simulated memory.
// A line in error writes nothing and leaves the origin where it was.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "assembler/line_assembler.h"
#include "cpu/machine.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::QuietHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    m.pwr_reset();
    assembler::LineAssembler as(m);
    while (!text.empty()) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        const int origin = as.org_address;
        const assembler::LineResult r = as.assemble(text.substr(0, end));
        if (r.done != assembler::LineResult::assembled && (as.org_address != origin || !r.bytes.empty()))
            __builtin_trap();
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return 0;
}
