// ELF programs: the headers, segments, symbol table and DWARF line table of any file, the
// listing made from them, and the load into memory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "loader/elf.h"
#include "tests/fuzz/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::string error;
    const std::optional<ElfProgram> p = read_elf(bytes, error);
    if (!p) {
        if (error.empty()) __builtin_trap();  // every refusal says why
        return 0;
    }
    std::size_t total = 0;
    for (const ElfSegment& s : p->segments) {
        if (s.address + s.bytes.size() > 0x10000) __builtin_trap();
        total += s.bytes.size();
    }
    fuzz::QuietHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    if (load_elf(m, *p, true) != total) __builtin_trap();
    if (const std::optional<ElfListing> l = elf_listing_text(*p, "        nop\n; a comment\n")) {
        ListingIndex index;
        index.build(l->text, ListingLayout::standard);
    }
    return 0;
}
