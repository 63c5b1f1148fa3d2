// The conditions and hit counts of breakpoints as korvu-dap understands them.
#include "dap/expression.h"

#include <gtest/gtest.h>

#include "tests/recording_host.h"

namespace korvu::dap {
namespace {

// Parses breakpoint conditions and hit counts from text and checks the result against known
// answers. Conditions are evaluated on a machine whose registers and one memory byte are set
// beforehand; hit counts need only the number of the hit. Both parsers return an empty optional
// for text they can't read, and a condition must also leave an error message.
TEST(BreakConditions, EachComparisonOfRegistersMemoryAndValues) {
    test::RecordingHost host;
    Machine m{host};
    m.mm(0, 0, 2);
    // A is the high byte of D, so with B still zero "D == $1200" holds, while "b" alone is false.
    m.a = 0x12;
    m.x = 0x0100;
    m.poke(0x0040, 3);
    const debug::Program none;
    struct Case {
        const char* text;
        bool holds;
    } cases[] = {
        {"A == $12", true}, {"a = #18", true}, {"A != 12", false} /* plain digits are hexadecimal */, {"x > $FF", true}, {"X >= 0x100", true},
        {"X < 0x100", false}, {"x <= %100000000", true}, {"[$40] >= 3", true}, {"[0x40] > 3", false},
        {"b", false}, {"[$40]", true}, {"D == $1200", true}, {"cc == ccr", true},
    };
    for (const Case& c : cases) {
        std::string error;
        const std::optional<Condition> cond = Condition::parse(none, c.text, error);
        ASSERT_TRUE(cond) << c.text << ": " << error;
        EXPECT_EQ(cond->holds(m), c.holds) << c.text;
    }
    for (const char* bad : {"", "A ==", "== 3", "Q > 1", "[nowhere] == 1", "A == $10000"}) {
        std::string error;
        EXPECT_FALSE(Condition::parse(none, bad, error)) << bad;
        EXPECT_FALSE(error.empty()) << bad;
    }
}

TEST(BreakConditions, HitCountsStopFromAtOrEveryNthHit) {
    struct Case {
        const char* text;
        const char* stops;  // at hits 1..6
    } cases[] = {
        {"3", "..XXXX"}, {">= 3", "..XXXX"}, {"== 3", "..X..."}, {"=3", "..X..."}, {"> 3", "...XXX"},
        {"< 3", "XX...."}, {"<= 3", "XXX..."}, {"% 2", ".X.X.X"},
    };
    for (const Case& c : cases) {
        std::string error, got;
        const std::optional<HitCondition> h = HitCondition::parse(c.text, error);
        ASSERT_TRUE(h) << c.text << ": " << error;
        // Hits count from 1, so the first character stands for hit 1: "% 2" marks hits 2, 4 and 6
        // and gives ".X.X.X".
        for (uint64_t hit = 1; hit <= 6; ++hit) got += h->holds(hit) ? 'X' : '.';
        EXPECT_EQ(got, c.stops) << c.text;
    }
    for (const char* bad : {"", "x", "% 0", ">=", "-1", "1.5"}) {
        std::string error;
        EXPECT_FALSE(HitCondition::parse(bad, error)) << bad;
    }
}

}  // namespace
}  // namespace korvu::dap
