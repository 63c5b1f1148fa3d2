// One listing line split into its fields in every layout, as the code window and the log do.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "loader/source_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    for (ListingLayout layout : {ListingLayout::standard, ListingLayout::pe, ListingLayout::debian}) {
        (void)source_text(line, layout);
        if (auto fields = parse(line, layout)) {
            std::string opcode = fields->opcode;
            to_caps(opcode);
            (void)check_single_byte(opcode);
        }
    }
    return 0;
}
