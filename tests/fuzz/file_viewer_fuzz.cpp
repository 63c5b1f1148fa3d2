// The file viewer on the headless backend: any file shown page by page, with searches.
//
// Input: the keys typed while it is shown (up to the first NUL byte: "/" searches for the text
// up to the next Enter, ESC leaves, any other key turns the page), then the file.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string_view>

#include "platform/headless.h"
#include "platform/platform.h"
#include "tests/fuzz/fuzz_support.h"
#include "ui/file_viewer.h"
#include "ui/sim_screen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korvu::fuzz::enter_scratch_directory("viewer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view keys = input.substr(0, std::min(input.find('\0'), input.size()));
    std::string_view file = input.substr(std::min(keys.size() + 1, input.size()));
    if (keys.size() > 64) return 0;  // a page each: more tell nothing new
    {
        std::ofstream out("f.txt", std::ios::binary | std::ios::trunc);
        out.write(file.data(), std::streamsize(file.size()));
    }
    platform::HeadlessBackend be;
    be.mouse = false;
    platform::Platform plat{be};
    ui::Colors colors;
    ui::SimScreen screen{plat, colors};
    screen.end.exit = [](int status) { throw ui::ProgramEnded{status}; };
    be.push_text("f.txt");
    be.push_key(platform::key::enter);
    be.push_bytes(keys);
    be.push_key(platform::key::esc);
    be.push_key(platform::key::esc);
    be.push_key(platform::key::enter);  // the empty name that ends the viewer
    try {
        ui::view_file(screen);
    } catch (const ui::ProgramEnded&) {
    } catch (const platform::ScriptExhausted&) {
    }
    return 0;
}
