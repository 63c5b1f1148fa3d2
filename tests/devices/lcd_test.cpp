// Character LCDs wired to the chip, driven by programs: on the bus polling the busy flag, on port
// pins with delays (the 8-bit and 4-bit interfaces), and the NAME@WHERE forms that attach them.
#include "devices/lcd.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/devices/device_bench.h"

namespace korvu::devices {
namespace {

struct Bench : DeviceBench {
    using DeviceBench::DeviceBench;
    void attach(const std::string& text) {
        lcd = dynamic_cast<Lcd*>(DeviceBench::attach(text));
        ASSERT_NE(lcd, nullptr);
    }
    Lcd* lcd = nullptr;
};

// Each byte written through a routine that waits while the busy flag (bit 7 of the
// instruction register) is set: instructions at $C000, data at $C001.
void bus_program(Bench& b, bool wait_for_busy) {
    b.code(0xE000, {
        0x8E, 0x00, 0xFF,  // LDS  #$00FF
        0x86, 0x38,        // LDAA #$38  function set: 8 bits, 2 lines
        0xBD, 0xE0, 0x30,  // JSR  cmd
        0x86, 0x0C,        // LDAA #$0C  display on
        0xBD, 0xE0, 0x30,
        0x86, 0x01,        // LDAA #$01  clear
        0xBD, 0xE0, 0x30,
        0x86, 'H', 0xBD, 0xE0, 0x40,  // JSR dat
        0x86, 'I', 0xBD, 0xE0, 0x40,
        0x20, 0xFE,        // $E01C: BRA *
    });
    const uint8_t loop = wait_for_busy ? 0xFB : 0x00;  // BMI back to the LDAB, or on
    b.code(0xE030, {0xF6, 0xC0, 0x00, 0x2B, loop, 0xB7, 0xC0, 0x00, 0x39});  // cmd
    b.code(0xE040, {0xF6, 0xC0, 0x00, 0x2B, loop, 0xB7, 0xC0, 0x01, 0x39});  // dat
}

TEST(LcdOnBus, AProgramPollingTheBusyFlagWritesItsText) {
    for (ExecMode mode : {ExecMode::classic, ExecMode::exact}) {
        Bench b(mode);
        b.attach("lcd16x2@C000");
        bus_program(b, true);
        b.run_to(0xE01C);
        EXPECT_EQ(b.lcd->text()[0], "HI              ");
        EXPECT_EQ(b.lcd->controller().ignored_while_busy(), 0);
        // It waited out the 10 ms after power on and the clear's 1.52 ms.
        EXPECT_GT(b.m.cycles, 20'000 + 3'040);
    }
}

TEST(LcdOnBus, AProgramThatDoesNotWaitLosesWhatItSendsWhileBusy) {
    Bench b;
    b.attach("lcd16x2@$C000");
    b.m.set_cycles(30'000);  // past the power-on reset's busy state
    bus_program(b, false);
    b.run_to(0xE01C);
    EXPECT_GT(b.lcd->controller().ignored_while_busy(), 0);
    EXPECT_NE(b.lcd->text()[0], "HI              ");
}

// Port C carries D0-D7 (or D4-D7), PB0 is E and PB1 is RS; no busy read, delays instead.
void pins_program(Bench& b, bool four_bit) {
    b.code(0xE000, {
        0x8E, 0x00, 0xFF,  // LDS  #$00FF
        0xCE, 0x10, 0x00,  // LDX  #$1000: 24 ms for the power-on reset
        0x09, 0x26, 0xFD,  // DEX; BNE *-1
        0x86, 0xFF,        // LDAA #$FF
        0xB7, 0x10, 0x07,  // STAA DDRC
    });
    if (four_bit) {
        b.code(0xE00E, {
            0x86, 0x20, 0xBD, 0xE0, 0x30,  // function set, 4 bits: one transfer
            0x86, 0x28, 0xBD, 0xE0, 0x70,  // function set 4 bits 2 lines: two
            0x86, 0x0C, 0xBD, 0xE0, 0x70,  // display on
            0x86, 'O', 0xBD, 0xE0, 0x80,
            0x86, 'K', 0xBD, 0xE0, 0x80,
            0x20, 0xFE,  // $E027
        });
    } else {
        b.code(0xE00E, {
            0x86, 0x38, 0xBD, 0xE0, 0x30,  // function set
            0x86, 0x0C, 0xBD, 0xE0, 0x30,  // display on
            0x86, 'O', 0xBD, 0xE0, 0x50,
            0x86, 'K', 0xBD, 0xE0, 0x50,
            0x20, 0xFE,  // $E022
        });
    }
    // $E030 cmd, $E050 dat: A to PORTC, E pulsed high with RS low or high, 384 cycles' wait.
    b.code(0xE030, {0xB7, 0x10, 0x03, 0x86, 0x01, 0xB7, 0x10, 0x04, 0x4F, 0xB7, 0x10, 0x04,
                    0xCE, 0x00, 0x40, 0x09, 0x26, 0xFD, 0x39});
    b.code(0xE050, {0xB7, 0x10, 0x03, 0x86, 0x03, 0xB7, 0x10, 0x04, 0x86, 0x02, 0xB7, 0x10, 0x04,
                    0xCE, 0x00, 0x40, 0x09, 0x26, 0xFD, 0x39});
    // $E070 cmd4, $E080 dat4: the high nibble, then the low one, each through cmd or dat.
    b.code(0xE070, {0x36, 0xBD, 0xE0, 0x30, 0x32, 0x48, 0x48, 0x48, 0x48, 0xBD, 0xE0, 0x30, 0x39});
    b.code(0xE080, {0x36, 0xBD, 0xE0, 0x50, 0x32, 0x48, 0x48, 0x48, 0x48, 0xBD, 0xE0, 0x50, 0x39});
}

TEST(LcdOnPins, EightAndFourBitInterfacesWithDelays) {
    {
        Bench b;
        b.attach("lcd20x4@pins:RS=PB1,E=PB0,D=PORTC");
        pins_program(b, false);
        b.run_to(0xE022);
        EXPECT_EQ(b.lcd->text()[0], "OK                  ");
        EXPECT_EQ(b.lcd->text().size(), 4u);
    }
    {
        Bench b;
        b.attach("lcd16x2@pins:RS=PB1,E=PB0,D=PC4-PC7");
        pins_program(b, true);
        b.run_to(0xE027);
        EXPECT_FALSE(b.lcd->controller().eight_bit());
        EXPECT_TRUE(b.lcd->controller().two_lines());
        EXPECT_EQ(b.lcd->text()[0], "OK              ");
    }
}

// R/W on a pin: with it high the module drives the data pins while E is high, so the program
// reads the busy flag and the address counter on port C.
TEST(LcdOnPins, ReadsTheBusyFlagAndAddressOnTheDataPins) {
    Bench b;
    b.attach("lcd16x2@pins:RS=PB1,E=PB0,RW=PB2,D=PORTC");
    b.m.set_cycles(30'000);
    b.code(0xE000, {
        0x86, 0xFF, 0xB7, 0x10, 0x07,  // DDRC := $FF
        0x86, 0x85, 0xB7, 0x10, 0x03,  // PORTC := $85: set DDRAM address 5
        0x86, 0x01, 0xB7, 0x10, 0x04,  // E high (R/W low, RS low)
        0x7F, 0x10, 0x04,              // CLR PORTB: E low, the instruction taken
        0x7F, 0x10, 0x07,              // CLR DDRC: port C reads the module
        0x86, 0x05, 0xB7, 0x10, 0x04,  // R/W and E high
        0xB6, 0x10, 0x03,              // LDAA PORTC
        0x7F, 0x10, 0x04,              // E low
        0x01,                          // $E020
    });
    b.run_to(0xE020);
    EXPECT_EQ(b.m.a, 0x80 | 0x05);  // read within the 37 us: still busy
}

// A part whose outputs take the values of a list, one every 1000 cycles from cycle 30000 on
// (past the display's 10 ms reset), as a 74HC595 would latch them.
struct Outputs : Part {
    std::vector<uint32_t> values;
    std::size_t next = 0;
    uint32_t now = 0;
    std::string name() const override { return "hc595"; }
    int output_count() const override { return 8; }
    uint32_t outputs() const override { return now; }
    int64_t due() const override { return next < values.size() ? int64_t(30'000 + 1'000 * next) : INT64_MAX; }
    void act(Wiring& wiring, int64_t cycle) override {
        (void)wiring, (void)cycle;
        now = values[next++];
    }
};

// HD44780 data sheet, figure 25 (4-bit interface, the high nibble first) and the write timing
// (data held through E's falling edge): QA-QD on DB4-DB7, QE on RS, QF on E. Where the data
// changes with E's fall, the write takes what the lines held while E was high.
TEST(LcdOnOutputs, TakesEachNibbleOnEsFallingEdge) {
    Bench b;
    auto& source = b.wiring.own(std::make_unique<Outputs>());
    b.wiring.connect_clock(source);
    source.values = {
        0x22, 0x00,                    // function set, 4 bits (one 8-bit transfer); the data drops with E
        0x22, 0x02, 0x28, 0x08,        // function set: 4 bits, 2 lines
        0x20, 0x00, 0x2C, 0x0C,        // display on
        0x34, 0x14, 0x3B, 0x1B,        // RS: 'K' ($4B)
        0x35, 0x35, 0x15, 0x3A, 0x1A,  // 'Z' ($5A); a latch that changes nothing tells nothing
    };
    b.attach("lcd16x2@hc595:RS=QE,E=QF,D=QA-QD");
    for (int64_t cycle = 30'000; cycle <= 30'000 + 1'000 * int64_t(source.values.size()); cycle += 1'000) b.wiring.act(cycle);
    const Hd44780& c = b.lcd->controller();
    EXPECT_FALSE(c.eight_bit());
    EXPECT_TRUE(c.two_lines());
    EXPECT_EQ(c.ignored_while_busy(), 0);
    EXPECT_EQ(b.lcd->text()[0], "KZ              ");
}

TEST(LcdOnOutputs, FaultsAreNamed) {
    EXPECT_EQ(Bench().refusal("lcd16x2@hc595:RS=QE,E=QF,D=QA-QD"),
              "lcd16x2@hc595: no hc595 attached before it (give its --device first)");
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"lcd16x2@hc595:RS=QE,E=QF", "lcd16x2@hc595 needs RS=, E= and D="},
        {"lcd16x2@hc595:RS=QI,E=QF,D=QA-QD", "lcd16x2: RS=QI is not an output pin of the hc595 (QA-QH)"},
        {"lcd16x2@hc595:RS=QE,E=QA-QB,D=QA-QD", "lcd16x2: E=QA-QB is not an output pin of the hc595 (QA-QH)"},
        {"lcd16x2@hc595:RS=QE,E=QF,D=QA-QC", "lcd16x2: D=QA-QC is not 4 or 8 output pins of the hc595 (QA-QD)"},
        {"lcd16x2@hc595:RS=QE,E=QF,D=QD-QA", "lcd16x2: D=QD-QA is not 4 or 8 output pins of the hc595 (QA-QD)"},
        {"lcd16x2@hc595:RS=QE,E=QF,D=QA-QD,RW=QG", "lcd16x2@hc595: no setting \"RW\" (RS, E, D; R/W is tied low)"},
    };
    for (const Case& c : cases) {
        Bench b;
        b.DeviceBench::attach("hc595@spi:latch=PA4");
        EXPECT_EQ(b.refusal(c.text), c.error) << c.text;
    }
}

TEST(LcdOption, FaultsAreNamed) {
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"lcd16x3@spi", "no device \"lcd16x3\""},
        {"lcd16x2@G000", "lcd16x2@G000: not an address of the bus ($0000-$FFFE) nor pins"},
        {"lcd16x2@FFFF", "lcd16x2@FFFF: not an address of the bus ($0000-$FFFE) nor pins"},
        {"lcd16x2@C000:RS=PB1", "lcd16x2 on the bus takes no settings"},
        {"lcd16x2@pins:RS=PB1,E=PB0", "lcd16x2@pins needs RS=, E= and D="},
        {"lcd16x2@pins:RS=PB9,E=PB0,D=PORTC", "lcd16x2: RS=PB9 is not a port pin"},
        {"lcd16x2@pins:RS=PB1,E=PB0,D=PC1-PC3",
         "lcd16x2: D=PC1-PC3 is not a port nor 4 or 8 pins of one port (PC4-PC7)"},
        {"lcd16x2@pins:RS=PB1,E=PB0,D=PORTC,X=1", "lcd16x2: no setting \"X\" (RS, E, RW, D)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Bench().refusal(c.text), c.error) << c.text;
}

}  // namespace
}  // namespace korvu::devices
