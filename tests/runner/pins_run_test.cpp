// korvu-run's pins: --analog, --pin and --stimulus at the start, the pins in the JSON report,
// the plot and the I/O screen written at the stop, and the faults of each.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "graphics/png.h"
#include "runner/run.h"
#include "runner/run_options.h"

namespace korvu::run {
namespace {

namespace fs = std::filesystem;

// The slash at the end lets file names be appended directly.
const std::string examples = std::string(KORVU_SOURCE_DIR) + "/examples/";

// Calls parse_options and run inside the test process, so a test compares run's status constants
// directly instead of a program's exit code.
class PinsRun : public ::testing::Test {
protected:
    // The process id keeps test processes that run side by side out of each other's files. Tests
    // in one process reuse the name, one after another, which works because the destructor removes
    // the directory.
    PinsRun() {
        dir_ = fs::temp_directory_path() / ("korvu_pins_" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    // The error_code overload reports a failed removal without throwing, since an exception
    // leaving a destructor would end the whole test program.
    ~PinsRun() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // The program is inserted ahead of the options, so callers pass options only. Refused options
    // are recorded as a failure with their reason, and run is not called.
    int run_with(std::vector<std::string> args) {
        args.insert(args.begin(), examples + "analog.s19");
        Options o;
        std::string error;
        if (!parse_options(args, o, error)) {
            ADD_FAILURE() << error;
            return -1;
        }
        return run(o);
    }
    // Needs an earlier run_with given --json path("report.json"). Without that file the parse
    // throws, which fails the test.
    nlohmann::json report() {
        std::ifstream in(path("report.json"));
        return nlohmann::json::parse(in);
    }
    fs::path dir_;
};

TEST_F(PinsRun, GivenLevelsAndTheStimulusReachTheProgramAndTheReport) {
    // The two --expect-mem checks count here too: a mismatch gives another status than passed, and
    // the assertion then ends the test before the report is read.
    ASSERT_EQ(run_with({"--stimulus", examples + "analog.stim", "--analog", "PE3=4.5", "--analog", "VRH=4.8",
                        "--pin", "PORTC=3C", "--poke", "1007=00", "--pin", "PD2=1", "--cycles", "52000", "--sci-out", path("sci"),
                        "--json", path("report.json"), "--expect-mem", "03ED=14", "--expect-mem", "1027=14"}),
              passed);
    const nlohmann::json pins = report()["pins"];
    // Only the upper hex digit is compared: C is 1100, so bits 7 and 6 are set, 5 and 4 are clear,
    // and the lower four bits may hold anything.
    EXPECT_EQ(pins["PORTA"].get<std::string>().substr(0, 1), "C");  // PA7 high, PA6 lit (PE0 at 5 V)
    EXPECT_EQ(pins["PORTC"], "3C");
    // No --analog sets PE0 in this run, unlike PE3 and VRH below.
    EXPECT_EQ(pins["PE0"], 5.0);
    EXPECT_EQ(pins["PE3"], 4.5);
    EXPECT_EQ(pins["VRH"], 4.8);
    EXPECT_EQ(pins["VRL"], 0.0);
    // PORTD is reported as hex text, so it is parsed in base 16 and masked with 0x04, bit 2, for
    // the PD2=1 given above. The other bits are left open.
    EXPECT_EQ(std::stoi(pins["PORTD"].get<std::string>(), nullptr, 16) & 0x04, 0x04);
}

TEST_F(PinsRun, PlotAndIoScreenAreWrittenAtTheStop) {
    ASSERT_EQ(run_with({"--stimulus", examples + "analog.stim", "--cycles", "110000", "--sci-out", path("sci"),
                        "--plot-png", path("plot.png"), "--io-screen", examples + "iodemo.def", "--io-png",
                        path("io.png")}),
              passed);
    std::string error;
    const graphics::RgbImage plot = graphics::read_png(path("plot.png"), &error);
    const graphics::RgbImage golden = graphics::read_png(std::string(KORVU_SOURCE_DIR) + "/tests/golden/graphics/analog_plot.png");
    // A plot that could not be read at the expected width ends the test here, before its pixels
    // are walked.
    ASSERT_EQ(plot.width, graphics::kWidth) << error;
    // The live plot's picture, but for its "Press [RETURN]" line: a file takes no keys.
    const std::size_t footer = std::size_t(graphics::kHeight - 24) * graphics::kWidth;
    // The comparison stops at (kHeight - 24) * kWidth elements, which keeps the prompt at the
    // bottom out of it.
    EXPECT_TRUE(std::equal(plot.pixels.begin(), plot.pixels.begin() + std::ptrdiff_t(footer), golden.pixels.begin()));
    // The whole pictures must differ, or the file would carry the prompt as well.
    EXPECT_FALSE(plot.pixels == golden.pixels);
    EXPECT_EQ(graphics::read_png(path("io.png"), &error).width, graphics::kWidth) << error;
}

TEST_F(PinsRun, BadFilesEndTheRunBeforeItStarts) {
    // The cycle count falls from 100 to 50, which a stimulus file may not do.
    std::ofstream(path("bad.stim")) << "100 PA0 1\n50 PA0 0\n";
    std::ofstream(path("bad.def")) << "device=LED,position=(1,1);\n";
    // The options themselves are well formed, so these statuses come from run: unreadable for a
    // file that cannot be opened or written, usage for one that opens but holds bad contents.
    EXPECT_EQ(run_with({"--stimulus", path("missing.stim"), "--steps", "5"}), unreadable);
    EXPECT_EQ(run_with({"--stimulus", path("bad.stim"), "--steps", "5"}), usage);
    EXPECT_EQ(run_with({"--io-screen", path("bad.def"), "--io-png", path("x.png"), "--steps", "5"}), usage);
    EXPECT_EQ(run_with({"--plot-png", path("no/such/dir/plot.png"), "--steps", "5"}), unreadable);
}

TEST(PinsOptions, BadValuesAreRefusedWithTheReason) {
    struct Case { std::vector<std::string> args; const char* error; };
    const Case cases[] = {
        {{"--analog", "PE1"}, "bad value for --analog: PE1: expected PEn=VOLTS"},
        {{"--analog", "PA1=1"}, "bad value for --analog: PA1=1: unknown analog input \"PA1\""},
        {{"--analog", "PE1=7"}, "bad value for --analog: PE1=7: PE1 takes volts from 0 to 5, not \"7\""},
        {{"--pin", "PA4=1"}, "bad value for --pin: PA4=1: PA4 is an output: only the program drives it"},
        {{"--pin", "PORTB=00"}, "bad value for --pin: PORTB=00: PORTB is an output: only the program drives it"},
        {{"--pin", "PC1=x"}, "bad value for --pin: PC1=x: PC1 takes 0 or 1, not \"x\""},
        {{"--pin", "VRH=5"}, "bad value for --pin: VRH=5: unknown pin \"VRH\""},
        {{"--io-png", "x.png"}, "--io-screen and --io-png go together"},
        {{"--stimulus", ""}, "bad value for --stimulus: "},
        {{"--pin", "XIRQ=0"}, "--pin XIRQ needs --exact: the pin exists in exact mode"},
        {{"--pin", "IRQ=low", "--exact"}, "bad value for --pin: IRQ=low: IRQ takes 0 or 1, not \"low\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        // A program name is added so that its absence cannot be the reason for the refusal. The
        // whole message is compared, not a part of it.
        args.push_back("p.s19");
        Options o;
        std::string error;
        EXPECT_FALSE(parse_options(args, o, error)) << c.error;
        EXPECT_EQ(error, c.error);
    }
    Options o;
    std::string error;
    // Accepted spellings: the value joined to its option by =, pin names in lower case, and a $
    // before a hex byte.
    ASSERT_TRUE(parse_options({"--pin=PA0=1", "--analog", "pe7=2.5", "--pin", "porte=$0F", "--pin", "irq=0", "--exact",
                               "p.s19"},
                              o, error))
        << error;
    // --pin and --analog fill one list in command-line order, so pe7 lands at index 1, between the
    // PA0 and PORTE entries. The size is asserted first because the lines below index up to 3.
    ASSERT_EQ(o.pins.size(), 4u);
    EXPECT_EQ(o.pins[3].pin, (PinId{PinId::irq}));
    EXPECT_EQ(o.pins[3].value, 0);
    EXPECT_EQ(o.pins[0].pin, (PinId{PinId::bit, Port::A, 0}));
    EXPECT_EQ(o.pins[1].pin, (PinId{PinId::analog, Port::E, 7}));
    EXPECT_EQ(o.pins[2].pin, (PinId{PinId::byte, Port::E, 0}));
    // $0F is read as hex, giving 15.
    EXPECT_EQ(o.pins[2].value, 15);
}

}  // namespace
}  // namespace korvu::run
