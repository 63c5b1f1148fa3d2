// Matching data breakpoints against what a program does to its bytes.
#include <gtest/gtest.h>

#include "cpu/machine.h"
#include "debug/data_breakpoints.h"

namespace korvu::debug {
namespace {

// Drives data breakpoints by hand: the tests poke bytes into a machine, report writes where needed
// and call check as if an instruction had just run. Arming records the byte a later check compares
// with, and each check moves that starting point on, so the same value is not reported twice as a
// change.
struct Quiet : Host {};

TEST(DataBreakpoints, EachConditionStopsWhenItHolds) {
    struct Case {
        const char* name;
        DataBreakpoint bp;
        // For equals $5A, starting from 0, the second value hits, the repeated $5A does not, and
        // $5A hits again after $11 came between.
        std::vector<int> values;  // written to $0040 before each check, -1: nothing written
        std::vector<bool> hits;   // after each
    };
    const Case cases[] = {
        {"written, also with the value it holds", {0x40, DataCondition::written, 0}, {0x00, -1, 0x07}, {true, false, true}},
        {"changed", {0x40, DataCondition::changed, 0}, {0x00, 0x01, 0x01, -1, 0x00}, {false, true, false, false, true}},
        {"equals, when it comes to hold it", {0x40, DataCondition::equals, 0x5A}, {0x10, 0x5A, 0x5A, 0x11, 0x5A}, {false, true, false, false, true}},
        {"none only watches", {0x40, DataCondition::none, 0}, {0x01, 0x02}, {false, false}},
        {"another byte", {0x41, DataCondition::written, 0}, {0x01, 0x02}, {false, false}},
    };
    for (const Case& c : cases) {
        Quiet host;
        Machine m(host);
        m.mm(0, 0, 2);
        m.poke(0x40, 0x00);
        DataBreakpoints d;
        d.arm({c.bp}, m);
        // A breakpoint that only watches does not count as armed, so any() stays false for it.
        EXPECT_EQ(d.any(), c.bp.condition != DataCondition::none) << c.name;
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            if (c.values[i] >= 0) {
                m.poke(0x40, uint8_t(c.values[i]));
                // The written condition depends on this report rather than on the value: storing
                // $00 over $00 still hits, and a round with -1 does not.
                d.written(0x40);
            }
            const auto hit = d.check(m);
            EXPECT_EQ(hit.has_value(), c.hits[i]) << c.name << " check " << i;
            if (hit) {
                EXPECT_EQ(hit->breakpoint, c.bp) << c.name;
                EXPECT_EQ(hit->after, m.peek(c.bp.address)) << c.name;
            }
        }
    }
}

TEST(DataBreakpoints, ChangedCountsFromWhenItWasArmed) {
    Quiet host;
    Machine m(host);
    m.mm(0, 0, 2);
    m.poke(0x40, 0x01);
    DataBreakpoints d;
    d.arm({{0x40, DataCondition::changed, 0}}, m);
    m.poke(0x40, 0x02);  // an edit between two commands...
    // Arming the same breakpoint again takes $02 as the new starting value; without it the check
    // below would report the edit from $01.
    d.arm({{0x40, DataCondition::changed, 0}}, m);  // ...is no change by execution
    EXPECT_FALSE(d.check(m));
    // No write is reported here, so the change is found by comparing the byte with the remembered
    // one.
    m.poke(0x40, 0x03);
    const auto hit = d.check(m);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->before, 0x02);
    EXPECT_EQ(hit->after, 0x03);
}

TEST(DataBreakpoints, ConditionsHaveNamesAndMarks) {
    // Each name must lead back to its own condition, so two conditions can't share a name.
    for (DataCondition c : {DataCondition::none, DataCondition::written, DataCondition::changed, DataCondition::equals})
        EXPECT_EQ(condition_of(condition_name(c)), c);
    EXPECT_FALSE(condition_of("sometimes"));
    EXPECT_EQ(condition_mark(DataCondition::written), 'W');
    EXPECT_EQ(condition_mark(DataCondition::none), ' ');
}

}  // namespace
}  // namespace korvu::debug
