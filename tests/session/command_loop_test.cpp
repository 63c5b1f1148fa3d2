// A session from the command line: its entry, the simulator screen, the keys of the command
// loop and the way out.
#include <cmath>

#include "platform/keys.h"
#include "session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

// Runs whole sessions on a copy of the example program, driven by scripted keys. The copies get
// upper-case extensions and the name DEMO, while the tests ask for demo.S19 or demo.s19, so
// finding them depends on a search that ignores case. Keys have to be queued before the call that
// will ask for them, since prompts are answered from the script inside that call.
struct CommandLoopTest : SessionFixture {
    void SetUp() override {
        for (const char* ext : {".s19", ".lst"})
            std::filesystem::copy_file(std::string(KORVU_SOURCE_DIR) + "/examples/demo" + ext,
                                       dir / (std::string("DEMO") + (ext[1] == 's' ? ".S19" : ".LST")));
    }
    // Starts a session on the example, through the reset vector.
    void begin_demo() {
        // Enter accepts the offered start, which leaves the reset vector as the first step. The
        // messages of loading are then cleared, so a test sees only what its own commands say.
        be.push_key(key::enter);  // the start-address prompt
        ASSERT_TRUE(s->begin(SimEntry::program, "demo.S19"));
        messages.clear();
    }
};

TEST_F(CommandLoopTest, ASessionOnTheExampleShowsItsSourceLines) {
    begin_demo();
    EXPECT_EQ(s->s19_name, "DEMO.S19") << "found whatever the case of its name";
    EXPECT_TRUE(s->listing.open());
    ui::test::expect_golden("session_after_load", plat.screen());
    // The first F2 only follows the reset vector to $E000, so six presses run five instructions
    // and end at $E00D.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(s->command(key::f(2)));
    EXPECT_EQ(m.pc, 0xE00D);
    ui::test::expect_golden("session_after_steps", plat.screen());
    EXPECT_TRUE(messages.empty());
}

TEST_F(CommandLoopTest, TheProgramsEepromBytesAreWrittenAndTheRestOfTheEepromIsErased) {
    // One data record puts $5A at $B600 and nothing else, so $FF in the neighbouring byte and at
    // $B7FF must come from the erase.
    write_file("eep.s19", "S104B6005AEB\nS9030000FC\n");
    be.push_key(key::enter);
    ASSERT_TRUE(s->begin(SimEntry::program, "eep.s19"));
    EXPECT_EQ(m.peek(0xB600), 0x5A) << "written, not latched";
    EXPECT_EQ(m.peek(0xB601), 0xFF);
    EXPECT_EQ(m.peek(0xB7FF), 0xFF);
    EXPECT_FALSE(m.restore);
}

TEST_F(CommandLoopTest, TheErasedFillFollowsTheChipsEeprom) {
    ASSERT_TRUE(m.place_eeprom(0xFF));  // 2 K at $F800-$FFFF
    // The file holds only an end record, so the $FF bytes cannot have come from the program.
    write_file("eep.s19", "S9030000FC\n");
    be.push_key(key::enter);
    ASSERT_TRUE(s->begin(SimEntry::program, "eep.s19"));
    EXPECT_EQ(m.peek(0xF800), 0xFF);
    EXPECT_EQ(m.peek(0xFFFF), 0xFF);
    EXPECT_EQ(m.peek(0xB600), 0x41) << "no EEPROM there on this chip";
}

TEST_F(CommandLoopTest, AMissingProgramEndsTheSessionAndFreesItsMemory) {
    // This Enter closes the error panel; begin then returns false and has given the machine's
    // memory back itself.
    be.push_key(key::enter);  // the panel
    EXPECT_FALSE(s->begin(SimEntry::program, "nothere.s19"));
    EXPECT_TRUE(said("The specified .S19 file cannot be read:\n'nothere.s19'\nNo such file or directory"));
    EXPECT_FALSE(m.allocated());
}

TEST_F(CommandLoopTest, EscAtTheStartAddressEndsTheSession) {
    // Clearing the flag makes begin ask for the address, which is where Esc is read.
    s->begin_address_set = false;
    be.push_key(key::esc);
    EXPECT_FALSE(s->begin(SimEntry::program, "demo.s19"));
    EXPECT_FALSE(m.allocated());
}

TEST_F(CommandLoopTest, StartAddressFromTheCommandLineIsUsedOnce) {
    s->begin_address_set = true;
    s->begin_address = 0xE000;
    s->start_add_text = "E000";
    // No key is queued, so the start address must be taken without a prompt. The flag is cleared
    // afterwards, so that a later load asks again.
    ASSERT_TRUE(s->begin(SimEntry::program, "demo.s19"));
    EXPECT_EQ(m.pc, 0xE000);
    EXPECT_FALSE(s->begin_address_set);
}

TEST_F(CommandLoopTest, TogglesReportTheirNewState) {
    begin_demo();
    // Starting from quiet, the first Alt-Q turns the sound on and the second turns it off again.
    s->con.quiet_mode = 1;  // as -q sets it
    s->command(key::alt('Q'));
    EXPECT_TRUE(said("Sound has now been enabled"));
    s->command(key::alt('Q'));
    EXPECT_TRUE(said("Sound has now been disabled"));
    EXPECT_NE(s->con.quiet_mode, 0);
    s->command(key::alt('I'));
    EXPECT_TRUE(said("The display of interrupt messages is disabled"));
    EXPECT_TRUE(m.disable_interrupt_screens);
}

TEST_F(CommandLoopTest, KeysWithoutACommandBeep) {
    begin_demo();
    struct Case {
        uint16_t k;
        bool invalid_key_message;
    };
    // Three outcomes are told apart: Z and Enter beep with a message, F8 beeps without one, and ?
    // and s do neither. None of them ends the session, so command returns true throughout.
    for (const Case& c : {Case{key::of_char('Z'), true}, Case{key::enter, true},
                          Case{key::of_char('?'), false}, Case{key::of_char('s'), false},
                          Case{key::f(8), false}}) {
        messages.clear();
        // The bell count runs on through the whole test, so it is compared with its value before
        // the key.
        const int bells = be.bells;
        EXPECT_TRUE(s->command(c.k));
        EXPECT_EQ(said("Invalid key"), c.invalid_key_message) << c.k;
        const bool silent = c.k == key::of_char('?') || c.k == key::of_char('s');
        EXPECT_EQ(be.bells, bells + (silent ? 0 : 1)) << c.k;
    }
}

TEST_F(CommandLoopTest, ArrowsMoveOverTheMenuBarAndWrap) {
    begin_demo();
    // The bar has items 0 to 8 and starts at 0: Left wraps to 8, Exit, and Right wraps back to 0.
    s->command(key::left);
    EXPECT_EQ(s->menu_item, 8);
    EXPECT_EQ(row_text(1).substr(74, 6), " Exit ");
    EXPECT_EQ(plat.screen().at(0, 75).attr, colors.hi_lite);
    s->command(key::right);
    EXPECT_EQ(s->menu_item, 0);
    // Alt-W opens its menu at once, so the Esc that closes it must already be waiting. The item
    // stays selected after the menu closes.
    be.push_key(key::esc);
    s->command(key::alt('W'));
    EXPECT_EQ(s->menu_item, 7);
}

TEST_F(CommandLoopTest, ABreakpointStopShowsWhereTheRunStopped) {
    begin_demo();
    s->command(key::of_char('r'));
    // The run stops before the instruction at the breakpoint is executed, so the PC equals the
    // breakpoint address.
    s->points.breakpoints[0] = 0xE023;  // jsr delay
    s->command(key::f(4));
    EXPECT_EQ(m.pc, 0xE023);
    EXPECT_EQ(messages.back().text, "Breakpoint set at next instruction (E023)");
    ui::test::expect_golden("session_breakpoint_stop", plat.screen());
}

TEST_F(CommandLoopTest, RestoringASessionReloadsTheProgramThenPutsBackTheSavedMemory) {
    begin_demo();
    s->skip();  // through the reset vector ...
    // The limit of 20 steps keeps the loop from running forever if the example never reaches
    // $E01E; the check on $B600 then shows whether the table was written.
    for (int i = 0; i < 20 && m.pc != 0xE01E; ++i) s->step();
    s->skip();  // ... and over the EEPROM routine: the table is in the EEPROM
    ASSERT_EQ(m.peek(0xB600), 0x12);
    // The two patched bytes tell the sources apart after the restore: $0040 must come back from
    // the session file as $99, and $E000 must come from the program file, without the patch.
    m.poke(0xE000, 0x01);  // the program patched in memory: the save keeps RAM, not this
    m.poke(0x0040, 0x99);  // a RAM byte
    s->points.breakpoints[2] = 0xE026;
    // The values are copied now because leave_session releases the machine before the restored
    // session can be compared.
    const uint16_t pc = m.pc, sp = m.sp;
    const int64_t cycles = m.cycles;
    be.push_key(key::of_char('y'));
    be.push_text("here");
    be.push_key(key::enter);
    ASSERT_EQ(s->save_setup(), 0);
    s->leave_session();

    // A fresh session from the file.
    s = std::make_unique<Session>(m, ui, config);
    // The order inside a restore matters: the EEPROM erase and the program load have to come
    // before the saved memory. The other way round, the table at $B600 would be overwritten with
    // $FF.
    ASSERT_TRUE(s->begin(SimEntry::restore, "here.sav"));
    EXPECT_EQ(s->s19_name, "DEMO.S19");
    EXPECT_TRUE(s->listing.open());
    EXPECT_EQ(m.pc, pc);
    EXPECT_EQ(m.sp, sp);
    EXPECT_EQ(m.cycles, cycles);
    EXPECT_EQ(s->points.breakpoints[2], 0xE026);
    EXPECT_EQ(m.peek(0x0040), 0x99);
    EXPECT_EQ(m.peek(0xB600), 0x12) << "the saved EEPROM, not the erased fill";
    EXPECT_EQ(m.peek(0xE000), 0x8E) << "the program comes from its file";
}

TEST_F(CommandLoopTest, ASessionFileWithAMissingProgramEndsTheSession) {
    begin_demo();
    be.push_key(key::of_char('y'));
    be.push_text("gone");
    be.push_key(key::enter);
    ASSERT_EQ(s->save_setup(), 0);
    s->leave_session();
    // The program goes only after the save, so the session file itself is good and names a file
    // that no longer exists.
    std::filesystem::remove(dir / "DEMO.S19");
    be.push_key(key::enter);  // the panel
    EXPECT_FALSE(s->begin(SimEntry::restore, "gone.sav"));
    EXPECT_TRUE(said("The .S19 file in the session file cannot be read:\n'DEMO.s19'\nNo such file or directory"));
    EXPECT_FALSE(m.allocated());
}

TEST_F(CommandLoopTest, LoadingAnotherProgramChangesNothingUntilItsFileOpens) {
    begin_demo();
    s->command(key::f(2));
    const uint16_t pc = m.pc;
    // The typed name gets the extension .s19. After the panel the name is asked for again, so Esc
    // is needed to leave; the old program, listing and PC must then be untouched.
    be.push_text("missing");
    be.push_key(key::enter);
    be.push_key(key::enter);  // the panel
    be.push_key(key::esc);  // the name prompt again: give up
    s->command(key::of_char('L'));
    EXPECT_TRUE(said("The specified .S19 file cannot be read:\n'missing.s19'\nNo such file or directory"));
    EXPECT_EQ(s->s19_name, "DEMO.S19");
    EXPECT_TRUE(s->listing.open());
    EXPECT_EQ(m.pc, pc);

    write_file("two.s19", "S1050100860172\nS9030000FC\n");  // LDAA #$01 at $0100
    be.push_text("two");
    be.push_key(key::enter);
    be.push_text("0100");
    be.push_key(key::enter);
    s->command(key::of_char('l'));
    EXPECT_EQ(s->s19_name, "two.s19");
    // There is no two.lst, so the listing of the program before has to be closed and not kept for
    // the new code.
    EXPECT_FALSE(s->listing.open());
    EXPECT_EQ(m.pc, 0x0100);
    EXPECT_EQ(m.peek(0x0100), 0x86);
    EXPECT_EQ(m.peek(0xE000), 0x8E) << "memory is not cleared by a reload";
}

TEST_F(CommandLoopTest, LoadingAProgramStartsTheSessionAfresh) {
    begin_demo();
    // The points are written straight into their tables, with one breakpoint and one watchpoint in
    // use, to see which loads keep them.
    s->points.breakpoints[0] = 0xE010;
    s->points.watchpoints[0] = 0x0040;
    s->points.w_used[0] = 1;
    s->command(key::f(2));
    s->command(key::f(2));
    ASSERT_GT(m.cycles, 0);
    write_file("two.s19", "S1050100860172\nS9030000FC\n");  // LDAA #$01 at $0100
    // Queues the answers to both prompts, name and start address, before L asks for them.
    auto load = [&](const char* name, const char* start) {
        be.push_text(name);
        be.push_key(key::enter);
        be.push_text(start);
        be.push_key(key::enter);
        s->command(key::of_char('L'));
    };
    // The same program again: its break and watch points stay.
    load("demo", "E000");
    EXPECT_EQ(m.cycles, 0);
    EXPECT_EQ(s->points.breakpoints[0], 0xE010);
    EXPECT_EQ(s->points.w_used[0], 1);
    EXPECT_EQ(row_text(20).find("$E0"), std::string::npos) << "the old trace is gone";
    EXPECT_NE(row_text(21).find("$E000"), std::string::npos) << "where the program starts";
    // Another program: cycles, trace and points start from nothing.
    s->command(key::f(2));
    // The step just before makes the cycle count and the trace non-empty again, so the checks
    // below prove they were cleared. A breakpoint of 0 is an empty slot.
    load("two", "0100");
    EXPECT_EQ(m.cycles, 0);
    EXPECT_EQ(s->points.breakpoints[0], 0);
    EXPECT_EQ(s->points.w_used[0], 0);
    for (int row = 3; row <= 21; ++row) EXPECT_EQ(row_text(row).find("$E0"), std::string::npos) << row;
}

TEST_F(CommandLoopTest, AbandoningAtAWarningEndsWithTheExecutionReport) {
    begin_demo();
    m.poke(0xC000, 0x01);
    m.pc = 0xC000;
    // Declining the question ends the program by an exception, not by a return value, so FAIL is
    // reached only when nothing is thrown. The memory must already be free when the exception
    // arrives here.
    be.push_key(key::of_char('n'));  // do not go on at "outside program boundary"
    try {
        s->command(key::f(2));
        FAIL() << "the program did not end";
    } catch (const ui::ProgramEnded& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_FALSE(m.allocated());
    bool found = false;
    // The test does not depend on the row where the report is printed, so the whole screen is
    // searched.
    for (int r = 1; r <= 25; ++r) found = found || row_text(r).find("Stopped after executing: C000") != std::string::npos;
    EXPECT_TRUE(found);
}

TEST_F(CommandLoopTest, LeavingFreesTheMachineAndClosesTheWindows) {
    begin_demo();
    s->command(key::of_char('r'));
    EXPECT_TRUE(s->wm.is_open(s->wm.reg));
    be.push_key(key::of_char('n'));  // do not save
    EXPECT_FALSE(s->command(key::f(10)));
    // The log is opened after F10 has been accepted, so it is leave_session that has to close it
    // and clear the flag.
    ASSERT_TRUE(s->open_disk_log());
    EXPECT_EQ(s->logs.disk_log, 1);
    s->leave_session();
    EXPECT_FALSE(m.allocated());
    EXPECT_FALSE(s->listing.open());
    EXPECT_EQ(s->logs.disk_log, 0) << "no disk logging without its file";
    s->release();  // a second release is harmless
    // -1 is the handle of a window that is not open.
    EXPECT_EQ(s->wm.reg, -1);
    EXPECT_EQ(s->wm.code, -1);
}

TEST_F(CommandLoopTest, AHighestClockThatCannotBeRunAtGivesTwoMegahertz) {
    struct Case {
        float max_clock, clock;
        bool warned;
    };
    // Zero, a negative clock and NaN are replaced by 2 MHz; 1.5 is kept but still warned about,
    // and 8 passes without a warning. NaN compares false with any number, so a plain test for
    // "zero or less" would let it through.
    for (const Case& c : {Case{0.0f, 2.0f, true}, Case{-3.0f, 2.0f, true}, Case{std::nanf(""), 2.0f, true},
                          Case{1.5f, 1.5f, true}, Case{8.0f, 8.0f, false}}) {
        // Each case builds a new session from the changed configuration, and leaves it at the end
        // so the next one starts with the memory released.
        config.max_clock = c.max_clock;
        s = std::make_unique<Session>(m, ui, config);
        messages.clear();
        be.push_key(key::enter);
        ASSERT_TRUE(s->begin(SimEntry::program, "demo.S19"));
        EXPECT_EQ(m.clock_freq, c.clock) << c.max_clock;
        EXPECT_EQ(said("Warning: Clock frequency has not been set correctly"), c.warned) << c.max_clock;
        s->leave_session();
    }
}

TEST_F(CommandLoopTest, TheMouseOpensTheMenuWhoseNameIsClicked) {
    be.mouse = true;
    ui.con.mouse_present = 1;
    begin_demo();
    struct Case {
        int col;  // 0-based cell on row 1
        int menu;
    };
    // A click on a name opens its menu; Esc closes it again.
    const int64_t t0 = be.vclock().now_ms();
    // Columns 48 and 51 are two cells of the same name and must open the same menu.
    const Case cases[] = {{48, 5}, {51, 5}, {77, 8}, {1, 0}, {64, 7}};
    int64_t t = t0;
    for (const Case& c : cases) {
        be.push_click(0, c.col, 0, t += 1000);
        be.push_key(key::esc, t += 1000);
    }
    // The ? neither beeps nor does anything, so the bell count below stays at one for each of the
    // five Esc keys. F10 and n then make command_loop return.
    be.push_key(key::of_char('?'), t += 1000);  // back in the loop: a key without action
    be.push_key(key::f(10), t += 1000);
    be.push_key(key::of_char('n'), t += 1000);  // do not save
    s->command_loop();
    EXPECT_EQ(s->menu_item, 7) << "the last menu clicked";
    EXPECT_TRUE(be.script_empty());
    EXPECT_EQ(be.bells, 5) << "each Esc in a menu beeps, nothing else does";
}

TEST_F(CommandLoopTest, TheExitMenuLeavesTheSessionAsF10Does) {
    begin_demo();
    // The three visits end differently: leaving returns false, while Esc at the save question and
    // a key that chooses no exit both return true.
    be.push_key(key::enter);            // "Return to main menu"
    be.push_key(key::of_char('n'));     // do not save
    EXPECT_FALSE(s->command(key::alt('E')));
    be.push_key(key::enter);
    be.push_key(key::esc);              // Esc at the save question: the session goes on
    EXPECT_TRUE(s->command(key::alt('E')));
    be.push_key(key::ctrl('G'));        // not leaving: runs nothing from this menu
    EXPECT_TRUE(s->command(key::alt('E')));
}

TEST_F(CommandLoopTest, MenuEntriesRunTheirCommands) {
    begin_demo();
    be.push_key(key::of_char('s'));  // Run, Single Step
    s->command(key::alt('R'));
    EXPECT_EQ(m.pc, 0xE000) << "the reset vector's step";
    be.push_key(key::of_char('r'));  // View, Registers
    s->command(key::alt('V'));
    EXPECT_TRUE(s->wm.is_open(s->wm.reg));
    // The two Downs move to the field for A, and End finishes the dialog so that the new value is
    // stored.
    be.push_key(key::of_char('r'));  // Data, Register modify: A := $5A
    be.push_key(key::down);
    be.push_key(key::down);
    be.push_text("5a");
    be.push_key(key::end);
    s->command(key::alt('D'));
    EXPECT_EQ(m.a, 0x5A);
    EXPECT_EQ(row_text(7).substr(67, 10), "  A: 5A   ") << "the register window shows it";
}

TEST_F(CommandLoopTest, TheRegisterWindowIsWholeAgainAfterADialogClosedOverIt) {
    begin_demo();
    s->command(key::of_char('w'));  // the watch window first: the registers at columns 44-56,
    s->command(key::of_char('r'));  // under the reset dialog
    for (int i = 0; i < 8; ++i) s->command(key::f(2));  // A, X, ... hold values
    // If X were still 0, a window left unpainted after the reset could pass for a correct one.
    ASSERT_NE(m.x, 0);
    be.push_key(key::enter);
    s->command(key::f(3));
    // The power-on registers as a reset leaves them, every field.
    EXPECT_EQ(row_text(3).substr(44, 9), " PC: " + ui::format("%04X", m.pc)) << row_text(3);
    EXPECT_EQ(row_text(11).substr(44, 10), "  X: " + ui::format("%04X", m.x) + " ");
    EXPECT_EQ(row_text(9).substr(44, 10), "  D: " + ui::format("%04X", m.d()) + " ");
    EXPECT_TRUE(row_text(20).find("$E0") == std::string::npos) << "no history after the reset";
}

// Ctrl-C's clock panel (rows 22 to 24) stands under the code window, whose bottom frame moves up
// a row for it and back; no shadow of it falls on the status line. With the register window
// open and without it, and with the serial window, which ends above the panel too.
TEST_F(CommandLoopTest, TheClockPanelStandsUnderTheWindowsNotOverTheirFrame) {
    begin_demo();
    for (int i = 0; i < 3; ++i) s->command(key::f(2));
    const std::string status = row_text(25);
    // The cast is needed because char may be signed, and 200 would then read as a negative number
    // and never match.
    auto bottom_frame_at = [&](int row) { return uint8_t(row_text(row)[2]) == 200; };  // its corner
    // Within a round the panel is opened and closed again, and so is the register window, so the
    // next round and the serial window start from the same screen.
    for (const bool registers : {false, true}) {
        SCOPED_TRACE(registers ? "register window open" : "register window closed");
        if (registers) s->command(key::of_char('R'));
        s->command(key::ctrl('C'));
        EXPECT_TRUE(bottom_frame_at(21)) << row_text(21);
        EXPECT_EQ(s->wm.code_screen_depth, 21);
        // The panel's top border is 20 cells from column 59: a corner and five bars put the title
        // at column 65, where the serial window check looks for it too.
        EXPECT_EQ(row_text(22).substr(59, 20), "\xc9\xcd\xcd\xcd\xcd\xcd Clock \xcd\xcd\xcd\xcd\xcd\xcd\xbb")
            << row_text(22);
        EXPECT_EQ(row_text(25), status) << "the status line whole";
        // The frame has moved up to row 21, so the newest step must have moved to row 20 and not
        // been covered.
        EXPECT_NE(row_text(20).find("$E003"), std::string::npos) << "the steps kept: " << row_text(20);
        s->command(key::ctrl('C'));
        EXPECT_TRUE(bottom_frame_at(22)) << row_text(22);
        EXPECT_EQ(s->wm.code_screen_depth, 22);
        if (registers) s->command(key::of_char('R'));
    }
    s->command(key::alt('S'));
    s->command(key::ctrl('C'));
    EXPECT_TRUE(bottom_frame_at(21)) << "the serial window's: " << row_text(21);
    EXPECT_EQ(row_text(22).substr(65, 7), " Clock ");
}

TEST_F(CommandLoopTest, TheLogFollowsEveryShownStep) {
    begin_demo();
    ASSERT_TRUE(s->open_disk_log());
    s->command(key::f(2));
    s->command(key::f(2));
    // The file is read with the session still open, so the lines must reach it as the steps are
    // made, not when the log is closed.
    EXPECT_NE(read_file("korvu.log").find("E000"), std::string::npos) << "in the file while the session runs";
}

}  // namespace
}  // namespace korvu::test
