// The source view (Tab) in a session on the example: the lines around the next instruction at a
// branch, at an interrupt's entry and in code the listing does not cover; moving its marked line
// and F9 on it; back to the trace.
#include "platform/keys.h"
#include "session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

struct SourceViewTest : SessionFixture {
    void SetUp() override {
        copy_example("demo");
        be.push_key(key::enter);  // through the reset vector
        ASSERT_TRUE(s->begin(SimEntry::program, "demo.s19"));
        messages.clear();
    }
    // The code window's row holding `text`, 3..21, or 0.
    int row_of(std::string_view text) {
        for (int r = 3; r <= 21; ++r)
            if (row_text(r).find(text) != std::string::npos) return r;
        return 0;
    }
    // The rows marked as the next instruction.
    std::vector<int> current_rows() {
        std::vector<int> rows;
        for (int r = 3; r <= 21; ++r)
            if (row_text(r).substr(3, 8).find('\x10') != std::string::npos) rows.push_back(r);
        return rows;
    }
    // Runs to `pc` with a breakpoint there (taken away again).
    void run_to(uint16_t pc) {
        s->points.breakpoints[9] = pc;
        s->command(key::f(4));
        s->points.breakpoints[9] = 0;
        ASSERT_EQ(m.pc, pc);
    }
};

TEST_F(SourceViewTest, FollowsABranchAndAnInterruptEntry) {
    s->command(key::tab);
    ASSERT_TRUE(s->source_view_on);
    run_to(0xE026);  // bra main
    ASSERT_EQ(current_rows().size(), 1u);
    EXPECT_NE(row_text(current_rows()[0]).find("$E026\x10\xb3         bra   main"), std::string::npos)
        << row_text(current_rows()[0]);
    s->command(key::f(2));
    ASSERT_EQ(m.pc, 0xE020);
    messages.clear();
    ASSERT_EQ(current_rows().size(), 1u);
    const int at = current_rows()[0];
    EXPECT_NE(row_text(at).find("main:   ldaa  toggles"), std::string::npos) << row_text(at);
    EXPECT_NE(row_text(at - 1).find("bsr   program_table"), std::string::npos) << "the lines before it";
    EXPECT_NE(row_text(at + 1).find("jsr   delay"), std::string::npos) << "and after it";
    // An interrupt entered: its handler, with the label on the line before its first instruction.
    m.force_interrupt(0xFFE6);
    s->command(key::f(2));
    ASSERT_EQ(m.pc, 0xE06F);
    ASSERT_EQ(current_rows().size(), 1u);
    EXPECT_NE(row_text(current_rows()[0]).find("ldx   #REGS"), std::string::npos);
    EXPECT_NE(row_text(current_rows()[0] - 1).find("oc2_isr:"), std::string::npos);
    EXPECT_TRUE(messages.empty());
}

TEST_F(SourceViewTest, CodeTheListingDoesNotCoverIsDisassembled) {
    for (uint16_t a = 0xC000; uint8_t b : {0x86, 0x12, 0x01, 0x20, 0xFB}) m.poke(a++, b);  // LDAA #$12, NOP, BRA $C000
    m.pc = 0xC000;
    s->command(key::tab);
    const int at = row_of(" $C000\x10\xb3");
    ASSERT_NE(at, 0) << row_text(3);
    EXPECT_NE(row_text(at).find("LDAA      #$12"), std::string::npos) << row_text(at);
    EXPECT_NE(row_text(at + 1).find(" $C002 \xb3             NOP"), std::string::npos) << row_text(at + 1);
    EXPECT_NE(row_text(at + 2).find(" $C003 \xb3             BRA       $FB"), std::string::npos);
    EXPECT_TRUE(messages.empty()) << "looking is not executing: nothing is asked";
}

TEST_F(SourceViewTest, TheMarkedLineMovesAndF9SetsABreakpointOnIt) {
    run_to(0xE006);
    s->command(key::tab);
    s->command(key::down);
    s->command(key::down);  // staa TMSK2,x at $E008, then clr ticks at $E00A
    s->command(key::f(9));
    EXPECT_EQ(s->points.breakpoints[0], 0xE00A);
    EXPECT_TRUE(said("Breakpoint set at E00A"));
    const int row = row_of("$E00A \xb3");
    ASSERT_NE(row, 0);
    EXPECT_EQ(row_text(row)[3], '\xfe') << "the breakpoint's mark";
    // F9 again takes it away; Home goes back to pc's line.
    s->command(key::f(9));
    EXPECT_EQ(s->points.breakpoints[0], 0);
    s->command(key::home);
    s->command(key::f(9));
    EXPECT_EQ(s->points.breakpoints[0], 0xE006);
    // PgDn and PgUp move a page; the view shows the marked line.
    s->command(key::pgdn);
    s->command(key::f(9));
    EXPECT_NE(s->points.breakpoints[1], 0);
    EXPECT_GT(s->points.breakpoints[1], 0xE006);
    // A run stops at the breakpoint and the view follows pc there.
    s->points.breakpoints = {};
    s->points.breakpoints[0] = 0xE020;
    s->command(key::f(4));
    ASSERT_EQ(m.pc, 0xE020);
    ASSERT_EQ(current_rows().size(), 1u);
    EXPECT_NE(row_text(current_rows()[0]).find("main:"), std::string::npos);
}

TEST_F(SourceViewTest, TabGoesBackToTheTraceAsItStands) {
    s->command(key::f(2));
    s->command(key::f(2));
    const std::string last = row_text(21), before = row_text(20);
    s->command(key::tab);
    EXPECT_NE(row_text(21), last);
    s->command(key::tab);
    EXPECT_FALSE(s->source_view_on);
    EXPECT_EQ(row_text(21), last);
    EXPECT_EQ(row_text(20), before);
    // Steps taken in the source view are in the trace when it comes back.
    s->command(key::tab);
    s->command(key::f(2));
    s->command(key::tab);
    EXPECT_EQ(row_text(20), last);
    EXPECT_NE(row_text(21).find("$E003"), std::string::npos) << row_text(21);
}

}  // namespace
}  // namespace korvu::test
