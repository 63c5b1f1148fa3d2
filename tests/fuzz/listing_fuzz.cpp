// Listings of every layout: the index built without memory, and with the memory a program
// left for placing the sections of an m68hc11-as listing (with the machine's load map, and
// with none); then every indexed line looked up and split into its fields.
//
// Input: one byte of choices, the program's S-records, a 0xFF byte, the listing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loader/listing.h"
#include "loader/srecord.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

void check(const korvu::ListingIndex& index) {
    using namespace korvu;
    for (std::size_t n = 0; n < index.size(); ++n) {
        const int first = index.search_for(index.address(n));
        if (first < 0 || std::size_t(first) > n) __builtin_trap();
        std::string_view line = index.line(n);
        (void)parse(line, index.layout());
        (void)source_text(line, index.layout());
    }
    for (const SectionPlacement& p : index.sections())
        if (p.placed && (p.agreeing > p.bytes || std::size_t(p.base) + 1 > 0x10000)) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    if (size < 1) return 0;
    const uint8_t choices = data[0];
    std::string_view listing(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string_view program;
    if (std::size_t split = listing.find('\xFF'); split != std::string_view::npos) {
        program = listing.substr(0, split);
        listing.remove_prefix(split + 1);
    }
    const ListingLayout requested = choices & 1 ? ListingLayout::pe : ListingLayout::standard;

    ListingIndex index;
    index.build(std::string(listing), requested);
    check(index);
    if (index.layout() != ListingLayout::debian) return 0;  // memory plays no part

    fuzz::QuietHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    m.pwr_reset();
    m.restore = true;
    load_srecord_text(m, program, true);
    m.restore = false;
    // Memory as the session sees it, taken once.
    std::vector<uint8_t> mem(0x10000);
    for (uint32_t a = 0; a < 0x10000; ++a) mem[a] = m.peek(uint16_t(a));
    LoadedImage image{[&mem](uint16_t a) { return mem[a]; }, {}};
    if (choices & 2) image.loaded = [&m](uint16_t a) { return m.map[a >> 12][(a >> 8) & 15]; };
    index.build(std::string(listing), requested, &image);
    check(index);
    index.release();
    return 0;
}
