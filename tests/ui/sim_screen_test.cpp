/*
 * Drives the simulator's screen code on the headless backend with a real Machine and checks what
 * it draws: session frames, global data window, clock panel, memory and register maps, and
 * interrupt menu. A test sets machine fields directly, queues the keys a screen will wait for,
 * calls the drawing method and then reads cells, rows or a golden dump. Two views matter: screen()
 * is the current state, while be.shown is the last picture presented, so windows already closed
 * are checked through be.shown. Keys must be queued before the call, because an empty script
 * throws.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "cpu/machine.h"
#include "tests/ui/ui_fixture.h"

namespace korvu::ui::test {
namespace {

using platform::key::of_char;

struct SimScreenTest : UiFixture {
    Machine m{ui};
    SimScreenTest() {
        ui.machine = &m;
        m.mm(0, 0, 2);  // allocate and test: the memory check screen comes and goes
        m.place_eeprom(0x0F);
    }
};

// Runs on what the fixture's constructor left behind: the check window is gone from screen() but
// still in be.shown, and $8000 holds $41, the value the memory test leaves.
TEST_F(SimScreenTest, MemoryCheckScreenIsShownWhileMemoryIsTested) {
    EXPECT_EQ(be.shown.at(11, 26 + 6), (Cell{'C', colors.window_character_colors}));  // "Checking memory..."
    EXPECT_EQ(row_text(25).substr(3, 5), "KORVU");
    EXPECT_EQ(ui.wm.window_active, 0);  // closed again after the test
    EXPECT_EQ(m.peek(0x8000), 0x41);
}

TEST_F(SimScreenTest, SessionScreenFramesAndRegisters) {
    ui.con.textattr(colors.char_colors);
    ui.con.clrscr();
    m.a = 0x12;
    m.b = 0x34;
    m.pc = 0xE010;
    m.sp = 0x00FF;
    m.x = 0xBEEF;
    m.y = 0x0102;
    m.cc = 0xD5;
    m.cycles = 1234567;
    ui.header();
    ui.mwindow();
    // Places the register window by hand at rows 2-19, columns 67-79, which the two row checks
    // below rely on.
    ui.reg_tx = 2, ui.reg_ty = 67, ui.reg_bx = 19, ui.reg_by = 79;
    ui.wm.right_margin = 66;
    ui.con.attr = colors.char_colors;
    ui.reg_display();
    expect_golden("session_screen", screen());
    EXPECT_EQ(row_text(9).substr(69, 7), "D: 1234");
    EXPECT_EQ(row_text(15).substr(68, 9), "1101 0101");
}

TEST_F(SimScreenTest, GlobalDataWindowShowsBytesBeingProgrammedAsXX) {
    ui.con.textattr(colors.char_colors);
    ui.con.clrscr();
    // Fills $B5F0-$B60F, two lines of 16 bytes. $B603 is i = 19 and gets 19 * 9 = 171 = $AB, the
    // value that must reappear once its programming ends.
    for (int i = 0; i < 32; ++i) m.poke(uint16_t(0xB5F0 + i), uint8_t(i * 9));
    m.poke(0xB5F5, 237);  // a byte whose value happens to be 237 is still a byte
    m.cycles = 1000;
    m.eeprom[3] = 5000;  // $B603 is being programmed until cycle 5000
    ui.b_address = 0xB5F0;
    ui.block_enabled = true;
    ui.block_display();
    expect_golden("global_data_window", screen());
    // Offsets in a line: 4 columns to the address, 6 for "B600> ", then 3 for each byte; the
    // character column starts at 59.
    EXPECT_EQ(row_text(22).substr(4 + 6 + 3 * 3, 3), "XX ");
    EXPECT_EQ(uint8_t(row_text(22)[59 + 3]), 237);
    EXPECT_EQ(row_text(21).substr(4 + 6 + 5 * 3, 3), "ED ");
    EXPECT_EQ(row_text(21)[59 + 5], '.');
    // A refresh with nothing changed draws nothing; with a change it redraws.
    screen().put(20, 5, '#', 7);
    ui.global_block_refresh();
    EXPECT_EQ(screen().at(20, 5).ch, '#');
    // Cycle 6000 is past 5000, so $B603 turns from XX to AB. No byte was written, yet this must
    // count as a change; the redraw replaces '#' with the second digit of "B5F0".
    m.cycles = 6000;
    ui.global_block_refresh();
    EXPECT_EQ(row_text(22).substr(4 + 6 + 3 * 3, 3), "AB ");
    EXPECT_EQ(screen().at(20, 5).ch, '5');
}

// At 2 MHz, 25000 cycles are 25000 / 2000 = 12.50 ms. A start at cycle 0 is a valid start, which
// is why cycle_start_set is checked apart from cycle_start; only reset_clock moves the start, here
// to 40000.
TEST_F(SimScreenTest, ClockPanelShowsElapsedMillisecondsAndKeepsItsStart) {
    ui.mwindow();
    m.clock_freq = 2.0f;
    ui.clock_enabled = true;
    ui.start_stop_clock();  // timing on at cycle 0
    m.cycles = 25000;
    ui.display_clock();
    EXPECT_EQ(row_text(23).substr(60, 17), "       12.50 ms \x0f");
    ui.start_stop_clock();  // off
    m.cycles = 40000;
    ui.start_stop_clock();  // on again: the start stays, even when timing began at cycle 0
    EXPECT_EQ(ui.cycle_start, 0);
    EXPECT_TRUE(ui.cycle_start_set);
    EXPECT_EQ(row_text(21).substr(3, 41), " ***** \xb3 Clock timing enabled @ 000040000");
    expect_golden("clock_panel", screen());
    ui.reset_clock();
    EXPECT_EQ(ui.cycle_start, 40000);
}

TEST(CycleTexts, LargeCountsAndShortTimesFitTheirFields) {
    struct Count {
        int64_t cycles;
        const char* text;
    };
    // Counts up to 999,999,999 keep nine digits, then go to M and G with one decimal.
    // 999,999,950,000 would round to 1000000.0M, ten characters, so it already moves to G.
    const Count counts[] = {
        {0, "000000000"},           {12345, "000012345"},         {999'999'999, "999999999"},
        {1'000'000'000, "  1000.0M"}, {1'234'567'890, "  1234.6M"}, {999'999'949'999, "999999.9M"},
        {999'999'950'000, "  1000.0G"}, {INT64_MAX, "9223372036.9G"},
    };
    for (const Count& c : counts) EXPECT_EQ(ui::cycle_count_text(c.cycles), c.text) << c.cycles;
    for (const Count& c : counts) {
        // INT64_MAX needs 13 characters, so the nine-character width is required only below 10^15.
        if (c.cycles < 1'000'000'000'000'000) {
            EXPECT_EQ(ui::cycle_count_text(c.cycles).size(), 9u) << c.cycles;
        }
    }

    struct Time {
        double ms;
        const char* text;
    };
    // Below 1 ms the unit is microseconds, except for zero; from 100,000,000 ms it is seconds. The
    // text stays 17 characters wide, so a new one fully covers the old.
    const Time times[] = {
        {0.0, "        0.00 ms \x0f"},        {0.0125, "       12.50 \xe6s \x0f"},
        {0.999, "      999.00 \xe6s \x0f"},    {1.0, "        1.00 ms \x0f"},
        {12.5, "       12.50 ms \x0f"},       {99'999'999.99, " 99999999.99 ms \x0f"},
        {100'000'000.0, "   100000.00 s  \x0f"},
    };
    for (const Time& t : times) {
        EXPECT_EQ(ui::clock_text(t.ms, true), t.text) << t.ms;
        EXPECT_EQ(ui::clock_text(t.ms, true).size(), 17u) << t.ms;
    }
    // With timing off a space takes the place of the mark, keeping the width.
    EXPECT_EQ(ui::clock_text(12.5, false), "       12.50 ms  ");
}

TEST_F(SimScreenTest, TheClockSitsOnTheGlobalDataWindowsBorderWhileItIsOpen) {
    ui.mwindow();
    m.clock_freq = 2.0f;
    ui.clock_enabled = true;
    ui.start_stop_clock();
    m.cycles = 25000;
    ui.display_clock();
    ASSERT_TRUE(ui.wm.is_open(ui.clock_panel));
    ui.block_enabled = true;
    ui.b_address = 0x0000;
    ui.block_display();
    EXPECT_FALSE(ui.wm.is_open(ui.clock_panel)) << "the panel would cover the data lines";
    EXPECT_EQ(row_text(23).substr(54, 20), "<       12.50 ms \x0f >");
    EXPECT_EQ(row_text(22).substr(4, 5), "0010>") << "both data lines stay";
    m.cycles = 50000;
    m.poke(0x0003, 0x55);  // a change: the window is redrawn, the clock comes back
    // The redraw wipes the clock from the border, so display_clock has to follow the refresh.
    ui.global_block_refresh();
    ui.display_clock();
    EXPECT_EQ(row_text(23).substr(54, 20), "<       25.00 ms \x0f >");
    ui.start_stop_clock();  // timing off: the mark goes
    EXPECT_EQ(row_text(23).substr(71, 1), " ");
}

// A panel opened before any time has passed shows its unit alone; the first time replaces it.
TEST_F(SimScreenTest, ClockPanelShowsOnlyItsUnitUntilTimePasses) {
    ui.mwindow();
    m.clock_freq = 2.0f;
    ui.clock_enabled = true;
    ui.display_clock();
    EXPECT_EQ(row_text(23).substr(60, 17), "             ms  ");
    ui.start_stop_clock();
    m.cycles = 2000;
    ui.display_clock();
    EXPECT_EQ(row_text(23).substr(60, 17), "        1.00 ms \x0f");
}

TEST_F(SimScreenTest, ClockPanelWithoutAUsableFrequencyShowsNoTime) {
    ui.clock_enabled = true;
    ui.start_stop_clock();
    m.cycles = 25000;
    ui.display_clock();
    EXPECT_EQ(row_text(23).substr(60, 17), "       12.50 ms \x0f");
    for (float f : {0.0f, -2.0f, std::nanf("")}) {
        m.clock_freq = f;
        ui.display_clock();
        EXPECT_EQ(row_text(23).substr(60, 17), "        0.00 ms \x0f") << f;
    }
}

TEST_F(SimScreenTest, MemoryMapMarksLoadedBlocks) {
    m.map[0xE][0] = m.map[0xE][1] = m.map[0xF][0xF] = true;
    be.push_key(of_char(' '));
    ui.memmap();
    expect_golden("memory_map", be.shown);
    EXPECT_EQ(be.shown.at(18, 40), (Cell{254, uint8_t(colors.window_character_colors | 0x80)}));
    EXPECT_EQ(ui.wm.window_active, 0);
}

// One key for each page: a fifth page would throw on the empty script, and a skipped one would
// leave a key in it.
TEST_F(SimScreenTest, RegisterMapPagesThroughFourScreens) {
    m.poke(uint16_t(m.reg_base + reg::TMSK2), 0xFF);
    m.poke(uint16_t(m.reg_base + reg::TCNT), 0x12);
    for (int i = 0; i < 4; ++i) be.push_key(of_char(' '), 1000 * (i + 1));
    be.vclock().sleep_ms(0);
    ui.reg_map();
    EXPECT_EQ(be.presents >= 4, true);
    expect_golden("register_map_last_page", be.shown);
    EXPECT_TRUE(be.script_empty());
    EXPECT_FALSE(m.supervisor);
}

TEST_F(SimScreenTest, RegisterMapFirstPage) {
    // With no key queued, the wait throws and leaves page one in be.shown. PORTA's $41 comes from
    // the memory test.
    EXPECT_THROW(ui.reg_map(), platform::ScriptExhausted);  // waits on the first page
    expect_golden("register_map_first_page", be.shown);
    EXPECT_EQ(row_text(5).substr(13, 32), "PORTA   <41> ---------> 01000001");
}

// The unknown 'z' rings the bell and the menu keeps waiting. Forcing the interrupt stacks nine
// bytes, $FF down to $F7, with the low byte of the old PC first, so SP ends at $F6.
TEST_F(SimScreenTest, InterruptMenuForcesTheChosenVector) {
    m.pc = 0xE010;
    m.sp = 0x00FF;
    be.push_key(of_char('z'));  // beeps
    be.push_key(of_char('e'));
    ui.sim_interrupt();
    expect_golden("interrupt_menu", be.shown);
    EXPECT_EQ(be.bells, 1);
    EXPECT_EQ(m.pc, 0xFFF0);
    EXPECT_EQ(m.sp, 0x00F6);
    EXPECT_EQ(m.peek(0x00FF), 0x10);
    EXPECT_EQ(m.peek(0x00FE), 0xE0);
    EXPECT_EQ(ui.wm.window_active, 0);
    // Escape leaves the menu without forcing anything: PC keeps the value from the first run.
    be.push_key(platform::key::esc);
    ui.sim_interrupt();
    EXPECT_EQ(m.pc, 0xFFF0);
}

// The prompt must be seen in be.shown, since do_int has put the screen back by the time it
// returns; the dumps before and after must match exactly.
TEST_F(SimScreenTest, InterruptPromptWaitsLogsAndRestores) {
    std::string logged;
    ui.on_interrupt_logged = [&](std::string_view s) { logged += s; };
    const std::string before = platform::dump_screen(screen());
    be.push_key(of_char('x'));
    ui.do_int();
    EXPECT_EQ(be.shown.at(10, 13).ch, 's');  // "simulate a CPU", as it was shown
    EXPECT_EQ(be.shown.at(8, 11).ch, 213);
    EXPECT_EQ(logged, " <<< Interrupt Received >>>\n");
    EXPECT_EQ(platform::dump_screen(screen()), before);
    (void)before;
}

}  // namespace
}  // namespace korvu::ui::test
