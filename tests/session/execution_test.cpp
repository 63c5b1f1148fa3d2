// The execution commands on the example program: step through the reset vector, run to a
// breakpoint or a key, trace, step over a call, reset, the start address and clock prompts.
#include "platform/keys.h"
#include "session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

constexpr uint16_t kMain = 0xE020;          // main: ldaa toggles
constexpr uint16_t kBsrTable = 0xE01E;      // bsr program_table
constexpr uint16_t kJsrDelay = 0xE023;      // jsr delay
constexpr uint16_t kProgramTable = 0xE02E;  // program_table: (calls wait10ms)

struct ExecutionTest : SessionFixture {
    void SetUp() override {
        load_demo();
        m.pc = 0xFFFE;
        s->start_add_text = "fffe";
        messages.clear();
    }
    // Steps until pc reaches `at`, stepping over the EEPROM routine's 10 ms waits.
    void step_to(uint16_t at) {
        for (int i = 0; i < 1000 && m.pc != at; ++i) {
            if (m.pc == kBsrTable && at != kBsrTable && at < kProgramTable)
                s->skip();
            else
                s->step();
        }
        ASSERT_EQ(m.pc, at);
        messages.clear();
    }
};

TEST_F(ExecutionTest, ConvertReadsHexOfEitherCaseAndCountsBadDigitsAsZero) {
    struct Case {
        const char* text;
        uint16_t value;
        bool complaint;
    };
    for (const Case& c : {Case{"fffe", 0xFFFE, false}, Case{"FFFE", 0xFFFE, false},
                          Case{"E000", 0xE000, false}, Case{"7", 7, false},
                          Case{"FFFE0", 0, false}, Case{"", 0, false}, Case{"1G2", 0x102, true}}) {
        messages.clear();
        EXPECT_EQ(s->convert(c.text), c.value) << c.text;
        EXPECT_EQ(said("ERROR: Bad hexadecimal value entered, only use 0\x1d"
                       "F"),
                  c.complaint)
            << c.text;
    }
}

TEST_F(ExecutionTest, StartAddressPromptDefaultsToTheResetVectorAndTakesFourDigits) {
    be.push_key(key::enter);
    ASSERT_EQ(s->get_load_address(), 1);
    EXPECT_EQ(m.pc, 0xFFFE);
    EXPECT_EQ(s->start_add_text, "fffe");

    // Five digits are no address (the field takes a label's length): said, and asked again.
    const int bells = be.bells;
    be.push_text("E0101");
    be.push_key(key::enter);
    be.push_text("E010");
    be.push_key(key::enter);
    ASSERT_EQ(s->get_load_address(), 1);
    EXPECT_EQ(be.bells - bells, 1);
    EXPECT_TRUE(said("No label or address 'E0101'"));
    EXPECT_FALSE(said("Too many characters entered!"));
    EXPECT_EQ(m.pc, 0xE010);
    EXPECT_EQ(s->start_add_text, "E010");
    EXPECT_TRUE(be.script_empty());

    be.push_key(key::esc);
    EXPECT_EQ(s->get_load_address(), -1);
    EXPECT_EQ(m.pc, 0xE010);
}

TEST_F(ExecutionTest, FirstStepsShowTheVectorFetchAndTheListingLines) {
    s->step();  // the reset vector
    EXPECT_EQ(m.pc, 0xE000);
    EXPECT_EQ(row_text(20).substr(3, 24), " $FFFE * Vector to $E000");
    EXPECT_NE(row_text(21).find(".word    _start"), std::string::npos) << row_text(21);
    s->step();
    EXPECT_EQ(row_text(21).substr(3, 40), " $E000 \xb3 _start:    lds      #0x00ff    ");
    // Fewer than 64 cycles since reset: the line is highlighted.
    EXPECT_EQ(plat.screen().at(20, 5).attr, colors.hi_lite);
    step_to(kMain);
    s->step();
    EXPECT_NE(row_text(21).find("main:      ldaa     toggles"), std::string::npos) << row_text(21);
    EXPECT_EQ(plat.screen().at(20, 5).attr, colors.char_colors);
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExecutionTest, BackwardBranchIsMarkedWithAnUpArrow) {
    step_to(0xE026);  // bra main
    s->step();
    EXPECT_EQ(row_text(21).substr(2 + 25, 3), "(\x18)");
    s->step();  // ldaa: no mark
    EXPECT_NE(row_text(21).substr(2 + 25, 3), "(\x18)");
}

TEST_F(ExecutionTest, RunStopsAfterTheInstructionThatReachesABreakpoint) {
    s->points.breakpoints[3] = kJsrDelay;
    s->run();
    EXPECT_EQ(m.pc, kJsrDelay);
    EXPECT_TRUE(said("Breakpoint set at next instruction (E023)"));
    EXPECT_TRUE(s->show_instructions);
    EXPECT_FALSE(s->run_mode);
}

TEST_F(ExecutionTest, EmptyBreakpointSlotsNeverStopARunAtZero) {
    m.pc = 0x0000;
    m.sp = 0x00FF;
    m.poke(0x0000, 0x01);  // NOP
    m.poke(0x0001, 0x20);  // BRA *-2 ... back to 0000
    m.poke(0x0002, 0xFD);
    be.push_key(key::of_char('x'));  // the key that ends the run
    s->run();
    EXPECT_FALSE(said("Breakpoint set at next instruction (0000)"));
    EXPECT_EQ(plat.peek_key(), 0) << "the key that stops a run is consumed";
    EXPECT_GT(m.cycles, 1000);
}

TEST_F(ExecutionTest, MessagesDoNotStallARunAndAKeyStopsItAtOnce) {
    step_to(kMain);  // output compare 2 interrupts from here on, each one shown
    const int64_t start = be.vclock().now_ms();
    int shown = 0;
    ui.observe = [&](std::string_view t, int) {
        if (t.find("interrupt executing") != std::string::npos && ++shown == 50)
            be.push_key(key::of_char('x'));  // typed while the fiftieth is on screen
    };
    s->run();
    EXPECT_EQ(shown, 50) << "the run stops at the key, not messages later";
    EXPECT_LT(be.vclock().now_ms() - start, 100) << "no message held the run up";
    EXPECT_EQ(plat.peek_key(), 0) << "the key that stops a run is used up";
    EXPECT_NE(row_text(12).find("TOC 2 interrupt executing"), std::string::npos) << "the last one stays up";
    // It goes once its time is over, or with the next command.
    s->command(key::of_char('?'));
    EXPECT_EQ(row_text(12).find("TOC 2 interrupt executing"), std::string::npos);
}

TEST_F(ExecutionTest, StepOverRunsTheWholeCallIncludingNestedRoutines) {
    step_to(kBsrTable);
    const uint16_t sp = m.sp;
    s->skip();
    EXPECT_EQ(m.pc, kMain);  // past program_table, which itself calls wait10ms
    EXPECT_EQ(m.sp, sp);
    EXPECT_TRUE(said("Skipping JSR, press [ESC] to interrupt..."));
    EXPECT_TRUE(said("KORVU: Ready"));
    // The table went into the EEPROM on the way.
    EXPECT_EQ(m.peek(0xB600), 0x12);
    EXPECT_EQ(m.peek(0xB603), 0x78);
    // The shown step is the routine's RTS.
    EXPECT_NE(row_text(21).find("rts"), std::string::npos) << row_text(21);

    messages.clear();
    s->skip();  // not a call: one step
    EXPECT_EQ(m.pc, kJsrDelay);
    EXPECT_FALSE(said("Skipping JSR, press [ESC] to interrupt..."));
    s->skip();  // jsr delay
    EXPECT_EQ(m.pc, 0xE026);
}

TEST_F(ExecutionTest, EscInterruptsAStepOverWhichStillShowsOneLastStep) {
    step_to(kBsrTable);
    be.push_key(key::esc);
    messages.clear();
    s->skip();
    EXPECT_NE(m.pc, kMain);
    EXPECT_GE(m.pc, kProgramTable);
    EXPECT_TRUE(s->show_instructions);
    EXPECT_NE(row_text(21).find(ui::format("$%04X", m.qq)), std::string::npos) << "that step is shown";
    EXPECT_TRUE(said("KORVU: Ready"));
}

TEST_F(ExecutionTest, TraceRunsTheCountAndStopsOnEnterOrABreakpoint) {
    struct Case {
        const char* answer;
        int result;
        int64_t steps;
    };
    for (const Case& c : {Case{"3", 0, 3}, Case{"0", 0, 0}, Case{"abc", -1, 0} /* letters are not taken */, Case{"", -1, 0}}) {
        m.pc = 0xFFFE;
        const uint16_t before = m.pc;
        be.push_text(c.answer);
        be.push_key(key::enter);
        EXPECT_EQ(s->trace_mode(), c.result) << c.answer;
        // Steps from the reset vector: $FFFE, $E000, $E003, $E006 ...
        const uint16_t expected[] = {before, 0xE000, 0xE003, 0xE006};
        EXPECT_EQ(m.pc, expected[c.steps]) << c.answer;
    }
    m.pc = 0xFFFE;
    s->points.breakpoints[0] = 0xE003;
    be.push_text("10");
    be.push_key(key::enter);
    EXPECT_EQ(s->trace_mode(), -1);
    EXPECT_EQ(m.pc, 0xE003);
}

TEST_F(ExecutionTest, ResetClearsCyclesAndTimingAndStartsAgainAtTheStartAddress) {
    step_to(kMain);
    ui.cycle_start = 40;
    ui.cycle_start_set = true;
    be.push_key(key::esc);
    s->reset();
    EXPECT_EQ(m.pc, kMain) << "ESC changes nothing";

    be.push_key(key::of_char('x'));  // beeps, then Enter resets
    be.push_key(key::enter);
    const int bells = be.bells;
    s->reset();
    EXPECT_EQ(be.bells, bells + 1);
    EXPECT_EQ(m.cycles, 0);
    EXPECT_EQ(m.pc, 0xFFFE);
    EXPECT_EQ(ui.cycle_start, 0);
    EXPECT_FALSE(ui.cycle_start_set);
    EXPECT_EQ(m.cc, 0x50);
}

TEST_F(ExecutionTest, ResetLeavesNoStepOfTheOldTraceWhereItsDialogStood) {
    for (int i = 0; i < 20; ++i) s->step();  // the code window full of steps
    be.push_key(key::enter);
    s->reset();
    // The code window holds the start's source line on its bottom row and nothing above it,
    // also where the dialog stood (rows 9 to 14, its shadow included).
    EXPECT_NE(row_text(21).find("$FFFE"), std::string::npos) << row_text(21);
    for (int row = 3; row <= 20; ++row)
        EXPECT_EQ(row_text(row).substr(4, 72).find_first_not_of(" \xb3"), std::string::npos)
            << row << ": " << row_text(row);
}

TEST_F(ExecutionTest, ARunWrittenToTheLogShowsItsLastStepOnce) {
    ASSERT_TRUE(s->open_disk_log());
    s->points.breakpoints[0] = kJsrDelay;
    s->run();
    ASSERT_EQ(m.pc, kJsrDelay);
    s->close_disk_log();
    // The last step, main's ldaa, on the bottom row; the row above holds the step before it.
    EXPECT_NE(row_text(21).find("$E020"), std::string::npos) << row_text(21);
    EXPECT_EQ(row_text(20).find("$E020"), std::string::npos) << row_text(20);
    EXPECT_NE(read_file("korvu.log").find("E020"), std::string::npos) << "the log has every step";
}

TEST_F(ExecutionTest, StackWarningAfter150CyclesWithoutAStackPointer) {
    m.pc = 0xE003;  // past lds
    m.sp = 0;
    m.set_cycles(140);
    s->step();  // 3 cycles: 143
    EXPECT_FALSE(said("KORVU: Warning, stack pointer is NOT set"));
    for (int i = 0; i < 3; ++i) s->step();
    EXPECT_TRUE(said("KORVU: Warning, stack pointer is NOT set"));
}

TEST_F(ExecutionTest, ClockFrequencyIsLimitedByTheConfiguredHighest) {
    be.push_text("y");
    be.push_text("4");
    be.push_key(key::enter);  // above the highest: refused, asked again
    be.push_text("0");
    be.push_key(key::enter);  // not above 0: refused
    be.push_text("2");
    be.push_key(key::enter);  // exactly the highest: taken
    uint8_t echoed = 0;
    ui.observe = [&](std::string_view t, int kind) {
        messages.push_back({std::string(t), kind});
        if (t == "The clock frequency has been changed") echoed = plat.screen().at(10, 66).ch;
    };
    s->cpu_clock_freq();
    EXPECT_EQ(echoed, 'Y') << "the answer is echoed, upper-cased";
    EXPECT_TRUE(said("Error: Clock speed must be > 0 and <= 2.0 MHz"));
    EXPECT_TRUE(said("The clock frequency has been changed"));
    EXPECT_TRUE(said("Please `RESET` the CPU (`F3`), to use the new frequency"));
    EXPECT_FLOAT_EQ(m.clock_freq, 2.0f);

    messages.clear();
    be.push_text("xN");  // x is ignored
    s->cpu_clock_freq();
    EXPECT_TRUE(messages.empty());
}

TEST_F(ExecutionTest, TheLoadingBarsFillVisibly) {
    // As presented during the pause after loading: both bars full, in a glyph of their own.
    for (int row : {13, 17})
        for (int col = 32; col <= 47; ++col) {
            EXPECT_EQ(be.shown.at(row - 1, col - 1).ch, 219) << row << " " << col;
            EXPECT_EQ(be.shown.at(row - 1, col - 1).attr, 30);
        }
}

TEST_F(ExecutionTest, EscLeavesTheRegisterMap) {
    be.push_key(key::esc);
    ui.reg_map();
    EXPECT_EQ(ui.wm.window_active, 1) << "only the code window is left";
    EXPECT_TRUE(be.script_empty());
}

}  // namespace
}  // namespace korvu::test
