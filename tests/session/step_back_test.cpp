// F7 and Shift-F7 in a session on the example: the machine, the code window and the displays as
// they were, after single steps, runs, edits and resets.
#include "platform/keys.h"
#include "session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

struct StepBackTest : SessionFixture {
    void SetUp() override {
        copy_example("demo");
        be.push_key(key::enter);  // the start-address prompt: through the reset vector
        ASSERT_TRUE(s->begin(SimEntry::program, "demo.s19"));
        messages.clear();
    }
    // The code window's rows as text.
    std::vector<std::string> code_rows() {
        std::vector<std::string> rows;
        for (int r = 3; r <= 21; ++r) rows.push_back(row_text(r));
        return rows;
    }
    struct Seen {
        uint16_t pc, sp, x;
        uint8_t a, b, cc;
        int64_t cycles;
        std::vector<std::string> rows;
        bool operator==(const Seen&) const = default;
    };
    Seen seen() { return {m.pc, m.sp, m.x, m.a, m.b, m.cc, m.cycles, code_rows()}; }
};

TEST_F(StepBackTest, F7UndoesStepsAndTheCodeWindowShowsWhatLedThere) {
    std::vector<Seen> after;  // after[i]: the session after i steps
    after.push_back(seen());
    for (int i = 0; i < 12; ++i) {
        s->command(key::f(2));
        after.push_back(seen());
    }
    ASSERT_NE(after[12].pc, after[11].pc);
    for (int back = 11; back >= 6; --back) {
        s->command(key::f(7));
        const Seen now = seen();
        EXPECT_EQ(now.pc, after[std::size_t(back)].pc) << back;
        EXPECT_EQ(now.cycles, after[std::size_t(back)].cycles) << back;
        EXPECT_EQ(now.a, after[std::size_t(back)].a) << back;
        EXPECT_EQ(now.sp, after[std::size_t(back)].sp) << back;
        // The code window holds the same trace lines (the first steps after reset are
        // highlighted, which only the attributes show).
        for (std::size_t r = 0; r < now.rows.size(); ++r)
            EXPECT_EQ(now.rows[r], after[std::size_t(back)].rows[r]) << back << " row " << r + 3;
    }
    // Forward again: the same steps.
    s->command(key::f(2));
    EXPECT_EQ(m.pc, after[7].pc);
    EXPECT_EQ(m.cycles, after[7].cycles);
    EXPECT_TRUE(messages.empty());
}

TEST_F(StepBackTest, StepsBackOverARunAnEditAndAReset) {
    for (int i = 0; i < 5; ++i) s->command(key::f(2));
    const uint16_t pc5 = m.pc;
    const int64_t cycles5 = m.cycles;
    // An edit (here straight to memory, as the memory editor writes), then a step.
    m.poke(0x0040, 0xAB);
    s->history.settle(m);
    s->command(key::f(2));
    // A run of some length, stopped by a key.
    be.push_key(key::of_char('x'), 50);
    s->command(key::f(4));
    ASSERT_GT(m.cycles, cycles5 + 1000);
    // F3: reset, Enter.
    be.push_key(key::enter);
    s->command(key::f(3));
    ASSERT_EQ(m.cycles, 0);
    // Back over the reset: the state the run left.
    const uint64_t now = s->history.now();
    s->command(key::f(7));
    EXPECT_EQ(s->history.now(), now - 1);
    EXPECT_GT(m.cycles, cycles5 + 1000) << "the reset is undone with the step before it";
    // Back to just after the edit: the edit stays, the step after it is gone.
    ASSERT_TRUE(s->history.go_to(m, 5));
    EXPECT_EQ(m.pc, pc5);
    EXPECT_EQ(m.peek(0x0040), 0xAB);
    s->command(key::f(7));
    EXPECT_NE(m.pc, pc5);
    EXPECT_NE(m.peek(0x0040), 0xAB) << "before the edit";
}

TEST_F(StepBackTest, ShiftF7GoesBackToTheLastBreakpointThenToTheStart) {
    // Run to the breakpoint on the main loop's first instruction, and on for a while.
    for (int i = 0; i < 4; ++i) s->command(key::f(2));
    const uint16_t loop = m.pc;
    s->points.breakpoints[0] = loop;
    const int64_t at_loop = m.cycles;
    for (int i = 0; i < 30; ++i) s->command(key::f(2));
    ASSERT_NE(m.pc, loop);
    messages.clear();
    s->command(key::shift_f(7));
    EXPECT_EQ(m.pc, loop);
    EXPECT_EQ(m.cycles, at_loop);
    EXPECT_TRUE(said(ui::format("Breakpoint set at next instruction (%04X)", loop)));
    // Nothing earlier stops: back to the start of the history.
    s->command(key::shift_f(7));
    EXPECT_EQ(s->history.now(), 0u);
    EXPECT_EQ(m.pc, 0xFFFE);
    EXPECT_TRUE(said("Back at the start of the history"));
    s->command(key::f(7));
    EXPECT_TRUE(said("No earlier step in the history"));
    EXPECT_EQ(m.pc, 0xFFFE);
}

// The clock's start goes back with the machine: stepped back to before timing began, the panel
// shows no time yet (never a negative one), and a later start counts from where it was made.
TEST_F(StepBackTest, TheClockStartGoesBackWithTheMachine) {
    // The keys: F2 F2 F2, Ctrl-C, Ctrl-E, F2 F2, then F7 four times.
    for (int i = 0; i < 3; ++i) s->command(key::f(2));
    s->command(key::ctrl('C'));
    s->command(key::ctrl('E'));
    const int64_t started = m.cycles;
    ASSERT_EQ(ui.cycle_start, started);
    s->command(key::f(2));
    s->command(key::f(2));
    EXPECT_GT(ui.elapsed, 0);
    for (int i = 0; i < 4; ++i) {
        s->command(key::f(7));
        EXPECT_GE(ui.elapsed, 0) << "after F7 number " << i + 1;
        EXPECT_LE(ui.cycle_start, m.cycles);
        EXPECT_EQ(row_text(23).substr(59).find('-'), std::string::npos) << "the panel: " << row_text(23);
    }
    // Forward again to where timing began and past it: counted from the start kept.
    s->command(key::f(2));
    s->command(key::f(2));
    s->command(key::f(2));
    s->command(key::f(2));
    EXPECT_GE(ui.elapsed, 0);
    EXPECT_LE(ui.cycle_start, m.cycles);

    // Shift-F7 across a timed run: back at the start of the history, before timing began.
    s->points.breakpoints[0] = 0xE023;
    s->command(key::f(4));
    ASSERT_EQ(m.pc, 0xE023);
    s->points.breakpoints[0] = 0;
    s->command(key::shift_f(7));
    EXPECT_EQ(s->history.now(), 0u);
    EXPECT_GE(ui.elapsed, 0);
    EXPECT_LE(ui.cycle_start, m.cycles);
    s->command(key::f(2));  // one step: the panel counts from the start it has
    EXPECT_GE(ui.elapsed, 0);
}

TEST_F(StepBackTest, SerialBytesTypedBeforeTheStepStayTyped) {
    // The example does not use the serial port; bytes waiting for it are left alone.
    s->command(key::f(2));
    ui.sci_keys.push_back('k');
    s->command(key::f(7));
    ASSERT_EQ(ui.sci_keys.size(), 1u);
    EXPECT_EQ(ui.sci_keys.front(), 'k');
}

}  // namespace
}  // namespace korvu::test
