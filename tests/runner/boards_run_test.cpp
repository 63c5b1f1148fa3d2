// korvu-run on boards: the bundled boards listed and each running a program written for it, the
// command line's options after a board's, a faulty board refused, and a device alone on the
// command line wired as a board's would be.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

using BoardsRun = RunCli;

const std::string examples = (fs::path(KORVU_SOURCE_DIR) / "examples").string();
const bool have_buffalo = fs::exists(fs::path(KORVU_BINARY_DIR) / "buffalo/buf34.s19");

TEST_F(BoardsRun, ListNamesEachBundledBoardWithItsDescription) {
    const Outcome r = run({"--board", "list"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> names;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t gap = line.find("  ");
        ASSERT_NE(gap, std::string::npos) << line;
        EXPECT_GT(line.find_first_not_of(' ', gap), gap) << "no description: " << line;
        names.push_back(line.substr(0, gap));
    }
    EXPECT_EQ(names, (std::vector<std::string>{"bare", "cme11", "ct6811", "evb", "evbu"}));
    EXPECT_NE(r.out.find("evb     Motorola EVB: BUFFALO 3.4 at $E000, OC5 wired to XIRQ\n"), std::string::npos) << r.out;
}

// With no program named, the evb runs its BUFFALO image: the banner, then a command answered.
TEST_F(BoardsRun, TheEvbRunsBuffaloWithNoProgramNamed) {
    if (!have_buffalo) GTEST_SKIP() << "no BUFFALO image";
    const std::string chat = file("md.chat", "expect 2000000 Logical Operation\nwait 10000\nsend \\r\n"
                                             "expect 2000000 \\x00>\nsend MD E000\\r\nexpect 2000000 \\x00>\n");
    const nlohmann::json j = report({"--board", "evb", "--sci-script", chat, "--sci-out", file("sci.out")}, 0);
    EXPECT_EQ(j["board"], "evb");
    EXPECT_EQ(j["mode"], "exact");
    EXPECT_EQ(fs::path(j["program"].get<std::string>()).filename(), "buf34.s19");
    const std::string sci = j["sci"].get<std::string>();
    EXPECT_NE(sci.find("BUFFALO 3.4"), std::string::npos) << sci;
    EXPECT_NE(sci.find("E000 "), std::string::npos) << sci;  // the memory shown
}

// The evbu's boot jumper holds PE0 low: BUFFALO. Tied high on the command line, BUFFALO goes to
// the program in the EEPROM at $B600 at once.
TEST_F(BoardsRun, TheEvbuBootJumperOnPe0IsTheCommandLinesToChange) {
    if (!have_buffalo) GTEST_SKIP() << "no BUFFALO image";
    const std::vector<std::string> eeprom = {"--poke", "B600=86,5A,20,FE", "--until", "B602", "--cycles", "400000",
                                             "--sci-out", file("sci.out")};
    std::vector<std::string> jumper = {"--board", "evbu", "--pin", "PE0=1"};
    jumper.insert(jumper.end(), eeprom.begin(), eeprom.end());
    const nlohmann::json high = report(jumper, 0);
    EXPECT_EQ(high["stop"], "until");
    EXPECT_EQ(high["registers"]["a"], "5A");
    std::vector<std::string> as_made = {"--board", "evbu"};
    as_made.insert(as_made.end(), eeprom.begin(), eeprom.end());
    const nlohmann::json low = report(as_made, 5);  // BUFFALO waits for a command: the limit
    EXPECT_EQ(low["stop"], "cycles");
    EXPECT_NE(low["sci"].get<std::string>().find("BUFFALO 3.4"), std::string::npos) << low["sci"];
}

// The bootstrap loader takes the program over the serial line and runs it from $0000: the
// program is in memory only because the loader put it there.
TEST_F(BoardsRun, TheBootstrapBoardRunsTheProgramItsLoaderReceived) {
    const nlohmann::json j = report({"--board", "ct6811", examples + "/boot.asm", "--until", "DONE", "--sci-out",
                                     file("sci.out")}, 0);
    EXPECT_EQ(j["chip_mode"], "bootstrap");
    const std::string sci = j["sci"].get<std::string>();
    EXPECT_EQ(sci.substr(sci.size() - 25), "loaded by the bootstrap\r\n");
    EXPECT_EQ(j["registers"]["pc"], "0012");
}

TEST_F(BoardsRun, TheLcdBoardShowsItsProgramsGreetingAndScansItsKeypad) {
    const nlohmann::json j = report({"--board", "cme11", examples + "/keylcd.asm", "--until", "SCANNED", "--sci-out",
                                     file("sci.out")}, 0);
    EXPECT_EQ(j["chip_mode"], "expanded");
    ASSERT_EQ(j["devices"].size(), 2u);
    EXPECT_EQ(j["devices"][0]["name"], "lcd20x4");
    EXPECT_EQ(j["devices"][0]["lines"][0], "CME-11 keypad:      ");
    EXPECT_EQ(j["devices"][1]["name"], "keypad4x4");
    // The scan drove each row in turn: PD5 the last one high.
    EXPECT_EQ(j["pins"]["PORTD"].get<std::string>().substr(0, 1), "2") << j["pins"];
}

// The bare chip: a program of its own, in the chip-exact single-chip mode, nothing wired.
TEST_F(BoardsRun, TheBareChipRunsAProgramAlone) {
    const nlohmann::json j = report({"--board", "bare", hello, "--until", "done", "--expect-sci", hello_text}, 0);
    EXPECT_EQ(j["board"], "bare");
    EXPECT_EQ(j["mode"], "exact");
    EXPECT_EQ(j["chip_mode"], "single");
    EXPECT_TRUE(j["devices"].empty());
}

TEST_F(BoardsRun, TheCommandLineAddsToTheBoardOrReplacesItsValues) {
    // A second LCD beside the board's two devices, and a clock of its own: the LCD's reset
    // (10 ms) is 40000 cycles at 4 MHz, twice what the board's 2 MHz would take.
    const nlohmann::json j = report({"--clock", "4", "--board", "cme11", "--device", "lcd16x2@C000", "--mode", "expanded",
                                     examples + "/keylcd.asm", "--until", "SCANNED", "--sci-out", file("sci.out")}, 0);
    ASSERT_EQ(j["devices"].size(), 3u);
    EXPECT_EQ(j["devices"][2]["name"], "lcd16x2");
    EXPECT_GT(j["cycles"].get<int64_t>(), 40'000);
    // A map of the command line's own that overlaps the board's is refused.
    const Outcome r = run({"--board", "cme11", "--map", "C000-C0FF=ram", examples + "/keylcd.asm"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "korvu-run: 8000-FFFF=ram and C000-C0FF=ram overlap\n");
}

TEST_F(BoardsRun, AFaultyOrUnknownBoardIsRefusedBeforeAnythingRuns) {
    const std::string bad = file("bad.board", "description=mine\nclock=fast\n");
    struct Row {
        std::vector<std::string> args;
        std::string error;
    };
    const Row rows[] = {
        {{"--board", bad, hello},
         "korvu-run: --board " + bad + ": " + bad + ": line 2, column 7: clock is the E-clock in MHz, above 0 and at "
         "most 1000, not \"fast\"\n"},
        {{"--board", "nosuch", hello},
         "korvu-run: --board nosuch: no board \"nosuch\" (--board list names the bundled ones; a file of your own is "
         "named by its path, such as ./nosuch.board)\n"},
        {{"--board", "bare", "--board", "evb", hello}, "korvu-run: more than one --board given\n"},
        {{"--board", "bare"}, "korvu-run: no program file given, and the board has none\n"},
    };
    for (const Row& row : rows) {
        const Outcome r = run(row.args);
        EXPECT_EQ(r.code, 2) << row.error;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), row.error);
    }
}

// A device given alone is wired as a board's: the chip-exact mode, without --exact.
TEST_F(BoardsRun, ADeviceAloneIsWiredInTheExactMode) {
    const nlohmann::json j = report({examples + "/spi595.s19", "--device", "hc595@spi:latch=PA4", "--until", "E02B",
                                     "--sci-out", file("sci.out")}, 0);
    EXPECT_EQ(j["mode"], "exact");
    ASSERT_EQ(j["devices"].size(), 1u);
    EXPECT_EQ(j["devices"][0]["outputs"], "A5");
}

}  // namespace
}  // namespace korvu::test
