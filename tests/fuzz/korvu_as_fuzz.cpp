// korvu-as on any source: an error or a listing, never a crash or a hang. Every file name an
// include gives reads the same input, so includes nest until their depth limit stops them. A
// source that assembles gives S-records that load whole, to the image the assembler made.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "assembler/source_assembler.h"
#include "assembler/source_listing.h"
#include "cpu/machine.h"
#include "loader/listing.h"
#include "loader/srecord.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    const std::string text(reinterpret_cast<const char*>(data), size);
    assembler::SourceOptions o;
    o.read = [&text](const std::string&) -> std::optional<std::string> { return text; };
    o.defines = {{"FUZZ", "1"}};
    const assembler::SourceResult r = assembler::assemble_text("fuzz.asm", text, o);
    if (r.ok() != (r.errors == 0)) __builtin_trap();
    for (const assembler::Diagnostic& d : r.diagnostics)
        if (d.format().empty()) __builtin_trap();
    if (!r.ok()) return 0;

    ListingIndex index;
    index.build(r.listing + assembler::symbol_table(r.symbols), ListingLayout::standard);
    fuzz::QuietHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    const SrecResult load = load_srecord_text(m, assembler::srecords(r.image, r.start.value_or(0)), true);
    if (load.errors != 0) __builtin_trap();
    for (const assembler::ImageChunk& c : r.image) {
        if (c.address + c.bytes.size() > 0x10000) __builtin_trap();
    }
    // The last chunk over an address wins, as the loader writes them in order.
    for (auto c = r.image.rbegin(); c != r.image.rend(); ++c)
        for (std::size_t i = 0; i < c->bytes.size(); ++i)
            if (m.peek(uint16_t(c->address + i)) != c->bytes[i]) {
                bool later = false;
                for (auto d = r.image.rbegin(); d != c; ++d)
                    later = later || (c->address + i >= d->address && c->address + i < d->address + d->bytes.size());
                if (!later) __builtin_trap();
            }
    return 0;
}
