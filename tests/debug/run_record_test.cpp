// The record of a run on the debugger core: executions, own and total cycles per address,
// branches taken, and the routines of the call chain, with every cycle accounted once.
#include "debug/run_record.h"

#include <gtest/gtest.h>

#include <numeric>

#include "debug/debug_host.h"
#include "debug/launch.h"
#include "tests/loader/elf_build.h"

namespace korvu::debug {
namespace {

class Recorded : public ::testing::Test {
protected:
    test::ElfFolder folder;
    DebugHost host;
    Machine m{host};
    Debugger d{m};

    Recorded() { host.debugger = &d; }
    void launch_source(const std::string& source, bool exact = false) {
        const std::string elf = folder.build("prog", source);
        ASSERT_FALSE(elf.empty());
        LaunchSettings s;
        s.files.program = elf;
        s.exact = exact;
        std::string error;
        ASSERT_TRUE(launch(d, s, error)) << error;
    }
    uint16_t label(const char* name) { return d.program.labels().find(name).value_or(0); }
    static uint64_t self_sum(const RunRecord& r) {
        uint64_t sum = 0;
        for (const RoutineRecord& x : r.routines()) sum += x.self;
        return sum;
    }
};

TEST_F(Recorded, CountsCyclesBranchesAndRoutinesOfALoopWithACall) {
    launch_source(test::elf_sample_source);
    RunRecord r(d, true);
    d.set_breakpoints(by_owner, {label("done")});
    EXPECT_EQ(d.finish(Goal::run), Stop::breakpoint);
    // lds 3, ldab 2, then three rounds of bsr 6, asla 2, rts 5, decb 2, bne 3.
    EXPECT_EQ(m.cycles, 59);
    EXPECT_EQ(r.cycles(), 59u);
    EXPECT_EQ(r.steps(), 17u);
    struct Case {
        uint16_t address;
        uint64_t count, self, total, taken;
    };
    const Case cases[] = {
        {0xE000, 1, 3, 3, 0},     // lds
        {0xE005, 3, 18, 39, 0},   // bsr twice: with the 7 cycles of each call
        {0xE008, 3, 9, 9, 2},     // bne loop: taken twice, fell through once
        {0xE00C, 3, 6, 6, 0},     // asla
        {0xE00A, 0, 0, 0, 0},     // done: the stop, not run
    };
    for (const Case& c : cases) {
        const AddressRecord a = r.at(c.address);
        EXPECT_EQ(a.count, c.count) << std::hex << c.address;
        EXPECT_EQ(a.self, c.self) << std::hex << c.address;
        EXPECT_EQ(a.total, c.total) << std::hex << c.address;
        EXPECT_EQ(a.taken, c.taken) << std::hex << c.address;
    }
    const std::vector<RoutineRecord> routines = r.routines();
    ASSERT_EQ(routines.size(), 2u);
    EXPECT_EQ(routines[0].address, 0xE000);  // the start's
    EXPECT_EQ(routines[0].self, 59u - 21u);
    EXPECT_EQ(routines[0].total, 59u);
    EXPECT_EQ(routines[0].calls, 0u);
    EXPECT_EQ(routines[1].address, label("twice"));
    EXPECT_EQ(routines[1].self, 21u);  // asla and rts, three times
    EXPECT_EQ(routines[1].total, 21u);
    EXPECT_EQ(routines[1].calls, 3u);
    EXPECT_EQ(self_sum(r), r.cycles());
}

TEST_F(Recorded, ARecursionCountsItsCyclesOnceAndAnInterruptIsARoutineOfItsOwn) {
    // count: calls itself while A is not zero; SWI (exact mode) enters its handler.
    launch_source(
        "        .sect .text\n"
        "        .globl _start\n"
        "_start: lds   #0x00ff\n"
        "        ldaa  #2\n"
        "        bsr   count\n"
        "        swi\n"
        "done:   bra   done\n"
        "count:  tsta\n"
        "        beq   back\n"
        "        deca\n"
        "        bsr   count\n"
        "back:   rts\n"
        "handler: nop\n"
        "        rti\n"
        "        .sect .vectors\n"
        "        .org  0x20\n"
        "        .word handler\n"
        "        .org  0x28\n"
        "        .word _start\n",
        true);
    RunRecord r(d, true);
    d.set_breakpoints(by_owner, {label("done")});
    EXPECT_EQ(d.finish(Goal::run), Stop::breakpoint);
    EXPECT_EQ(m.a, 0);  // counted down (and given back by the RTI)
    const std::vector<RoutineRecord> routines = r.routines();
    ASSERT_EQ(routines.size(), 3u);
    const RoutineRecord& count = routines[1];
    EXPECT_EQ(count.address, label("count"));
    EXPECT_EQ(count.calls, 3u);
    // Three activations, nested: tsta 2 + beq 3 (+ deca 2 + bsr 6 in the two outer) + rts 5.
    EXPECT_EQ(count.self, 3u * (2 + 3 + 5) + 2u * (2 + 6));
    EXPECT_EQ(count.total, count.self);  // the recursion is counted once
    const RoutineRecord& handler = routines[2];
    EXPECT_EQ(handler.address, label("handler"));
    EXPECT_EQ(handler.calls, 1u);
    EXPECT_EQ(handler.self, 2u + 12u);  // nop, rti; the SWI's stacking is the caller's
    EXPECT_EQ(self_sum(r), r.cycles());
    EXPECT_EQ(routines[0].total, r.cycles());
    EXPECT_EQ(r.cycles(), uint64_t(m.cycles));
}

TEST_F(Recorded, AStepByStepGoalIsRecordedAlikeAndARecordGoneLeavesTheRunAlone) {
    launch_source(test::elf_sample_source);
    {
        RunRecord r(d, false);
        EXPECT_EQ(d.record, &r);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(d.finish(Goal::instruction), Stop::step);  // lds, ldab, bsr, asla
        EXPECT_EQ(r.steps(), 4u);
        EXPECT_EQ(r.at(0xE005).count, 1u);
        EXPECT_EQ(r.at(0xE00C).self, 2u);
        EXPECT_TRUE(r.routines().empty());  // not asked for
    }
    EXPECT_EQ(d.record, nullptr);
    EXPECT_EQ(d.finish(Goal::instruction), Stop::step);
}

}  // namespace
}  // namespace korvu::debug
