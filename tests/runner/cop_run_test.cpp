// The COP watchdog in a chip-exact korvu-run: cop_feed feeds it five times, then stops, and the
// report has each reset with its cycle and cause; a CONFIG that turns the watchdog on is refused
// in classic mode.
#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

using json = nlohmann::json;

const std::string cop_feed = runner_program("cop_feed");

TEST_F(RunCli, TheReportHasEachCopResetWithItsCycleAndCause) {
    // The last of five feeds clears the count at cycle 79,321 (in the third tick of E/2^15,
    // 32,768 cycles at the fastest rate): the count starts at the fourth and times out at its
    // end, 131,072. The reset restarts the divider and the program, which does the same again.
    json j = report({cop_feed, "--exact", "--config", "0B", "--cycles", "300000", "--expect-mem", "0000=02"}, 0);
    EXPECT_EQ(j["resets"], json::parse(R"([{"cycle":131072,"cause":"cop"},{"cycle":262144,"cause":"cop"}])"));
    EXPECT_EQ(j["reset_count"], 2);
    EXPECT_EQ(j["messages"][0], "COP watchdog timed out at cycle 131072: chip reset through $FFFA");
    // Fed all along (255 feeds, 5 M cycles), or with the watchdog off (CONFIG $0F): no reset.
    for (const char* config : {"0B", "0F"}) {
        SCOPED_TRACE(config);
        json fed = report({cop_feed, "--exact", "--config", config, "--poke", std::string("E028=") + (config[1] == 'B' ? "FF" : "05"),
                           "--cycles", "4000000", "--expect-mem", "0000=00"},
                          0);
        EXPECT_EQ(fed["resets"], json::array());
        EXPECT_EQ(fed["reset_count"], 0);
    }
}

TEST_F(RunCli, AConfigThatTurnsTheWatchdogOnNeedsExactMode) {
    for (const char* config : {"0B", "09", "08"}) {
        Outcome r = run({cop_feed, "--config", config, "--cycles", "1000"});
        EXPECT_EQ(r.code, 2);
        EXPECT_EQ(r.err, std::string("korvu-run: CONFIG ") + config +
                             " turns the COP watchdog on, which runs in exact mode: add --exact\n");
    }
    Outcome bad = run({cop_feed, "--exact", "--config", "0A", "--cycles", "1000"});
    EXPECT_EQ(bad.code, 2);
    EXPECT_EQ(bad.err, "korvu-run: CONFIG 0A places no EEPROM this chip knows\n");
}

}  // namespace
}  // namespace korvu::test
