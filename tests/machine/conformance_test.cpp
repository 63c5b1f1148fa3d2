// Replays every program of the shared conformance sets through the machine and compares each
// traced register line and the final memory dump with the reference simulators' trace: the CPU
// set in both execution modes, the interrupt set (the chip's interrupt behaviour) in exact mode.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "loader/srecord.h"
#include "tests/recording_host.h"

namespace korvu {
namespace {

namespace fs = std::filesystem;

// interrupts_dir is built from this path, so this definition has to stay first: objects in one
// file are initialised in the order of their definitions.
const fs::path conformance_dir = fs::path(KORVU_SHARED_DIR) / "conformance";
const fs::path interrupts_dir = conformance_dir / "interrupts";

// A missing directory gives an empty list instead of an exception. The iterator does not descend,
// so the interrupt traces stay out of the CPU set, and sorting is needed because directory order
// is unspecified.
std::vector<std::string> trace_names(const fs::path& dir = conformance_dir) {
    std::vector<std::string> names;
    if (fs::is_directory(dir))
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().extension() == ".trace") names.push_back(entry.path().stem().string());
    std::sort(names.begin(), names.end());
    return names;
}

// One trace of one set, replayed in one mode.
struct Replay {
    fs::path dir;
    std::string name;
    ExecMode mode;
};

// GoogleTest finds this by argument-dependent lookup and uses it to show the parameter of a
// replay.
void PrintTo(const Replay& r, std::ostream* os) {
    *os << r.name << (r.mode == ExecMode::exact ? " (exact)" : " (classic)");
}

// With 30 CPU traces and 12 interrupt traces this gives 2 * 30 + 12 = 72 replays.
std::vector<Replay> replays() {
    std::vector<Replay> out;
    for (ExecMode mode : {ExecMode::classic, ExecMode::exact})
        for (const std::string& name : trace_names()) out.push_back({conformance_dir, name, mode});
    for (const std::string& name : trace_names(interrupts_dir)) out.push_back({interrupts_dir, name, ExecMode::exact});
    return out;
}

// The text is compared whole with a trace line, so field order, widths and single spaces must
// match the trace format. The registers take 29 characters with their spaces and a 64-bit count at
// most 20 more, which fits the buffer.
std::string state_line(const Machine& m) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04X %02X %02X %04X %04X %04X %02X %lld", m.pc, m.a, m.b, m.x, m.y,
                  m.sp, m.cc, static_cast<long long>(m.cycles));
    return buf;
}

// Without the files replays() would be short or empty and nothing would fail, so the minimum
// counts are checked here.
TEST(Conformance, SetIsPresent) {
    ASSERT_TRUE(fs::is_directory(conformance_dir)) << conformance_dir << " is missing";
    EXPECT_GE(trace_names().size(), 30u);
    EXPECT_GE(trace_names(interrupts_dir).size(), 12u);
}

class ConformanceTrace : public ::testing::TestWithParam<Replay> {};

TEST_P(ConformanceTrace, EveryLineAndTheMemoryDumpAgree) {
    const std::string name = GetParam().name;
    const fs::path& dir = GetParam().dir;
    std::ifstream trace(dir / (name + ".trace"));
    ASSERT_TRUE(trace) << name;
    std::vector<std::string> lines, dump;
    for (std::string line; std::getline(trace, line);) {
        // rfind with position 0 tests for a prefix. Other lines starting with # and blank lines
        // are dropped.
        if (line.rfind("# mem ", 0) == 0)
            dump.push_back(line);
        else if (!line.empty() && line[0] != '#')
            lines.push_back(line);
    }
    // The first line is the state before any step, so a single executed instruction already needs
    // two lines.
    ASSERT_GE(lines.size(), 2u);

    test::RecordingHost host;
    Machine m(host);
    m.set_mode(GetParam().mode);
    m.mm(0, 0, 2);
    // Bytes the S-record file does not supply must read as zero in the dump, so the clearing has
    // to come before the load.
    for (unsigned loc = 0; loc < 0x10000; ++loc) m.poke(uint16_t(loc), 0x00);
    m.pwr_reset();
    auto loaded = load_srecord_file(m, (dir / (name + ".s19")).string(), true);
    ASSERT_TRUE(loaded.has_value());
    m.pc = 0xE000, m.sp = 0, m.cc = 0xD0, m.a = m.b = 0, m.x = m.y = 0;
    m.set_cycles(0);
    // Drops what the setup reported, so that the check after the replay sees messages from the
    // steps alone.
    host.clear();

    ASSERT_EQ(state_line(m), lines[0]);
    for (size_t i = 1; i < lines.size(); ++i) {
        // Saved before the step changes pc, to name the instruction that went wrong.
        uint16_t at = m.pc;
        m.step();
        // Stops at the first difference, because later states build on the wrong one.
        ASSERT_EQ(state_line(m), lines[i]) << name << ": line " << i << " after the instruction at "
                                           << std::hex << at << " (" << m.string() << ")";
    }
    // The streamed part is evaluated just on failure, so front() is not called on an empty list.
    EXPECT_TRUE(host.messages().empty()) << host.messages().front();

    for (const std::string& line : dump) {
        // The address is the four hex digits after "# mem ". The line's first 11 characters are
        // copied as they stand and 16 bytes from memory are appended, so the whole line can be
        // compared.
        unsigned base = std::stoul(line.substr(6, 4), nullptr, 16);
        char buf[80];
        std::string got = line.substr(0, 11);
        for (unsigned i = 0; i < 16; ++i) {
            std::snprintf(buf, sizeof buf, " %02X", m.peek(uint16_t(base + i)));
            got += buf;
        }
        EXPECT_EQ(got, line) << name;
    }
}

// The names must be unique within the suite. The mode prefix separates the two runs of a CPU
// trace, but both sets use "exact_", so a trace name must not occur in both.
INSTANTIATE_TEST_SUITE_P(Programs, ConformanceTrace, ::testing::ValuesIn(replays()), [](const auto& info) {
    const Replay& r = info.param;
    return (r.mode == ExecMode::exact ? "exact_" : "classic_") + r.name;
});

}  // namespace
}  // namespace korvu
