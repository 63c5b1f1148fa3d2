// A key matrix scanned by a program, keys going down at the cycles given, a push-button, and
// the NAME@pins forms that attach them.
#include "devices/keypad.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/devices/device_bench.h"

namespace korvu::devices {
namespace {

struct Bench : DeviceBench {
    using DeviceBench::DeviceBench;
    Keypad& attach(const std::string& text) { return dynamic_cast<Keypad&>(*DeviceBench::attach(text)); }
};

// Drives PD2-PD5 high one at a time and reads PE0-PE3; a key seen is stored as the row's bit
// and the column's bits at $0100 on, and the program waits until every key is up again.
void scanner(Bench& b) {
    b.code(0xE000, {
        0x8E, 0x00, 0xFF,        // LDS  #$00FF
        0x86, 0x3C,              // LDAA #$3C
        0xB7, 0x10, 0x09,        // STAA DDRD: PD2-PD5 out
        0xCE, 0x01, 0x00,        // LDX  #$0100
        0xC6, 0x04,              // scan ($E00B): LDAB #$04 (PD2)
        0x18, 0xCE, 0x00, 0x00,  // LDY  #0
        0xF7, 0x10, 0x08,        // row ($E011): STAB PORTD
        0xB6, 0x10, 0x0A,        // LDAA PORTE
        0x84, 0x0F,              // ANDA #$0F
        0x26, 0x0F,              // BNE  found
        0x18, 0x08, 0x18, 0x08, 0x18, 0x08, 0x18, 0x08,  // INY x 4
        0x58,                    // ASLB
        0xC1, 0x40,              // CMPB #$40
        0x26, 0xE9,              // BNE  row
        0x20, 0xE1,              // BRA  scan
        0xE7, 0x00,              // found ($E02A): STAB 0,X
        0xA7, 0x01,              // STAA 1,X
        0x08, 0x08,              // INX; INX
        0x86, 0x3C,              // LDAA #$3C: every row high
        0xB7, 0x10, 0x08,        // STAA PORTD
        0xB6, 0x10, 0x0A,        // wait ($E035): LDAA PORTE
        0x84, 0x0F,              // ANDA #$0F
        0x26, 0xF9,              // BNE  wait
        0x20, 0xCD,              // BRA  scan
    });
}

TEST(Keypad, AScanningProgramReadsEachKeyInTurn) {
    for (ExecMode mode : {ExecMode::classic, ExecMode::exact}) {
        SCOPED_TRACE(mode == ExecMode::exact ? "exact" : "classic");
        Bench b(mode);
        Keypad& keypad = b.attach("keypad4x4@pins:rows=PD2-PD5,cols=PE0-PE3,pull=down");
        scanner(b);
        const int keys[] = {5, 0, 15, 6};
        std::vector<KeyEvent> events;
        for (int i = 0; i < 4; ++i) {
            events.push_back({10'000 * (i + 1), keys[i], true});
            events.push_back({10'000 * (i + 1) + 3'000, keys[i], false});
        }
        keypad.schedule(events);
        b.m.run(100'000, [&b](uint16_t) { return b.m.cycles > 60'000; });
        const uint8_t seen[][2] = {{0x08, 0x02}, {0x04, 0x01}, {0x20, 0x08}, {0x08, 0x04}};
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(b.m.peek(uint16_t(0x0100 + 2 * i)), seen[i][0]) << "key " << keys[i];
            EXPECT_EQ(b.m.peek(uint16_t(0x0101 + 2 * i)), seen[i][1]) << "key " << keys[i];
        }
        EXPECT_EQ(b.m.x, 0x0108);  // each key once
        EXPECT_EQ(keypad.outputs(), 0u);
    }
}

// A key the user holds goes up at its own cycle while a stimulus plays on; a release already
// due lets the key go at once, a second one for the same key stands in for the first, and a
// reset forgets the user's (the stimulus starts again).
TEST(Keypad, TheUsersReleasesBesideTheStimulus) {
    Bench b(ExecMode::exact);
    Keypad& keypad = b.attach("keypad4x4@pins:rows=PD2-PD5,cols=PE0-PE3");
    b.code(0xE000, {0x20, 0xFE});  // bra *
    keypad.schedule({{5'000, 1, true}, {20'000, 1, false}});
    const auto run_to = [&b](int64_t cycle) { b.m.run(1'000'000, [&b, cycle](uint16_t) { return b.m.cycles >= cycle; }); };
    keypad.press(7, true);
    keypad.release_at(7, 10'000);
    keypad.press(9, true);
    keypad.release_at(9, 12'000);
    keypad.release_at(9, 30'000);  // held longer
    b.m.wiring_changed();
    struct Want {
        int64_t cycle;
        uint32_t down;
    };
    const Want wants[] = {{4'990, 0x280}, {5'010, 0x282}, {10'010, 0x202}, {12'010, 0x202},
                          {20'010, 0x200}, {30'010, 0x000}};
    for (const Want& w : wants) {
        run_to(w.cycle);
        EXPECT_EQ(keypad.outputs(), w.down) << "at " << b.m.cycles;
    }
    keypad.press(3, true);
    keypad.release_at(3, b.m.cycles - 1);  // passed already
    EXPECT_EQ(keypad.outputs(), 0u);
    keypad.press(4, true);
    keypad.release_at(4, b.m.cycles + 1'000);
    b.m.wiring_changed();
    keypad.reset();
    EXPECT_EQ(keypad.due(), 5'000);  // the stimulus's first event, counted from the reset
    keypad.release_at(16, b.m.cycles + 10);  // a key the keypad has not
    EXPECT_EQ(keypad.due(), 5'000);
}

// With pull-ups, a column joined to a low row reads low; a pressed button pulls its pin low.
TEST(Keypad, PullUpsAndAButton) {
    Bench b(ExecMode::exact);
    Keypad& keypad = b.attach("keypad2x2@pins:rows=PD2-PD3,cols=PC0-PC1,pull=up");
    Keypad& button = b.attach("button@pins:pin=PA0");
    b.m.poke(0x1009, 0x0C);  // DDRD: the rows are outputs, driven low
    b.m.poke(0x1008, 0x00);
    EXPECT_EQ(b.m.port_levels(Port::C) & 0x03, 0x03);
    EXPECT_TRUE(keypad.press(3, true));  // row 1, column 1
    EXPECT_EQ(b.m.port_levels(Port::C) & 0x03, 0x01);
    EXPECT_FALSE(keypad.press(4, true));  // a 2 x 2 keypad has keys 0-3
    EXPECT_EQ(b.m.port_levels(Port::A) & 0x01, 0x01);
    button.press(0, true);
    EXPECT_EQ(b.m.port_levels(Port::A) & 0x01, 0x00);
    EXPECT_EQ(button.outputs(), 1u);
}

// A keypad on a port of the expanded bus, as an 8-bit port chip wires it: the program makes
// lines 0-3 outputs (the rows) and drives one low at a time; a key down pulls its column (lines
// 4-7, pulled up) low while its row is low. The program writes DDR $0F, then each byte of
// $00F0-$00F1 to the port, reading it back into $00F2-$00F3.
TEST(KeypadOnBus, AKeyDownPullsItsColumnWhileItsRowIsDriven) {
    struct Row {
        const char* rule;
        int key;  // -1: none
        uint8_t ddr, first, second;
        uint8_t read_first, read_second;
    };
    const Row rows[] = {
        {"no key: the columns read their pull-ups, the rows their latch", -1, 0x0F, 0xFE, 0xFD, 0xFE, 0xFD},
        {"key 5 (row 1, column 1): only while row 1 is low", 5, 0x0F, 0xFE, 0xFD, 0xFE, 0xDD},
        {"key 12 (row 3, column 0)", 12, 0x0F, 0xF7, 0xFF, 0xE7, 0xFF},
        {"a row the program leaves an input stays at its pull-up", 12, 0x07, 0xF7, 0xF0, 0xFF, 0xF8},
        {"a column made an output reads its latch", 5, 0x2F, 0xFD, 0xDD, 0xFD, 0xDD},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        Bench b;
        Keypad& keypad = b.attach("keypad4x4@2200:ddr=2202,rows=0-3,cols=4-7,pull=up");
        if (row.key >= 0) {
            EXPECT_TRUE(keypad.press(row.key, true));
        }
        b.m.poke(0x00F0, row.first);
        b.m.poke(0x00F1, row.second);
        b.code(0xE000, {
            0x86, row.ddr, 0xB7, 0x22, 0x02,  // STAA $2202 (DDR)
            0x96, 0xF0, 0xB7, 0x22, 0x00,     // the first byte out
            0xB6, 0x22, 0x00, 0x97, 0xF2,     // read back
            0x96, 0xF1, 0xB7, 0x22, 0x00,     // the second
            0xB6, 0x22, 0x00, 0x97, 0xF3,
            0xB6, 0x22, 0x02,                 // LDAA $2202: the DDR reads back
            0x01,
        });
        b.run_to(0xE01C);
        EXPECT_EQ(b.m.peek(0x00F2), row.read_first);
        EXPECT_EQ(b.m.peek(0x00F3), row.read_second);
        EXPECT_EQ(b.m.a, row.ddr);
    }
}

TEST(KeypadOption, FaultsAreNamed) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"keypad4x4@spi", "keypad4x4@spi: a keypad is on pins (keypad4x4@pins:...) or at an address of the bus"},
        {"button@2200", "button@2200: a button is on pins (button@pins:...)"},
        {"keypad4x4@2200:rows=0-3,cols=4-7", "keypad4x4@2200 needs ddr=, rows= and cols="},
        {"keypad4x4@2200:ddr=2200,rows=0-3,cols=4-7", "keypad4x4: ddr=2200 is not an address of the bus apart from the port's"},
        {"keypad4x4@2200:ddr=2202,rows=0-2,cols=4-7", "keypad4x4: rows=0-2 is not 4 lines of the port (0-7)"},
        {"keypad4x4@2200:ddr=2202,rows=0-3,cols=5-8", "keypad4x4: cols=5-8 is not 4 lines of the port (0-7)"},
        {"keypad4x4@2200:ddr=2202,rows=0-3,cols=3-6", "keypad4x4: line 3 is both a row and a column"},
        {"keypad4x4@2200:ddr=2202,rows=0-3,cols=4-7,latch=1",
         "keypad4x4: no setting \"latch=1\" (ddr=ADDR, rows=LINES, cols=LINES, pull=up|down)"},
        {"keypad4x4@pins:rows=PD2-PD5", "keypad4x4@pins needs rows= and cols="},
        {"keypad4x4@pins:rows=PD2-PD4,cols=PE0-PE3", "keypad4x4: rows=PD2-PD4 is not 4 pins of one port"},
        {"keypad4x3@pins:rows=PD2-PD5,cols=PE0-PE3", "keypad4x3: cols=PE0-PE3 is not 3 pins of one port"},
        {"keypad2x2@pins:rows=PD2-PD3,cols=PB0-PB1", "keypad2x2: PB0 cannot be read by the chip"},
        {"keypad4x4@pins:rows=PD2-PD5,cols=PE0-PE3,pull=sideways",
         "keypad4x4: no setting \"pull=sideways\" (rows=PINS, cols=PINS, pull=up|down)"},
        {"button@pins", "button@pins needs pin="},
        {"button@pins:pin=PX1", "button: pin=PX1 is not a port pin"},
        {"keypad5x4@pins:rows=PD2-PD5,cols=PE0-PE3", "no device \"keypad5x4\""},
    };
    for (const Case& c : cases) EXPECT_EQ(Bench().refusal(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace korvu::devices
