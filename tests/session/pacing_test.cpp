// The speed of a session's run: a paced run keeps to the clock by waiting for keys (a key still
// stops it at once), the Clock menu's dialog sets the speed and refuses what is none, and the
// live screens' key steps through a few speeds.
#include <gtest/gtest.h>

#include "platform/keys.h"
#include "tests/session/session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

struct PacingTest : SessionFixture {
    PacingTest() {
        load_demo();
        m.sp = 0x00FF;
        m.pc = 0x0000;
        m.poke(0x0000, 0x01);  // NOP
        m.poke(0x0001, 0x20);  // BRA back to it
        m.poke(0x0002, 0xFD);
        m.cycles = 0;
    }
};

// On the virtual clock: a key typed a second after the start stops a run that has gone a
// second of E-cycles at its speed (within a slice), and the run spent that second waiting.
TEST_F(PacingTest, APacedRunGoesItsSpeedAndAKeyStopsItWhenTyped) {
    for (const double speed : {1.0, 0.5, 3.0}) {
        SCOPED_TRACE(speed);
        m.cycles = 0;
        s->run_speed = speed;
        const int64_t start = be.vclock().now_ms();
        be.push_key(key::of_char('x'), start + 1000);
        s->run();
        EXPECT_EQ(be.vclock().now_ms(), start + 1000) << "the key ended the wait at once";
        const double expected = 2e6 * speed;  // E = 2 MHz
        EXPECT_GE(double(m.cycles), expected - 2e4 * speed);
        EXPECT_LE(double(m.cycles), expected + 2e4 * speed);
        EXPECT_EQ(plat.peek_key(), 0) << "the key that stops a run is consumed";
        EXPECT_EQ(s->debugger.slice_end, INT64_MAX) << "the slices' end is the run's alone";
    }
}

TEST_F(PacingTest, AtMaxTheRunNeverWaits) {
    s->run_speed = 0.0;
    const int64_t start = be.vclock().now_ms();
    be.push_key(key::of_char('x'));
    s->run();
    EXPECT_EQ(be.vclock().now_ms(), start);
    EXPECT_GT(m.cycles, 1000);
}

TEST_F(PacingTest, TheClockMenusDialogSetsTheSpeedAndRefusesWhatIsNone) {
    struct Case {
        const char* typed;
        double speed;
        const char* said;
    };
    const Case cases[] = {
        {"0.5\r", 0.5, "Speed of a run: 0.5 x the E-clock"},
        {"max\r", 0.0, "Speed of a run: max"},
        {"2\r", 2.0, "Speed of a run: 2 x the E-clock"},
        // Refused: the dialog asks again; Esc leaves the speed as it was.
        {"fast\r\x1b", 2.0, "Error: the speed must be max, or a number above 0 and at most 1000"},
        {"0\r\x1b", 2.0, "Error: the speed must be max, or a number above 0 and at most 1000"},
        {"1001\r\x1b", 2.0, "Error: the speed must be max, or a number above 0 and at most 1000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        messages.clear();
        const int bells = be.bells;
        // The field holds the speed as it stands: clear it first.
        for (int i = 0; i < 8; ++i) be.push_key(key::of_char('\b'));
        be.push_text(c.typed);
        s->command(16);  // Ctrl-P
        EXPECT_DOUBLE_EQ(s->run_speed, c.speed);
        EXPECT_TRUE(said(c.said));
        if (std::string(c.said).rfind("Error", 0) == 0) {
            EXPECT_GT(be.bells, bells);
        }
    }
}

TEST_F(PacingTest, TheLiveScreensKeyStepsThroughAFewSpeedsAndBackToMax) {
    s->run_speed = 0.0;
    std::vector<std::string> seen;
    for (int i = 0; i < 7; ++i) {
        s->next_run_speed();
        seen.push_back(s->run_speed_text());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "0.5", "0.1", "2", "10", "max", "1"}));
    s->run_speed = 0.3;  // given on the command line: not one of them
    s->next_run_speed();
    EXPECT_EQ(s->run_speed_text(), "max");
}

}  // namespace
}  // namespace korvu::test
