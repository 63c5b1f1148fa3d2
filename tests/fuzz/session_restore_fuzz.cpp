// A session restored from its file on the headless backend, as `korvu -r` restores it (the
// example program beside it, for files that name it), then stepped a few hundred times.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "ui/config.h"
#include "cpu/machine.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "session/session.h"
#include "tests/fuzz/fuzz_support.h"
#include "ui/sim_screen.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    korvu::fuzz::enter_scratch_directory("session");
    for (const char* ext : {".s19", ".lst"})
        std::filesystem::copy_file(std::string(KORVU_SOURCE_DIR) + "/examples/demo" + ext, std::string("demo") + ext,
                                   std::filesystem::copy_options::overwrite_existing);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace korvu;
    {
        std::ofstream out("korvu.sav", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    }
    platform::HeadlessBackend be;
    be.mouse = false;
    platform::Platform plat{be};
    ui::Colors colors;
    ui::SimScreen screen{plat, colors};
    screen.end.exit = [](int status) { throw ui::ProgramEnded{status}; };
    Machine m{screen};
    const Config config = default_config();
    auto s = std::make_unique<Session>(m, screen, config);
    // Every question is answered "no" (a log file is not replaced), every panel goes on.
    for (int k = 0; k < 64; ++k) be.push_key(platform::key::of_char('n'));
    try {
        if (s->begin(SimEntry::restore, "korvu.sav"))
            for (int k = 0; k < 300; ++k) s->step();
    } catch (const ui::ProgramEnded&) {
    } catch (const platform::ScriptExhausted&) {
    }
    s.reset();
    std::filesystem::remove("korvu.log");
    std::filesystem::remove("korvu.prn");
    return 0;
}
