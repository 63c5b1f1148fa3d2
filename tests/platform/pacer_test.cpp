#include "platform/pacer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

using namespace korvu::platform;

namespace {

constexpr double e_2mhz = 2'000'000.0;

// Runs slice by slice from `from` to `to`, each slice costing the host `work_ms` of wall time,
// pacing after each; returns the cycle reached.
int64_t run(Pacer& pacer, VirtualClock& clock, int64_t from, int64_t to, int64_t work_ms = 0) {
    int64_t c = from;
    while (c < to) {
        c = std::min(pacer.slice_end(c), to);
        clock.sleep_ms(work_ms);
        pacer.pace(c);
    }
    return c;
}

struct PacerTest : ::testing::Test {
    VirtualClock clock;
    Pacer pacer{clock};
};

TEST_F(PacerTest, AtMaxSpeedItNeverWaitsNorCutsTheRun) {
    pacer.set(0.0, e_2mhz);
    EXPECT_FALSE(pacer.paced());
    pacer.start(0);
    EXPECT_EQ(pacer.slice_end(5), INT64_MAX);
    EXPECT_EQ(pacer.wait_ms(1'000'000'000), 0);
    pacer.set(1.0, 0.0);  // no clock to pace to
    EXPECT_FALSE(pacer.paced());
}

// The wall time a run takes is its cycles at the speed, whatever the slices and the host's own
// share of each: the waits are measured from the start, so their rounding never adds up.
TEST_F(PacerTest, ARunTakesItsCyclesAtTheSpeedWithoutDrift) {
    struct Case {
        double speed;
        double hz;
        int64_t cycles;
        int64_t work_ms;
        int64_t wall_ms;
    };
    const Case cases[] = {
        {1.0, e_2mhz, 20'000'000, 0, 10'000},  // 10 s of the chip in 10 s
        {0.5, e_2mhz, 2'000'000, 0, 2'000},    // half speed: twice as long
        {2.0, e_2mhz, 2'000'000, 0, 500},
        {1.0, e_2mhz, 2'000'000, 3, 1'000},    // the host's 3 ms a slice come out of the waits
        {1.0, 1'000'000.0, 3'333'333, 0, 3'334},  // a 1 MHz E-clock; the last part-ms rounded up
        {0.001, e_2mhz, 2'000, 0, 1'000},      // a crawl: 2 E-cycles a millisecond
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " x " + std::to_string(c.hz) + " Hz");
        VirtualClock fresh;
        Pacer p(fresh);
        p.set(c.speed, c.hz);
        p.start(0);
        EXPECT_EQ(run(p, fresh, 0, c.cycles, c.work_ms), c.cycles);
        EXPECT_EQ(fresh.now_ms(), c.wall_ms);
    }
}

TEST_F(PacerTest, ASliceIsTenMillisecondsOfTheRunAndAtLeastOneCycle) {
    pacer.set(1.0, e_2mhz);
    EXPECT_EQ(pacer.slice_end(100), 100 + 20'000);
    pacer.set(0.00001, e_2mhz);  // 0.02 cycles a millisecond
    EXPECT_EQ(pacer.slice_end(100), 101);
}

TEST_F(PacerTest, NeverLetsTheRunGoOnBeforeItsTime) {
    pacer.set(1.0, e_2mhz);
    pacer.start(0);
    EXPECT_EQ(pacer.wait_ms(0), 0);
    EXPECT_EQ(pacer.wait_ms(1), 1);  // half a microsecond is still a millisecond to wait
    EXPECT_EQ(pacer.wait_ms(2'000), 1);
    EXPECT_EQ(pacer.wait_ms(2'001), 2);
    clock.sleep_ms(1);
    EXPECT_EQ(pacer.wait_ms(2'000), 0);
}

// A host that falls a little behind makes it up; one far behind (a dialog stood over the run,
// the host was stopped) starts again from the present instead of running the lost time in a
// burst.
TEST_F(PacerTest, ASmallLagIsMadeUpALargeOneIsGivenUp) {
    pacer.set(1.0, e_2mhz);
    pacer.start(0);
    clock.sleep_ms(100);  // the host stood 100 ms at cycle 0
    EXPECT_EQ(pacer.wait_ms(100'000), 0);  // 50 ms of the run, due long ago
    EXPECT_EQ(pacer.wait_ms(400'000), 100);  // the start still holds: cycle 400,000 is due at 200 ms

    clock.sleep_ms(Pacer::max_lag_ms + 300);  // now 400 ms past 200 ms: too far behind
    const int64_t now = clock.now_ms();
    EXPECT_EQ(pacer.wait_ms(400'000), 0);
    EXPECT_EQ(pacer.wait_ms(420'000), 10);  // measured from the present, not from the first start
    EXPECT_EQ(run(pacer, clock, 400'000, 2'400'000), 2'400'000);
    EXPECT_EQ(clock.now_ms(), now + 1'000);
}

// The cycle count going back (a reset of the count, a restored session) or a new speed starts the
// pacing again where the run stands.
TEST_F(PacerTest, ANewSpeedOrACountGoneBackStartsAgain) {
    pacer.set(1.0, e_2mhz);
    pacer.start(1'000'000);
    EXPECT_EQ(pacer.wait_ms(500), 0);
    EXPECT_EQ(pacer.wait_ms(2'500), 1);  // from cycle 500 now

    pacer.set(0.5, e_2mhz);
    EXPECT_DOUBLE_EQ(pacer.speed(), 0.5);
    EXPECT_EQ(pacer.wait_ms(7'000'000), 0);  // the first look at the new speed is its start
    EXPECT_EQ(pacer.wait_ms(7'001'000), 1);
    EXPECT_EQ(pacer.wait_ms(8'000'000), 1'000);
}

TEST(SpeedText, ReadsMaxAndNumbersAboveZeroAndWritesThemBack) {
    struct Case {
        const char* text;
        bool ok;
        double speed;
        const char* written;
    };
    const Case cases[] = {
        {"1", true, 1.0, "1"},          {"0.5", true, 0.5, "0.5"},
        {"2.25", true, 2.25, "2.25"},   {"max", true, 0.0, "max"},
        {"1000", true, 1000.0, "1000"}, {"1e-3", true, 0.001, "0.001"},
        {"0", false, 0, nullptr},       {"-1", false, 0, nullptr},
        {"+1", false, 0, nullptr},      {"", false, 0, nullptr},
        {" 1", false, 0, nullptr},      {"1 ", false, 0, nullptr},
        {"1x", false, 0, nullptr},      {"MAX", false, 0, nullptr},
        {"nan", false, 0, nullptr},     {"inf", false, 0, nullptr},
        {"1001", false, 0, nullptr},    {"1e-400", false, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double speed = -7.0;
        ASSERT_EQ(parse_speed(c.text, speed), c.ok);
        if (!c.ok) {
            EXPECT_EQ(speed, -7.0);  // left alone
            continue;
        }
        EXPECT_DOUBLE_EQ(speed, c.speed);
        char buffer[32];
        EXPECT_STREQ(speed_text(speed, buffer), c.written);
    }
}

}  // namespace
