// The debugger core on real programs: where runs stop and why, step over and out, breakpoints by
// source line and label, the call chain, and the source lines found through the listing.
#include "debug/debugger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "debug/debug_host.h"
#include "debug/launch.h"

namespace korvu::debug {
namespace {

namespace fs = std::filesystem;

const std::string data_dir = (fs::path(KORVU_SOURCE_DIR) / "tests/debug/data").string();
const std::string examples = (fs::path(KORVU_SOURCE_DIR) / "examples").string();

struct TestHost : DebugHost {
    std::vector<std::string> panels;
    bool error_panel(std::string_view message, PanelKind kind) override {
        panels.emplace_back(message);
        return DebugHost::error_panel(message, kind);
    }
};

class Core : public ::testing::Test {
protected:
    TestHost host;
    Machine m{host};
    Debugger d{m};

    Core() { host.debugger = &d; }
    void load(const std::string& program, const std::string& start = {}) {
        LaunchSettings s;
        s.files.program = program;
        s.start = start;
        std::string error;
        ASSERT_TRUE(launch(d, s, error)) << error;
    }
    uint16_t label(const std::string& name) {
        auto at = d.program.labels().find(name);
        EXPECT_TRUE(at.has_value()) << name;
        return at.value_or(0);
    }
    uint16_t line(int n) {
        auto at = d.program.code_at_or_after(n);
        EXPECT_TRUE(at.has_value()) << n;
        return at ? at->address : 0;
    }
};

TEST_F(Core, LaunchStopsAtTheResetRoutineWithTheSourceBesideTheListing) {
    load(data_dir + "/calls.s19");
    EXPECT_EQ(m.pc, 0xE000);
    EXPECT_EQ(label("_start"), 0xE000);
    EXPECT_EQ(d.program.line_of(0xE000), 8);
    EXPECT_EQ(fs::path(d.program.source_path()).filename(), "calls.s");
    EXPECT_FALSE(d.program.source_is_listing());
    EXPECT_EQ(d.program.source_line(8), "_start: lds   #0x00ff");
    // A label on a line of its own is the address of the code after it.
    EXPECT_EQ(label("inner"), 0xE014);
    EXPECT_EQ(label("INNER"), 0xE014);  // any case when no spelling matches exactly
}

TEST_F(Core, ABreakpointOnALineWithoutCodeMovesToTheNextLineWithCode) {
    load(data_dir + "/calls.s19");
    struct Case {
        int asked, line;
        uint16_t address;
    } cases[] = {
        {1, 8, 0xE000},    // comments before the code
        {8, 8, 0xE000},    // a line with code stays
        {13, 14, 0xE00B},  // a line of data is no place to stop
        {15, 16, 0xE00D},  // an empty line
        {21, 22, 0xE014},  // a label alone on its line
    };
    for (const Case& c : cases) {
        auto at = d.program.code_at_or_after(c.asked);
        ASSERT_TRUE(at.has_value()) << c.asked;
        EXPECT_EQ(at->line, c.line) << c.asked;
        EXPECT_EQ(at->address, c.address) << c.asked;
    }
    EXPECT_FALSE(d.program.code_at_or_after(29).has_value());  // past the last code line
}

TEST_F(Core, ContinueStopsAtEachBreakpointThenAtWaiThenAtTheUnknownOpcode) {
    load(data_dir + "/calls.s19");
    d.set_breakpoints(by_source, {line(22)});  // inner: inca
    d.set_breakpoints(by_function, {label("count")});
    EXPECT_EQ(d.finish(Goal::run), Stop::breakpoint);
    EXPECT_EQ(m.pc, 0xE014);
    EXPECT_EQ(d.finish(Goal::run), Stop::breakpoint);  // the second call of inner
    EXPECT_EQ(m.pc, 0xE014);
    EXPECT_EQ(d.finish(Goal::run), Stop::breakpoint);
    EXPECT_EQ(m.pc, label("count"));
    EXPECT_EQ(d.finish(Goal::run), Stop::wai);
    EXPECT_EQ(m.qq, 0xE009);
    EXPECT_EQ(d.finish(Goal::run), Stop::unknown_opcode);
    EXPECT_EQ(m.qq, 0xE00A);
    // Replacing one kind leaves the others.
    d.set_breakpoints(by_source, {});
    EXPECT_FALSE(d.breakpoint_at(0xE014));
    EXPECT_TRUE(d.breakpoint_at(label("count")));
}

// The limit is looked at only on the machine's slow way: the step that reaches it must go that
// way, even in a loop whose every step comes from the cache and no peripheral is due.
TEST_F(Core, ACycleLimitEndsTheRunAtTheStepThatReachesIt) {
    m.mm(0, 0, 2);
    m.pwr_reset();
    m.poke(0x4000, 0x20);  // BRA * (3 cycles)
    m.poke(0x4001, 0xFE);
    m.pc = 0x4000;
    for (const int64_t wanted : {1000, 1001, 1002, 70000}) {
        SCOPED_TRACE(wanted);
        d.cycle_limit = m.cycles + wanted;
        EXPECT_EQ(d.finish(Goal::run), Stop::limit);
        EXPECT_GE(m.cycles, d.cycle_limit);
        EXPECT_LT(m.cycles, d.cycle_limit + 3);
    }
    d.cycle_limit = INT64_MAX;
    EXPECT_EQ(m.stop_cycle, INT64_MAX);  // the machine plans no limit outside the run
}

TEST_F(Core, AnEventFromTheHostEndsARunThatIsGoingNowhere) {
    load(data_dir + "/calls.s19", "done");
    d.cycle_limit = m.cycles + 1000;
    EXPECT_EQ(d.finish(Goal::run), Stop::limit);
    EXPECT_GE(m.cycles, d.cycle_limit);
    EXPECT_EQ(m.pc, label("done"));
    d.cycle_limit = INT64_MAX;
    d.step_limit = d.steps() + 10;
    EXPECT_EQ(d.finish(Goal::run), Stop::limit);
    d.step_limit = UINT64_MAX;
    // A pause asked for while running ends the run at the next slice.
    d.start(Goal::run);
    EXPECT_EQ(d.advance(1000), Stop::none);
    EXPECT_TRUE(d.running());
    d.pause();
    EXPECT_EQ(d.advance(1000), Stop::pause);
    EXPECT_FALSE(d.running());
    // A fatal error of the machine is the end of the program.
    d.start(Goal::run);
    m.mm(0, 0, 9);
    EXPECT_EQ(d.advance(1000), Stop::exit);
}

TEST_F(Core, StepOverRunsACallWholeAndStepOutReturnsFromTheRoutine) {
    load(data_dir + "/calls.s19");
    EXPECT_EQ(d.finish(Goal::over), Stop::step);  // lds
    EXPECT_EQ(d.finish(Goal::over), Stop::step);  // clra
    EXPECT_EQ(m.pc, 0xE004);
    EXPECT_EQ(d.finish(Goal::over), Stop::step);  // jsr outer, which calls inner twice
    EXPECT_EQ(m.pc, 0xE007);
    EXPECT_EQ(m.a, 3);
    EXPECT_EQ(m.sp, 0x00FF);
    EXPECT_TRUE(d.call_chain().empty());
    // Into count, then out of it.
    EXPECT_EQ(d.finish(Goal::instruction), Stop::step);
    EXPECT_EQ(m.pc, label("count"));
    ASSERT_EQ(d.call_chain().size(), 1u);
    EXPECT_EQ(d.call_chain()[0].return_to, 0xE009);
    EXPECT_EQ(d.finish(Goal::instruction), Stop::step);
    EXPECT_EQ(d.finish(Goal::out), Stop::step);
    EXPECT_EQ(m.pc, 0xE009);
    EXPECT_EQ(m.b, 0);  // the loop ran to its end
    EXPECT_TRUE(d.call_chain().empty());
}

TEST_F(Core, TheCallChainHoldsEachReturnAddressAndStepOutLeavesOneLevel) {
    load(data_dir + "/calls.s19");
    d.set_breakpoints(by_function, {label("inner")});
    EXPECT_EQ(d.finish(Goal::run), Stop::breakpoint);
    const auto& chain = d.call_chain();
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].return_to, 0xE007);  // after jsr outer
    EXPECT_EQ(chain[0].target, label("outer"));
    EXPECT_EQ(chain[1].return_to, 0xE011);  // after jsr inner
    EXPECT_EQ(chain[1].target, label("inner"));
    EXPECT_EQ(d.finish(Goal::out), Stop::step);
    EXPECT_EQ(m.pc, 0xE011);
    EXPECT_EQ(d.call_chain().size(), 1u);
    // A breakpoint inside a call being stepped over stops it, unless told otherwise.
    EXPECT_EQ(d.finish(Goal::over), Stop::breakpoint);  // bsr inner
    EXPECT_EQ(m.pc, label("inner"));
    d.finish(Goal::out);
    d.breakpoints_in_calls = false;
    load(data_dir + "/calls.s19", "E004");
    EXPECT_EQ(d.finish(Goal::over), Stop::step);
    EXPECT_EQ(m.pc, 0xE007);
}

TEST_F(Core, StepOutWithoutAKnownFrameEndsAfterTheRtsThatLeavesTheRoutine) {
    load(data_dir + "/calls.s19");
    d.finish(Goal::instruction);  // lds
    d.finish(Goal::instruction);  // clra
    d.finish(Goal::instruction);  // jsr outer
    d.calls.clear();              // as if the debugger had come in here
    d.finish(Goal::instruction);  // inca
    EXPECT_EQ(d.finish(Goal::out), Stop::step);  // passes the two calls of inner
    EXPECT_EQ(m.pc, 0xE007);
    EXPECT_EQ(m.a, 3);
}

TEST_F(Core, LineStepsGoOverOrIntoCallsWithSource) {
    load(data_dir + "/calls.s19", "E004");
    d.start(Goal::line_into);
    EXPECT_EQ(d.advance(100), Stop::step);
    EXPECT_EQ(m.pc, label("outer"));
    EXPECT_EQ(d.finish(Goal::line), Stop::step);  // inca
    EXPECT_EQ(d.finish(Goal::line), Stop::step);  // jsr inner, whole
    EXPECT_EQ(m.pc, 0xE011);
    EXPECT_EQ(d.program.line_of(m.pc), 18);
    // A line that branches to itself is a step of its own.
    load(data_dir + "/calls.s19", "done");
    EXPECT_EQ(d.finish(Goal::line), Stop::step);
    EXPECT_EQ(m.pc, label("done"));
}

TEST_F(Core, ALoopOnOneLineIsOneStepOfItsLine) {
    load(data_dir + "/calls.s19", "count");
    d.finish(Goal::line);  // ldab #3
    EXPECT_EQ(d.program.line_of(m.pc), 26);
    d.finish(Goal::line);  // decb
    d.finish(Goal::line);  // bne loop: back to decb
    EXPECT_EQ(d.program.line_of(m.pc), 26);
}

TEST_F(Core, WithoutSourceTheListingIsTheSourceAndWithoutAListingStepsAreInstructions) {
    const fs::path dir = fs::temp_directory_path() / ("korvu_debug_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::copy_file(data_dir + "/calls.s19", dir / "calls.s19", fs::copy_options::overwrite_existing);
    load((dir / "calls.s19").string());
    EXPECT_TRUE(d.program.source_path().empty());
    EXPECT_EQ(d.program.line_of(0xE000), 0);
    EXPECT_EQ(d.finish(Goal::line), Stop::step);  // one instruction
    EXPECT_EQ(m.pc, 0xE003);
    fs::copy_file(data_dir + "/calls.lst", dir / "calls.lst", fs::copy_options::overwrite_existing);
    load((dir / "calls.s19").string());
    EXPECT_TRUE(d.program.source_is_listing());
    const int at = d.program.line_of(0xE000);
    EXPECT_EQ(d.program.source_line(at).substr(0, 4), "   8");
    fs::remove_all(dir);
}

TEST_F(Core, TheLabelFieldsOfAFixedLayoutListingGiveTheLabels) {
    // The source begins at column 29, after the line number, address and object code.
    auto row = [](std::string columns, std::string_view source) { return columns.append(29 - columns.size(), ' ').append(source) + "\n"; };
    const std::string listing = row("0001", "* a comment") + row("0002", "ABC      EQU    $1000") +
                                row("0003 c000 86 41", "START    LDAA   #$41") + row("0004", "LOOP") +
                                row("0005 c002 20 fe", "         BRA    LOOP") + row("0006 c004 39", "END:     RTS");
    ListingIndex index;
    index.build(listing, ListingLayout::standard);
    Labels labels;
    labels.build(index, listing);
    EXPECT_EQ(labels.find("ABC"), 0x1000);
    EXPECT_EQ(labels.find("START"), 0xC000);
    EXPECT_EQ(labels.find("LOOP"), 0xC002);
    EXPECT_EQ(labels.find("END"), 0xC004);
    EXPECT_FALSE(labels.find("a").has_value());
    ASSERT_NE(labels.containing(0xC003), nullptr);
    EXPECT_EQ(labels.containing(0xC003)->name, "LOOP");
    EXPECT_EQ(labels.containing(0xBFFF), nullptr);  // the equate is no place of code
    EXPECT_EQ(listing_line_number(index.line(0), ListingLayout::standard), 3);
}

TEST_F(Core, AddressesAreLabelsOrHexadecimal) {
    load(data_dir + "/calls.s19");
    struct Case {
        const char* text;
        std::optional<uint16_t> at;
    } cases[] = {{"inner", 0xE014}, {"$e014", 0xE014}, {"0xE014", 0xE014}, {"e014", 0xE014},
                 {" done ", 0xE00B}, {"$12345", std::nullopt}, {"nothing", std::nullopt}, {"", std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(address_of(d.program, c.text), c.at) << c.text;
}

TEST_F(Core, TheDemoProgramsLabelsComeFromItsSymbolTable) {
    load(examples + "/demo.s19");
    EXPECT_EQ(label("_start"), 0xE000);
    EXPECT_EQ(label("program_table"), 0xE02E);
    EXPECT_EQ(label("ticks"), 0x0000);
    ASSERT_NE(d.program.labels().containing(0xE02A), nullptr);
    EXPECT_EQ(d.program.labels().containing(0xE02A)->name, "d1");
    EXPECT_EQ(d.program.line_of(0xE02E), 49);
}

TEST_F(Core, LineAndInstructionStepsRunAnInterruptHandlerWhole) {
    load(examples + "/demo.s19");
    d.set_breakpoints(by_function, {label("main")});
    ASSERT_EQ(d.finish(Goal::run), Stop::breakpoint);
    d.set_breakpoints(by_function, {});
    const uint16_t handlers = label("oc2_isr");
    const uint8_t toggles = m.peek(0x0002);
    for (Goal goal : {Goal::line, Goal::over, Goal::line_into}) {
        for (int i = 0; i < 400; ++i) {
            ASSERT_EQ(d.finish(goal), Stop::step);
            ASSERT_LT(m.pc, handlers) << "in a handler after step " << i;
            ASSERT_NE(d.program.line_of(m.pc), 0);
        }
    }
    EXPECT_NE(m.peek(0x0002), toggles);  // the output compare handler ran meanwhile
}

TEST_F(Core, InTheChipExactModeAWaitIsReportedOnceAndOneNothingEndsStopsTheRun) {
    LaunchSettings s;
    s.files.program = data_dir + "/calls.s19";
    s.exact = true;
    std::string error;
    ASSERT_TRUE(launch(d, s, error)) << error;
    EXPECT_EQ(d.finish(Goal::run), Stop::wai);
    EXPECT_EQ(m.qq, 0xE009);
    // Going on: the same wait is no new stop; with every interrupt masked it can never end.
    EXPECT_EQ(d.finish(Goal::run), Stop::pause);
    EXPECT_TRUE(m.waiting);
}

TEST_F(Core, AnOwnerThatStopsOnlyAtBreakpointsRunsThroughWaiAndUnknownOpcodes) {
    // As the session runs: its screen answers the prompts and messages.
    load(data_dir + "/calls.s19");
    d.stop_on_wai = d.stop_on_unknown = d.stop_on_hopeless = false;
    d.set_breakpoints(by_instruction, {label("done")});
    EXPECT_EQ(d.finish(Goal::run), Stop::breakpoint);
    EXPECT_EQ(m.pc, label("done"));
    // In the chip-exact mode a wait nothing can end goes on until the owner stops it.
    LaunchSettings s;
    s.files.program = data_dir + "/calls.s19";
    s.exact = true;
    std::string error;
    ASSERT_TRUE(launch(d, s, error)) << error;
    d.start(Goal::run);
    EXPECT_EQ(d.advance(100000), Stop::none);
    EXPECT_TRUE(m.waiting);
}

TEST_F(Core, AnOwnersStepFunctionMakesEveryStepAndCanEndTheRun) {
    load(data_dir + "/calls.s19");
    std::vector<uint16_t> seen;
    d.stepper = [&] {
        seen.push_back(m.pc);
        m.step();
    };
    // A step over runs the call through the owner's step, past a breakpoint inside it when
    // breakpoints in calls are not wanted.
    d.set_breakpoints(by_instruction, {label("inner")});
    d.breakpoints_in_calls = false;
    for (int i = 0; i < 2; ++i) EXPECT_EQ(d.finish(Goal::over), Stop::step);
    seen.clear();
    const uint64_t before = d.steps();
    EXPECT_EQ(d.finish(Goal::over), Stop::step);  // jsr outer
    EXPECT_EQ(m.pc, 0xE007);
    EXPECT_EQ(seen.size(), d.steps() - before);
    EXPECT_EQ(seen.front(), 0xE004);
    EXPECT_EQ(std::count(seen.begin(), seen.end(), label("inner")), 2);
    // The owner ends a run from its step: the reason it gives.
    d.breakpoints_in_calls = true;
    d.set_breakpoints(by_instruction, {});
    d.stepper = [&] {
        m.step();
        if (m.pc == label("loop")) d.end_run(Stop::step);
    };
    EXPECT_EQ(d.finish(Goal::run), Stop::step);
    EXPECT_EQ(m.pc, label("loop"));
    EXPECT_EQ(m.qq, label("count"));
}

TEST_F(Core, AMissingProgramOrStartIsAnError) {
    LaunchSettings s;
    std::string error;
    s.files.program = data_dir + "/missing.s19";
    EXPECT_FALSE(launch(d, s, error));
    EXPECT_NE(error.find("missing.s19"), std::string::npos);
    s.files.program = data_dir + "/calls.s19";
    s.start = "nowhere";
    EXPECT_FALSE(launch(d, s, error));
    EXPECT_NE(error.find("nowhere"), std::string::npos);
    s.start.clear();
    s.config = 0x42;
    EXPECT_FALSE(launch(d, s, error));
    EXPECT_NE(error.find("CONFIG 42"), std::string::npos);
}

}  // namespace
}  // namespace korvu::debug
