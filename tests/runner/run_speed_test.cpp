// korvu-run --speed: a paced run takes its E-cycles' time on the wall clock and writes the serial
// output as it comes, so BUFFALO's HELP text arrives at 9600 baud; bad speeds are refused.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

const std::string buffalo = std::string(KORVU_SHARED_DIR) + "/programs/buffalo/buf34.s19";

TEST_F(RunCli, ASpeedIsMaxOrANumberAboveZero) {
    for (const char* bad : {"0", "-1", "fast", "1001", "", "MAX"}) {
        SCOPED_TRACE(bad);
        const Outcome r = run({hello, "--speed", bad, "--until", "done"});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(std::string("bad value for --speed: ") + bad), std::string::npos) << r.err;
    }
    for (const char* good : {"max", "1000"}) {
        SCOPED_TRACE(good);
        EXPECT_EQ(run({hello, "--speed", good, "--until", "done", "--expect-sci", "Hello from the 68HC11\\r\\n"}).code, 0);
    }
}

// The time each byte of standard output came, from the start of the program.
struct Arrival {
    double seconds;
    char byte;
};

std::vector<Arrival> arrivals(const std::string& command) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    std::vector<Arrival> got;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return got;
    for (int c; (c = std::fgetc(p)) != EOF;)
        got.push_back({std::chrono::duration<double>(clock::now() - start).count(), char(c)});
    ::pclose(p);
    return got;
}

// A frame is 10 bits: 960 bytes a second. Pacing never runs ahead of the clock, so the lower
// bound on the time is firm; a loaded host may be late, so the upper one is generous.
TEST_F(RunCli, AtSpeedOneBuffalosHelpArrivesAtNineThousandSixHundredBaud) {
    const std::string chat = file("help.chat",
                                  "expect 2000000 Logical Operation\n"
                                  "wait 10000\n"
                                  "send \\r\n"
                                  "expect \\x00>\n"
                                  "send HELP\\r\n"
                                  "expect \\x00>\n");
    const std::vector<Arrival> got = arrivals("timeout 60 " + quote(KORVU_RUN_BIN) + " --speed 1 --board evb --fill 00 --sci-script " +
                                              quote(chat) + " " + quote(buffalo) + " 2>/dev/null");
    std::string text;
    for (const Arrival& a : got) text += a.byte;
    const std::size_t help = text.find("ASM [<addr>]");
    ASSERT_NE(help, std::string::npos) << text;
    const std::size_t end = text.rfind('>');
    ASSERT_GT(end, help + 800) << "the whole of the text";
    const double bytes = double(end - help), seconds = got[end].seconds - got[help].seconds;
    const double baud = bytes * 10 / seconds;
    EXPECT_GE(seconds, bytes * 10 / 9600 - 0.03) << baud << " baud";
    EXPECT_LE(seconds, 2.0 * bytes * 10 / 9600) << baud << " baud";
}

TEST_F(RunCli, APacedRunTakesItsCyclesTimeOnTheWallClock) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    // 600,000 E-cycles at 2 MHz: 0.3 s at speed 1, 0.6 s at half of it.
    const Outcome r = run({hello, "--speed", "0.5", "--cycles", "600000"});
    const double seconds = std::chrono::duration<double>(clock::now() - start).count();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_GE(seconds, 0.6 - 0.011);
    EXPECT_EQ(r.out, hello_text);
}

}  // namespace
}  // namespace korvu::test
