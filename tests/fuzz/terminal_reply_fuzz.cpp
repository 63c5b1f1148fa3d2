// The terminal's reply to the device attributes request, read when korvu looks for sixel
// graphics.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "graphics/sixel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    (void)korvu::graphics::da1_reports_sixel(std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
