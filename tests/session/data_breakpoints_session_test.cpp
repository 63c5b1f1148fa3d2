// Data breakpoints in a session on the example: set on a watch slot, marked in the watch
// window, stopping a run and a trace, and kept in the session file.
#include "platform/keys.h"
#include "session/session_file.h"
#include "session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;
using debug::DataCondition;

// Messages are cleared once the session has begun, so what `said()` finds in a test comes from
// that test's own commands and not from loading the example.
struct DataBreakpointTest : SessionFixture {
    void SetUp() override {
        copy_example("demo");
        be.push_key(key::enter);
        ASSERT_TRUE(s->begin(SimEntry::program, "demo.s19"));
        messages.clear();
    }
    // Watch slot 0 on `at`, stopping on `c`.
    void watch(uint16_t at, DataCondition c, uint8_t value = 0) {
        // A slot is spread over four parallel arrays, so all four are written before the sync. A
        // second call takes slot 0 over completely, and without `value` it also puts the compare
        // byte back to 0.
        s->points.watchpoints[0] = at;
        s->points.w_used[0] = 1;
        s->points.w_break[0] = c;
        s->points.w_value[0] = value;
        // The machine keeps its own `watchpoints`, which a run checks. Editing `points` alone
        // would not reach it.
        s->sync_watchpoints();
    }
};

TEST_F(DataBreakpointTest, ARunStopsWhenTheWatchedByteChangesOrTakesItsValue) {
    // ticks+1 ($0001): cleared at the start, then counting the real-time interrupts.
    ASSERT_EQ(m.peek(0x0001), 0x41) << "memory as the memory check leaves it";
    watch(0x0001, DataCondition::changed);
    s->command(key::f(4));
    EXPECT_EQ(m.peek(0x0001), 0x00);
    EXPECT_TRUE(said("Data breakpoint: $0001 changed from 41 to 00"));
    EXPECT_EQ(m.pc, 0xE010) << "stopped after the instruction that changed it";
    // Nothing is set again between the two runs, so the byte now has to be compared with 00, where
    // it stopped, and no longer with 41.
    s->command(key::f(4));
    EXPECT_EQ(m.peek(0x0001), 0x01) << "the next change, not the same one again";
    EXPECT_TRUE(said("Data breakpoint: $0001 changed from 00 to 01"));

    // The count stands at 01 here, so the run has to pass 02, 03 and 04 without stopping.
    watch(0x0001, DataCondition::equals, 0x05);
    s->command(key::f(4));
    EXPECT_EQ(m.peek(0x0001), 0x05);
    EXPECT_TRUE(said("Data breakpoint: $0001 equals 05"));
}

TEST_F(DataBreakpointTest, AWriteStopsARunAndATraceEvenOfTheSameValue) {
    // The handler writes ticks+1 at every real-time interrupt.
    watch(0x0001, DataCondition::written);
    s->command(key::f(4));
    EXPECT_TRUE(said("Data breakpoint: $0001 written (00)"));
    s->command(key::f(4));
    EXPECT_TRUE(said("Data breakpoint: $0001 written (01)"));
    // Taken after the two runs, so the difference below is the trace's alone.
    const int64_t cycles = m.cycles;
    messages.clear();
    be.push_text("100000");
    be.push_key(key::enter);
    // The trace reads its count from the queued keys, so the number and Enter have to be pushed
    // before this command.
    s->command(key::of_char('T'));
    EXPECT_TRUE(said("Data breakpoint: $0001 written (02)")) << "the trace stops there";
    EXPECT_LT(m.cycles - cycles, 100000 * 8) << "long before its steps are done";
}

TEST_F(DataBreakpointTest, ARunWrittenToTheDiskLogStopsAtThemToo) {
    ASSERT_TRUE(s->open_disk_log());
    // The same watch as in the first test, so the message and the stop address must match that
    // test's with the log open.
    watch(0x0001, DataCondition::changed);
    s->command(key::f(4));
    EXPECT_TRUE(said("Data breakpoint: $0001 changed from 41 to 00"));
    EXPECT_EQ(m.pc, 0xE010);
    s->close_disk_log();
}

TEST_F(DataBreakpointTest, TheWatchWindowMarksEachCondition) {
    s->command(key::of_char('W'));
    watch(0x0001, DataCondition::changed);
    // `watch()` only fills slot 0, so slot 1 is filled by hand and needs its own sync.
    s->points.watchpoints[1] = 0x0002;
    s->points.w_used[1] = 1;
    s->points.w_break[1] = DataCondition::written;
    s->sync_watchpoints();
    s->watch_upd();
    // Slot 0 is on row 5 and slot 1 on row 6. The letter straight after the byte is the condition,
    // C for changed and W for written. Nothing has run yet, so both bytes still read 41.
    EXPECT_NE(row_text(5).find("0001  41C"), std::string::npos) << row_text(5);
    EXPECT_NE(row_text(6).find("0002  41W"), std::string::npos) << row_text(6);
}

TEST_F(DataBreakpointTest, TheEditorSetsAConditionWithTab) {
    // Starting from `none` fixes what the three Tabs reach: written, changed, then equals.
    watch(0x0001, DataCondition::none);
    // Tab: written; Tab: changed; Tab: equals, asking for the value.
    be.push_key(key::tab);
    be.push_key(key::tab);
    be.push_key(key::tab);
    be.push_text("5A");
    be.push_key(key::enter);
    be.push_key(key::end);
    s->command(key::ctrl('W'));
    EXPECT_EQ(s->points.w_break[0], DataCondition::equals);
    EXPECT_EQ(s->points.w_value[0], 0x5A);
    EXPECT_EQ(s->points.watchpoints[0], 0x0001) << "the address stays";
    // A slot not in use takes no condition.
    be.push_key(key::down);
    be.push_key(key::tab);
    be.push_key(key::end);
    // The editor reads its keys only when Ctrl-W starts it, so the count is taken before the
    // refused Tab can ring.
    const int bells = be.bells;
    s->command(key::ctrl('W'));
    EXPECT_EQ(s->points.w_break[1], DataCondition::none);
    EXPECT_EQ(be.bells, bells + 1);
}

TEST_F(DataBreakpointTest, TheCounterAtAddressZeroIsWatchedStopsARunAndIsKeptInTheSessionFile) {
    // The example's `ticks` lies at $0000: slot 3 takes it by its label, Tab makes it a write.
    be.push_key(key::down);
    // Two Downs lead from the first slot to the third, which is index 2 in the arrays.
    be.push_key(key::down);
    be.push_text("ticks");
    be.push_key(key::enter);
    be.push_key(key::tab);
    be.push_key(key::end);
    s->command(key::ctrl('W'));
    // Address 0 is a valid watch, so `w_used` and not the address tells whether a slot is taken.
    EXPECT_EQ(s->points.w_used[2], 1);
    EXPECT_EQ(s->points.watchpoints[2], 0x0000);
    EXPECT_EQ(s->points.w_break[2], DataCondition::written);
    s->command(key::of_char('W'));
    EXPECT_NE(row_text(7).find("0000  41W"), std::string::npos) << row_text(7);
    s->command(key::f(4));
    EXPECT_TRUE(said("Data breakpoint: $0000 written (00)"));
    EXPECT_EQ(m.pc, 0xE00D) << "stopped after CLR ticks";

    be.push_key(key::of_char('y'));
    be.push_text("zero");
    be.push_key(key::enter);
    ASSERT_EQ(s->save_setup(), 0);
    const std::string saved = read_file("zero.sav");
    // The last figure of each line is the slot's used flag. Without it the third line would look
    // the same as the empty ones.
    EXPECT_NE(saved.find("Watch -> 0000 0\nWatch -> 0000 0\nWatch -> 0000 1\nWatch -> 0000 0\n"), std::string::npos);
    EXPECT_NE(saved.find("\nWatch stops\nStop -> 2 written 00\n"), std::string::npos);

    struct Case {
        const char* what;
        std::string file;
        uint16_t used;
        DataCondition condition;
    };
    // Two edits make the older form: the conditions are cut off the end, and the third slot's flag
    // goes back to 0. That slot is the first with a 1, so `find` lands on it, and 15 is the length
    // of the text replaced.
    std::string old = saved.substr(0, saved.find("\nWatch stops"));
    old.replace(old.find("Watch -> 0000 1"), 15, "Watch -> 0000 0");
    const Case cases[] = {
        {"the file saved", saved, 1, DataCondition::written},
        {"a file of an earlier version: 0000 is an empty slot", old, 0, DataCondition::none},
    };
    for (const Case& c : cases) {
        // Every slot is first made used and conditioned, so the values checked below can only come
        // from reading the file.
        s->points.w_used.fill(1);
        s->points.w_break.fill(DataCondition::changed);
        write_file("back.sav", c.file);
        ASSERT_TRUE(s->read_setup("back.sav")) << c.what;
        EXPECT_EQ(s->points.w_used[2], c.used) << c.what;
        EXPECT_EQ(s->points.w_break[2], c.condition) << c.what;
        EXPECT_EQ(s->points.w_used[3], 0) << c.what;
        // An unused slot is -1 in the machine, since 0 would watch address $0000.
        EXPECT_EQ(m.watchpoints[2], c.used ? 0 : -1) << c.what;
    }
}

TEST(DataBreakpointFile, ConditionsAreSavedAfterTheImagesAndOldFilesReadWithout) {
    SessionState st;
    st.base_name = "demo";
    st.ram.assign(512, 0);
    st.registers.assign(64, 0);
    st.eeprom.assign(512, 0xFF);
    st.watch[3] = {0x0040, 1, DataCondition::none, 0};
    st.watch[7] = {0x0041, 1, DataCondition::none, 0};
    const std::string old = format_session(st);
    EXPECT_EQ(old.find("Stop"), std::string::npos) << "without conditions the file is as it was";
    st.watch[3].condition = DataCondition::changed;
    st.watch[7].condition = DataCondition::equals;
    st.watch[7].value = 0x5A;
    const std::string text = format_session(st);
    EXPECT_EQ(text.substr(0, old.size()), old) << "older readers find what they read where it was";
    // Only slots with a condition get a line, numbered from 0. The value is written for `changed`
    // too, as 00.
    EXPECT_EQ(text.substr(old.size()), "\nWatch stops\nStop -> 3 changed 00\nStop -> 7 equals 5A\n");
    Host host;
    const SessionRead back = parse_session(text, SessionLimits{}, host);
    ASSERT_EQ(back.status, SessionRead::ok) << back.message;
    // Compares every slot, so those without a Stop line have to come back unchanged as well.
    EXPECT_EQ(back.state.watch, st.watch);
    const SessionRead before = parse_session(old, SessionLimits{}, host);
    ASSERT_EQ(before.status, SessionRead::ok) << before.message;
    EXPECT_EQ(before.state.watch[3].condition, DataCondition::none);
    // Anything else after the images is ignored, as it always was.
    EXPECT_EQ(parse_session(old + "\x1a", SessionLimits{}, host).status, SessionRead::ok);
    // A damaged list of conditions is refused, not read as something else.
    for (const char* bad : {"\nWatch stops\nStop -> 3 sometimes 00\n", "\nWatch stops\nStop -> 99 changed 00\n",
                            "\nWatch stops\nJunk\n", "\nWatch stops\nStop -> 3 equals 1FF\n"}) {
        // In turn: an unknown condition word, a slot number out of range, a line that is no Stop
        // line, and a value too large for a byte.
        const SessionRead r = parse_session(old + bad, SessionLimits{}, host);
        EXPECT_EQ(r.status, SessionRead::bad_file) << bad;
    }
}

}  // namespace
}  // namespace korvu::test
