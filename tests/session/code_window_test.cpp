// The code window: trace lines with and without a listing, the lookup failure, the log lines of
// a step, the register window refresh and the layout beside the register and watch windows.
#include <algorithm>
#include <cstdlib>

#include "platform/keys.h"
#include "session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

struct CodeWindowTest : SessionFixture {
    // A program of a few bytes at $E000, without a listing.
    void bare_program(std::initializer_list<uint8_t> bytes) {
        allocate();
        s->pwr_reset();
        ui.mwindow();
        uint16_t a = 0xE000;
        for (uint8_t b : bytes) m.poke(a++, b);
        m.pc = 0xE000;
        m.sp = 0x00FF;
    }
};

TEST_F(CodeWindowTest, WithoutAListingTheSimulatorsTextIsShown) {
    bare_program({0x86, 0x12, 0x01});  // LDAA #$12, NOP
    s->step();
    EXPECT_EQ(row_text(21).substr(3, 35), " $E000 \xb3             LDAA      #$12");
    s->step();
    EXPECT_EQ(row_text(20).substr(3, 6), " $E000");
    EXPECT_EQ(row_text(21).substr(3, 24), " $E002 \xb3             NOP");
}

TEST_F(CodeWindowTest, CodeTheListingDoesNotCoverIsDisassembledAndLeavingIsAskedOnce) {
    load_demo();
    m.pc = 0xE000;
    m.sp = 0x00FF;
    s->step();
    EXPECT_EQ(s->fields.label, "_start:");
    // $C000: LDAA #$12, NOP, JMP $E000 (back into the program), outside the listing.
    for (uint16_t a = 0xC000; uint8_t b : {0x86, 0x12, 0x01, 0x7E, 0xE0, 0x00}) m.poke(a++, b);
    m.pc = 0xC000;
    be.push_key(key::of_char('y'));  // go on at the question
    s->step();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back(), (Message{"Attempt to execute code outside program boundary", 0}));
    EXPECT_EQ(row_text(21).substr(3, 35), " $C000 \xb3             LDAA      #$12");
    EXPECT_EQ(row_text(21).find("ERROR"), std::string::npos);
    EXPECT_EQ(row_text(21).find("_start"), std::string::npos) << "never the line before";
    // The "Y" holds: no more questions while outside, and no key is eaten.
    be.push_key(key::of_char('q'));
    s->step();
    s->step();
    EXPECT_EQ(row_text(20).substr(3, 24), " $C002 \xb3             NOP");
    EXPECT_EQ(row_text(21).substr(3, 36), " $C003 \xb3             JMP       $E000");
    EXPECT_EQ(std::count(messages.begin(), messages.end(), messages.back()), 1);
    EXPECT_EQ(s->con.peek_key(), key::of_char('q')) << "the key is still waiting";
    s->con.read_key();
    // Back inside, then out again: asked again.
    s->step();
    EXPECT_NE(row_text(21).find("$E000"), std::string::npos);
    m.pc = 0xC002;
    be.push_key(key::of_char('y'));
    s->step();
    EXPECT_EQ(std::count(messages.begin(), messages.end(),
                         Message{"Attempt to execute code outside program boundary", 0}), 2);
}

TEST_F(CodeWindowTest, AStepOutsideTheListingLogsItsDisassembly) {
    ::setenv("PATH", "/nonexistent-korvu", 1);
    load_demo();
    m.poke(0xC000, 0x01);
    m.pc = 0xC000;
    m.sp = 0x00FF;
    s->logs.printer = 1;
    be.push_key(key::of_char('y'));
    s->step();
    s->release();
    EXPECT_NE(read_file("korvu.prn").find("C000  NOP                      A="), std::string::npos)
        << read_file("korvu.prn");
}

TEST_F(CodeWindowTest, AListingThatMatchesNothingLoadedIsReportedAndNotUsed) {
    struct Case {
        const char* name;
        std::string listing;
        bool used;
    };
    const Case cases[] = {
        {"junk text", "this is\nnot a listing at all\n  12 34 56 78\n", false},
        {"another program's lines", "0001 C000 86 12        ldaa #$12\n0002 C002 01           nop\n", false},
        {"wrong object byte", "0001 E000 39           rts\n", false},
        {"a line that matches", "0001 E000 8E 00 FF     lds #$FF\n", true},
    };
    for (const Case& c : cases) {
        messages.clear();
        write_file("prog.s19", "S107E0008E00FF018A\nS9030000FC\n");
        write_file("prog.lst", c.listing);
        load_program("prog.s19");
        EXPECT_EQ(s->listing.open(), c.used) << c.name;
        EXPECT_EQ(said("listing does not match the program; disassembling"), !c.used) << c.name;
        if (c.used) continue;
        m.pc = 0xE000;
        m.sp = 0x00FF;
        s->step();
        EXPECT_EQ(row_text(21).substr(3, 37), " $E000 \xb3             LDS       #$00FF") << c.name;
        EXPECT_FALSE(said("Attempt to execute code outside program boundary")) << c.name;
    }
}

TEST_F(CodeWindowTest, LogLinesCarryTheRegistersAfterEachStep) {
    ::setenv("PATH", "/nonexistent-korvu", 1);  // no spooler: the printer is korvu.prn
    bare_program({0x86, 0x12, 0xC6, 0x34});     // LDAA #$12, LDAB #$34
    s->logs.printer = 1;
    s->show_instructions = false;  // during a run, too
    s->step();
    s->step();
    s->release();
    const std::string prn = read_file("korvu.prn");
    EXPECT_EQ(prn,
              "\fKORVU: Runtime listing of \n\n"
              "E000  LDAA      #$12           A=12 B=00 X=0000 Y=0000 PC=E002 SP=00FF CC=50\n"
              "E002  LDAB      #$34           A=12 B=34 X=0000 Y=0000 PC=E004 SP=00FF CC=50\n");
}

TEST_F(CodeWindowTest, AVectorFetchLogsItsOwnTextDuringARun) {
    ::setenv("PATH", "/nonexistent-korvu", 1);
    bare_program({0x01});
    m.poke(0xFFFE, 0xE0);
    m.poke(0xFFFF, 0x00);
    m.pc = 0xFFFE;
    s->logs.printer = 1;
    s->show_instructions = false;
    s->step();
    s->release();
    EXPECT_NE(read_file("korvu.prn").find("FFFE  Vector to $E000"), std::string::npos);
}

TEST_F(CodeWindowTest, TheSimulatedInterruptIsLoggedAfterItsKey) {
    ::setenv("PATH", "/nonexistent-korvu", 1);
    bare_program({0x3F});  // SWI
    s->logs.printer = 1;
    be.push_key(key::of_char('x'));  // "Press a key to simulate a CPU Interrupt"
    s->step();
    s->release();
    const std::string prn = read_file("korvu.prn");
    const std::size_t swi = prn.find("E000  SWI");
    ASSERT_NE(swi, std::string::npos) << prn;
    EXPECT_NE(prn.find(" <<< Interrupt Received >>>\n", swi), std::string::npos) << prn;
}

TEST_F(CodeWindowTest, RegisterWindowShowsTheStateAfterEachStep) {
    bare_program({0x86, 0x12, 0xC6, 0x34, 0xCE, 0xBE, 0xEF});
    s->display();
    ASSERT_TRUE(s->wm.is_open(s->wm.reg));
    for (int i = 0; i < 3; ++i) s->step();
    EXPECT_EQ(row_text(3).substr(66, 13), "\xba PC: E007  \xba") << "where execution stands";
    EXPECT_EQ(row_text(9).substr(67, 10), "  D: 1234 ");
    EXPECT_EQ(row_text(11).substr(67, 10), "  X: BEEF ");
    EXPECT_EQ(row_text(18).substr(67, 10), " 000000007");
}

TEST_F(CodeWindowTest, WindowsShareTheRowsBesideTheCodeWindow) {
    bare_program({0x01});
    auto right_border = [&] { return s->wm.code >= 0 ? s->wm._screen[size_t(s->wm.code)].right : -1; };
    // Register window first: at 67-79, code window to 66.
    s->display();
    EXPECT_EQ(ui.reg_ty, 67);
    EXPECT_EQ(right_border(), 66);
    // Then the watch window: to 44-66 beside it, code window to 43.
    EXPECT_EQ(s->adjust_code_window(1), 0);
    s->watch_display();
    EXPECT_EQ(s->points.wp_ty, 44);
    EXPECT_EQ(right_border(), 43);
    // Register window off: the watch window moves to 57-79.
    s->display();
    EXPECT_FALSE(s->wm.is_open(s->wm.reg));
    EXPECT_EQ(s->points.wp_ty, 57);
    EXPECT_EQ(right_border(), 56);
    // Register window on again while the watch window is shown: 44-56, code to 43.
    s->display();
    EXPECT_EQ(ui.reg_ty, 44);
    EXPECT_EQ(ui.reg_by, 56);
    EXPECT_EQ(right_border(), 43);
    // Watch window off: the register window goes back to 67-79.
    EXPECT_EQ(s->adjust_code_window(1), 1);
    EXPECT_EQ(ui.reg_ty, 67);
    EXPECT_EQ(right_border(), 66);
}

TEST_F(CodeWindowTest, TheLinesSurviveARelayout) {
    bare_program({0x01, 0x01, 0x01});
    for (int i = 0; i < 3; ++i) s->step();
    s->display();
    EXPECT_EQ(row_text(19).substr(3, 24), " $E000 \xb3             NOP");
    EXPECT_EQ(row_text(21).substr(3, 24), " $E002 \xb3             NOP");
    ui::test::expect_golden("session_register_window", plat.screen());
}

TEST_F(CodeWindowTest, TheInterruptPromptShowsTheStateItIsAbout) {
    bare_program({0x86, 0x12, 0x3F});  // LDAA #$12, SWI
    m.poke(0xFFF6, 0xE1);
    m.poke(0xFFF7, 0x00);
    s->display();
    s->step();
    be.push_key(key::of_char('x'));  // "Press a key to simulate a CPU Interrupt"
    s->points.breakpoints[0] = 0xE100;
    s->run();  // the SWI: the prompt comes in the middle of the run
    // The screen as presented while the prompt waited for its key.
    auto shown = [&](int row1) {
        std::string line;
        for (int c = 0; c < platform::kCols; ++c) line += char(be.shown.at(row1 - 1, c).ch);
        return line;
    };
    ASSERT_NE(shown(10).find("Press a key to"), std::string::npos);
    EXPECT_EQ(shown(3).substr(67, 10), " PC: E003 ") << "past the SWI, not the LDAA before the run";
    EXPECT_EQ(shown(18).substr(67, 10), " 000000016") << "the SWI's 14 cycles counted";
}

}  // namespace
}  // namespace korvu::test
