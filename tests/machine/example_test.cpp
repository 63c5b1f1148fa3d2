// The bundled example is current with its source, and does on the machine what it says.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cpu/machine.h"
#include "loader/srecord.h"
#include "tests/recording_host.h"

namespace korvu {
namespace {

namespace fs = std::filesystem;
// Tests the bundled examples from two sides: sources are assembled again in a temporary directory
// and compared byte for byte with the committed output, and the committed demo image is run on a
// machine from its reset vector. The two tests share just this path, which comes from the build's
// KORVU_SOURCE_DIR and so does not depend on the working directory.
const fs::path examples = fs::path(KORVU_SOURCE_DIR) / "examples";

// Binary mode keeps line endings as stored, so the comparison is exact. A file that cannot be
// opened gives an empty string.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Example, RebuildsToTheCommittedFiles) {
    if (std::system("command -v m68hc11-as >/dev/null 2>&1") != 0) GTEST_SKIP() << "m68hc11-as missing";
    // The process id keeps test processes running at the same time out of each other's output.
    fs::path out = fs::temp_directory_path() / ("korvu-example-" + std::to_string(::getpid()));
    fs::create_directories(out);
    for (const char* name : {"demo", "hello", "echo"}) {
        std::string base = name;
        std::string cmd = "sh '" + (examples / "build.sh").string() + "' '" + (examples / (base + ".s")).string() +
                          "' '" + out.string() + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        for (const char* ext : {".s19", ".lst"})
            EXPECT_EQ(slurp(out / (base + ext)), slurp(examples / (base + ext))) << "rebuild examples/" << base << ext;
    }
    fs::remove_all(out);
}

TEST(Example, RunsThroughTheResetVectorAndProgramsTheEeprom) {
    test::RecordingHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    m.pwr_reset();
    for (unsigned loc = 0xB600; loc <= 0xB7FF; ++loc) m.poke(uint16_t(loc), 0xFF);  // erased
    ASSERT_TRUE(load_srecord_file(m, (examples / "demo.s19").string(), true));
    m.reset(0xFFFE);
    // The first step after the reset takes the vector and leaves its own text, before the
    // program's first instruction.
    m.step();
    EXPECT_EQ(m.string(), "Vector to $E000");
    while (m.cycles < 200000) m.step();
    const uint8_t table[4] = {0x12, 0x34, 0x56, 0x78};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.peek(uint16_t(0xB600 + i)), table[i]);
    EXPECT_GT(m.peek(0x0002), 0);                           // output compare interrupts seen
    EXPECT_GT(m.peek(0x0000) << 8 | m.peek(0x0001), 0);    // real-time interrupts seen
    // The streamed front() is evaluated just when the expectation fails, so the list then has an
    // entry.
    EXPECT_TRUE(host.panels(PanelKind::warning).empty()) << host.panels(PanelKind::warning).front();
}

}  // namespace
}  // namespace korvu
