// The HD44780 controller against its data sheet (Hitachi HD44780U, ADE-207-272): each row of
// the instruction table names the section it checks. The E-clock is 2 MHz (two cycles a
// microsecond) and the oscillator 270 kHz unless a case says otherwise.
#include "devices/hd44780.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace korvu::devices {
namespace {

constexpr double kCyclesPerUs = 2.0;
constexpr int64_t kAfterPowerOn = 20'000;  // 10 ms: the internal reset's busy state is over
constexpr int64_t kGap = 4'000;            // 2 ms: past every instruction's execution time

// A 16 x 2 display set up as programs do: 8-bit interface, two lines, display on, increment.
struct Lcd {
    Hd44780 c{{16, 2}, kCyclesPerUs};
    int64_t t = kAfterPowerOn;
    Lcd() {
        for (uint8_t i : {0x38, 0x0C, 0x06, 0x01}) instruction(i);
    }
    void instruction(uint8_t i) {
        c.write(false, i, t);
        t += kGap;
    }
    void data(const std::string& s) {
        for (char ch : s) {
            c.write(true, uint8_t(ch), t);
            t += kGap;
        }
    }
    // 'I' and a byte: an instruction; 'D' and text: data.
    void play(const std::vector<std::pair<char, std::string>>& steps) {
        for (const auto& [kind, arg] : steps)
            if (kind == 'I')
                instruction(uint8_t(std::stoi(arg, nullptr, 16)));
            else
                data(arg);
    }
};

TEST(Hd44780, Instructions) {
    struct Case {
        const char* section;
        std::vector<std::pair<char, std::string>> steps;
        int ac, shift;
        std::string row0, row1;
    };
    const Case cases[] = {
        {"Write data to CG or DDRAM: the address counter moves on", {{'D', "AB"}}, 0x02, 0, "AB", ""},
        {"Set DDRAM address: the second line starts at $40", {{'I', "C0"}, {'D', "x"}}, 0x41, 0, "", "x"},
        {"Address counter, 2-line display: $27 is followed by $40",
         {{'I', "A7"}, {'D', "ab"}}, 0x41, 0, "", "b"},
        {"Address counter, 2-line display: $67 is followed by $00", {{'I', "E7"}, {'D', "q"}}, 0x00, 0, "", ""},
        {"Entry mode set, I/D = 0: $40 is followed by $27 going down",
         {{'I', "04"}, {'I', "C0"}, {'D', "z"}}, 0x27, 0, "", "z"},
        {"Entry mode set, S = 1 with I/D = 1: the display shifts left at each write",
         {{'I', "07"}, {'D', "ABC"}}, 0x03, 3, "", ""},
        {"Cursor or display shift, S/C = 0, R/L = 1: the cursor moves right, no data written",
         {{'I', "14"}, {'D', "A"}}, 0x02, 0, " A", ""},
        {"Cursor or display shift, S/C = 1, R/L = 0: the display shifts left",
         {{'D', "ABC"}, {'I', "18"}}, 0x03, 1, "BC", ""},
        {"Cursor or display shift, S/C = 1, R/L = 1: right, over the line's 40 positions",
         {{'D', "ABC"}, {'I', "1C"}}, 0x03, 39, " ABC", ""},
        {"Return home: address 0, the shift undone, DDRAM unchanged",
         {{'D', "AB"}, {'I', "18"}, {'I', "02"}}, 0x00, 0, "AB", ""},
        {"Clear display: spaces everywhere, address 0, I/D set to 1",
         {{'I', "04"}, {'D', "A"}, {'I', "01"}, {'D', "B"}}, 0x01, 0, "B", ""},
        {"Display on/off control, D = 0: nothing shows, DDRAM is kept",
         {{'D', "A"}, {'I', "08"}}, 0x01, 0, "", ""},
        {"Function set, N = 0: one line, addresses $00-$4F, the second row dark",
         {{'I', "30"}, {'I', "CF"}, {'D', "xy"}}, 0x01, 0, "y", ""},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.section);
        Lcd lcd;
        lcd.play(k.steps);
        EXPECT_EQ(lcd.c.address_counter(), k.ac);
        EXPECT_EQ(lcd.c.display_shift(), k.shift);
        const std::vector<std::string> rows = lcd.c.text();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0], (k.row0 + std::string(16, ' ')).substr(0, 16));
        EXPECT_EQ(rows[1], (k.row1 + std::string(16, ' ')).substr(0, 16));
    }
}

TEST(Hd44780, DisplayOnOffAndEntryModeBits) {
    Lcd lcd;
    lcd.instruction(0x0F);  // D, C, B
    EXPECT_TRUE(lcd.c.display_on());
    EXPECT_TRUE(lcd.c.cursor_on());
    EXPECT_TRUE(lcd.c.blink_on());
    lcd.instruction(0x05);  // I/D = 0, S = 1
    EXPECT_FALSE(lcd.c.increment());
    EXPECT_TRUE(lcd.c.shift_on_write());
    lcd.instruction(0x3C);  // function set with F = 1 (5 x 10 dots)
    EXPECT_TRUE(lcd.c.font_5x10());
}

// Character generator RAM (CGRAM) and its use by codes 0-7 (Table 4).
TEST(Hd44780, UserCharactersComeFromCgram) {
    Lcd lcd;
    lcd.instruction(0x48);  // CGRAM address 8: the second character's first row
    lcd.data(std::string{char(0xFF), char(0x11)});
    EXPECT_EQ(lcd.c.cgram(8), 0x1F);  // five dots a row: the upper bits are not kept
    EXPECT_EQ(lcd.c.cgram(9), 0x11);
    EXPECT_EQ(lcd.c.address_counter(), 10);
    EXPECT_EQ(lcd.c.display_shift(), 0);  // writing CGRAM never shifts the display
    lcd.instruction(0x80);
    lcd.data(std::string{char(0x01), 'k'});
    EXPECT_EQ(lcd.c.lines()[0].substr(0, 2), std::string("\x01k"));
    EXPECT_EQ(lcd.c.text()[0].substr(0, 2), "?k");
    // The CGRAM address counter wraps within its 64 bytes.
    lcd.instruction(0x7F);
    lcd.data("\x03\x04");
    EXPECT_EQ(lcd.c.cgram(0x3F), 0x03);
    EXPECT_EQ(lcd.c.cgram(0x00), 0x04);
}

// Read data from CG or DDRAM, and read busy flag and address.
TEST(Hd44780, ReadsOfDataAndOfTheBusyFlag) {
    Lcd lcd;
    lcd.data("Hi");
    lcd.instruction(0x80);
    EXPECT_EQ(lcd.c.read(true, lcd.t), 'H');
    EXPECT_EQ(lcd.c.address_counter(), 1);  // a read moves the counter too
    EXPECT_EQ(lcd.c.read(false, lcd.t + 1), 0x80 | 0x01);  // busy 37 us after the read
    EXPECT_EQ(lcd.c.read(false, lcd.t + 74), 0x01);
}

// Execution times (Table 6, at 270 kHz; "execution time changes when frequency changes") and
// the busy state of the internal reset (Initializing by Internal Reset Circuit).
TEST(Hd44780, BusyForEachInstructionsTime) {
    struct Case {
        const char* section;
        uint8_t instruction;
        bool rs;
        double osc_khz;
        int64_t cycles;  // at 2 MHz
    };
    const Case cases[] = {
        {"Entry mode set: 37 us", 0x06, false, 270, 74},
        {"Set DDRAM address: 37 us", 0x80, false, 270, 74},
        {"Write data to CG or DDRAM: 37 us", 'A', true, 270, 74},
        {"Return home: 1.52 ms", 0x02, false, 270, 3040},
        {"Clear display: as long as return home", 0x01, false, 270, 3040},
        {"At 250 kHz: 37 us x 270 / 250 = 39.96 us", 0x06, false, 250, 80},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.section);
        Hd44780 c({16, 2}, kCyclesPerUs, k.osc_khz);
        EXPECT_TRUE(c.busy(0));
        EXPECT_TRUE(c.busy(int64_t(10'000 * 270 / k.osc_khz * kCyclesPerUs) - 1));
        const int64_t t = 2 * kAfterPowerOn;
        EXPECT_FALSE(c.busy(t));
        c.write(k.rs, k.instruction, t);
        EXPECT_TRUE(c.busy(t + k.cycles - 1));
        EXPECT_EQ(c.read(false, t + k.cycles - 1) & 0x80, 0x80);
        EXPECT_FALSE(c.busy(t + k.cycles));
    }
}

// "When the busy flag is 1, ... the next instruction will not be accepted."
TEST(Hd44780, WhatComesWhileBusyIsNotAccepted) {
    Lcd lcd;
    lcd.c.write(true, 'A', lcd.t);
    lcd.c.write(true, 'B', lcd.t + 10);  // 5 us later: still busy
    lcd.c.write(false, 0x01, lcd.t + 20);
    EXPECT_EQ(lcd.c.ignored_while_busy(), 2);
    EXPECT_EQ(lcd.c.text()[0].substr(0, 2), "A ");
    EXPECT_EQ(lcd.c.address_counter(), 1);
}

// The 4-bit interface: Initializing by Instruction (Figure 24), then each byte as two nibbles
// on DB7-DB4, the high one first; a read gives the busy flag and the high address bits first.
TEST(Hd44780, FourBitInterfaceAfterTheInitializingSequence) {
    Hd44780 c({20, 4}, kCyclesPerUs);
    int64_t t = 40'000;  // more than 15 ms after power on
    auto nibble = [&](bool rs, uint8_t high) {
        c.write(rs, uint8_t(high << 4), t);  // DB3-DB0 are not connected: low
        t += 10'000;
    };
    for (int i = 0; i < 3; ++i) nibble(false, 0x3);  // function set, 8-bit interface
    EXPECT_TRUE(c.eight_bit());
    nibble(false, 0x2);  // function set, 4-bit interface: one transfer, still in 8 bits
    EXPECT_FALSE(c.eight_bit());
    for (uint8_t byte : {0x28, 0x0C, 0x06, 0x01}) {
        nibble(false, byte >> 4);
        nibble(false, byte & 0x0F);
    }
    EXPECT_TRUE(c.two_lines());
    EXPECT_TRUE(c.display_on());
    // A 20 x 4 module: its third row continues the first line at $14.
    for (uint8_t byte : {uint8_t(0x94), uint8_t('K')}) {
        nibble(byte == 'K', byte >> 4);
        nibble(byte == 'K', byte & 0x0F);
    }
    EXPECT_EQ(c.text()[2], "K                   ");
    EXPECT_EQ(c.address_counter(), 0x15);
    // Busy flag and address: two reads, BF and AC6-AC4, then AC3-AC0.
    c.write(false, 0x90, t);  // set DDRAM address $15 again: busy for 37 us
    c.write(false, 0x50, t + 1);
    EXPECT_EQ(c.read(false, t + 2), 0x80 | 0x10);
    EXPECT_EQ(c.read(false, t + 3), 0x50);
    t += 10'000;
    EXPECT_EQ(c.read(false, t), 0x10);
    EXPECT_EQ(c.read(false, t), 0x50);
}

}  // namespace
}  // namespace korvu::devices

namespace korvu::devices {
namespace {

// Where the cursor stands on the glass: the cell showing the address counter's DDRAM address,
// moved by the display's shift; none while the counter is in CGRAM or off the glass.
TEST(Hd44780, TheCursorsCell) {
    struct Case {
        const char* what;
        std::vector<std::pair<char, std::string>> steps;
        bool on_glass;
        int row, column;
    };
    const Case cases[] = {
        {"after clear", {}, true, 0, 0},
        {"the second line's start", {{'I', "C0"}}, true, 1, 0},
        {"the first line's last cell", {{'I', "8F"}}, true, 0, 15},
        {"beyond the 16 columns shown", {{'I', "90"}}, false, -1, -1},
        {"the display shifted left once", {{'I', "85"}, {'I', "18"}}, true, 0, 4},
        {"shifted so $27 shows first", {{'I', "A7"}, {'I', "1C"}}, true, 0, 0},
        {"in CGRAM", {{'I', "48"}}, false, -1, -1},
        {"one line: $40 is not shown", {{'I', "30"}, {'I', "C0"}}, false, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Lcd lcd;
        lcd.play(c.steps);
        int row = -1, column = -1;
        EXPECT_EQ(lcd.c.cursor_cell(row, column), c.on_glass);
        EXPECT_EQ(row, c.row);
        EXPECT_EQ(column, c.column);
    }
}

// The blink's halves last 409.6 ms at 250 kHz, shorter at a faster oscillator, and count from
// the power-on.
TEST(Hd44780, TheBlinksHalves) {
    struct Case {
        double osc_khz;
        int64_t powered, half_cycles;
    };
    const Case cases[] = {{250, 0, 819'200}, {270, 0, 758'518}, {250, 1'000, 819'200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.osc_khz);
        Hd44780 lcd({16, 2}, kCyclesPerUs, c.osc_khz);
        lcd.power_on(c.powered);
        EXPECT_TRUE(lcd.blink_lit(c.powered));
        EXPECT_TRUE(lcd.blink_lit(c.powered + c.half_cycles - 1));
        EXPECT_FALSE(lcd.blink_lit(c.powered + c.half_cycles + 1));
        EXPECT_TRUE(lcd.blink_lit(c.powered + 2 * c.half_cycles + 1));
    }
}

}  // namespace
}  // namespace korvu::devices
