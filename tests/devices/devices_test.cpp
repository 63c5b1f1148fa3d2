// The devices on the SPI bus, driven by real programs on the chip-exact machine: the 74HC595 in
// each SPI mode and with its latch pin, the loop-back, the scripted device as slave and as
// master at the cycles the program gives, and the NAME@BUS:KEY=VALUE form that attaches them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "devices/device_option.h"
#include "devices/hc595.h"
#include "devices/scripted.h"
#include "memory/wiring.h"
#include "tests/recording_host.h"

namespace korvu::devices {
namespace {

// An exact-mode chip after reset at cycle 1000, its program at $E000; DDRD makes MISO, MOSI and
// SCK outputs, as a program using the SPI sets them (the SPI drives only such pins).
struct Bench {
    Bench() {
        m.mm(0, 0, 2);
        m.place_eeprom(0x0F);
        m.set_mode(ExecMode::exact);
        m.pwr_reset();
        m.set_cycles(1000);
        m.pc = 0xE000;
        m.sp = 0x01FF;
        m.poke(0x1009, 0x1C);
    }
    void code(uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) m.poke(at++, b);
    }
    void run_to(uint16_t end) {
        m.run(100000, [end](uint16_t pc) { return pc == end; });
        ASSERT_EQ(m.pc, end);
    }
    test::RecordingHost host;
    Machine m{host};
    Wiring wiring{m};
};

// Sends the byte at $00F0 in the SPCR format at $00F1, waits for SPIF, then pulses PA4 high
// and low: the latch of a 74HC595. Ends at $E01A.
void send_and_latch(Bench& b, uint8_t spcr, uint8_t byte) {
    b.m.poke(0x00F0, byte);
    b.m.poke(0x00F1, spcr);
    b.code(0xE000, {
        0x96, 0xF1,        // LDAA $F1
        0xB7, 0x10, 0x28,  // STAA SPCR
        0x96, 0xF0,        // LDAA $F0
        0xB7, 0x10, 0x2A,  // STAA SPDR
        0xB6, 0x10, 0x29,  // LDAA SPSR
        0x2A, 0xFB,        // BPL  *-3
        0x86, 0x10,        // LDAA #$10
        0xB7, 0x10, 0x00,  // STAA PORTA (PA4 high: the latch)
        0x4F,              // CLRA
        0xB7, 0x10, 0x00,  // STAA PORTA
        0x01,              // NOP ($E018)
    });
    b.m.pc = 0xE000;
    b.run_to(0xE018);
}

// 74HC595 data sheet (function table): the shift register moves on SRCLK's rising edge, the
// storage register takes it on RCLK's rising edge. RM 8.2: where each SPI format changes and
// samples MOSI; in CPOL 0 / CPHA 1 the rising edge is the shifting one, so the part takes the
// level MOSI had before it (the last bit of the previous byte first).
TEST(Hc595, ShowsTheByteLatchedInEachSpiFormat) {
    struct Row {
        const char* rule;
        uint8_t spcr;
        uint8_t before, byte, outputs;
    };
    const Row rows[] = {
        {"CPOL 0, CPHA 0: samples on the rising edge", 0x50, 0x00, 0xA5, 0xA5},
        {"CPOL 1, CPHA 1: the rising edge is the trailing, sampling one", 0x5C, 0x00, 0xA5, 0xA5},
        {"CPOL 1, CPHA 0: the rising edge ends each bit time, MOSI still steady", 0x58, 0x00, 0xA5, 0xA5},
        {"CPOL 0, CPHA 1 (the reset format): one bit late, MOSI's old level first", 0x54, 0x00, 0xA5, 0x52},
        {"CPOL 0, CPHA 1 after a byte that left MOSI high", 0x54, 0x01, 0x24, 0x92},
        {"E/32: the rate changes nothing the part sees", 0x53, 0x00, 0x3C, 0x3C},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        Bench b;
        Hc595 part(PinId{PinId::bit, Port::A, 4});
        b.wiring.connect_spi(part);
        b.wiring.connect_pins(part, Port::A, 0x10);
        send_and_latch(b, row.spcr, row.before);
        send_and_latch(b, row.spcr, row.byte);
        EXPECT_EQ(part.outputs(), row.outputs);
    }
}

TEST(Hc595, TheOutputsChangeOnlyOnTheLatchPinsRisingEdge) {
    Bench b;
    Hc595 part(PinId{PinId::bit, Port::A, 4});
    b.wiring.connect_spi(part);
    b.wiring.connect_pins(part, Port::A, 0x10);
    // Sends $81 and, without waiting for SPIF, raises PA4: the storage takes the old contents.
    b.code(0xE000, {0x86, 0x50, 0xB7, 0x10, 0x28,  // SPCR := SPE | MSTR
                    0x86, 0x81, 0xB7, 0x10, 0x2A,  // SPDR := $81
                    0x86, 0x10, 0xB7, 0x10, 0x00,  // PA4 high at once
                    0x01});
    b.run_to(0xE00F);
    EXPECT_EQ(part.outputs(), 0x00);
    EXPECT_EQ(part.shift_register(), 0x00) << "the byte is still shifting";
    b.m.run(10, [](uint16_t) { return false; });
    EXPECT_EQ(part.shift_register(), 0x81);
    EXPECT_EQ(part.outputs(), 0x00) << "no edge on the latch since";
    EXPECT_EQ(part.latched_at(), 1014);  // the store of PORTA, from 1014
}

TEST(Loopback, TheMasterReceivesWhatItSent) {
    Bench b;
    DeviceOption o;
    std::string error;
    ASSERT_TRUE(parse_device_option("loopback@spi", o, error));
    ASSERT_TRUE(attach_device(o, b.wiring, error)) << error;
    send_and_latch(b, 0x50, 0x6E);
    EXPECT_EQ(b.m.peek(0x102A), 0x6E);
}

// The program sends $01, $02, $03 at E/2, waiting for SPIF after each and storing what came
// back at $0010-$0012. Worked by hand from the cycles of each instruction: the first store of
// SPDR ends at 1021; each byte takes 16 cycles; the loop comes round every 59.
TEST(ScriptedSpi, ExchangesTheExpectedBytesAtTheExpectedCycles) {
    Bench b;
    SpiScript script;
    std::string error;
    ASSERT_TRUE(parse_spi_script("A1 A2 # the answers\n$A3\n", script, error)) << error;
    ScriptedSpi part(script);
    b.wiring.connect_spi(part);
    b.code(0xE100, {0x01, 0x02, 0x03});
    b.code(0xE000, {
        0x86, 0x50,              // LDAA #$50     2
        0xB7, 0x10, 0x28,        // STAA SPCR     4
        0xCE, 0xE1, 0x00,        // LDX  #$E100   3
        0x18, 0xCE, 0x00, 0x10,  // LDY  #$0010   4
        0xA6, 0x00,              // LDAA 0,X      4   ($E00C)
        0xB7, 0x10, 0x2A,        // STAA SPDR     4
        0xB6, 0x10, 0x29,        // LDAA SPSR     4   ($E011)
        0x2A, 0xFB,              // BPL  $E011    3
        0xB6, 0x10, 0x2A,        // LDAA SPDR     4
        0x18, 0xA7, 0x00,        // STAA 0,Y      5
        0x08,                    // INX           3
        0x18, 0x08,              // INY           4
        0x8C, 0xE1, 0x03,        // CPX  #$E103   4
        0x26, 0xE8,              // BNE  $E00C    3
        0x01,                    // NOP               ($E024)
    });
    b.run_to(0xE024);
    const std::vector<SpiExchange> want = {
        {1021, 1037, 0x01, 0xA1, true},
        {1080, 1096, 0x02, 0xA2, true},
        {1139, 1155, 0x03, 0xA3, true},
    };
    EXPECT_EQ(part.exchanges(), want);
    EXPECT_EQ(b.m.peek(0x0010), 0xA1);
    EXPECT_EQ(b.m.peek(0x0011), 0xA2);
    EXPECT_EQ(b.m.peek(0x0012), 0xA3);
    // The answers are used up: the line stays high. A reset starts the script again.
    b.m.write(0x102A, 0x04);
    b.m.run(20, [](uint16_t) { return false; });
    EXPECT_EQ(part.exchanges().back().miso, 0xFF);
    b.m.reset(0xE000);
    EXPECT_TRUE(part.exchanges().empty());
}

// As master, the device pulls SS low and clocks its bytes into the chip (a slave) at the
// script's cycles; the chip answers with what its program left in SPDR.
TEST(ScriptedSpi, AsMasterClocksTheChipAtTheScriptsCycles) {
    Bench b;
    SpiScript script;
    std::string error;
    ASSERT_TRUE(parse_spi_script("@2000:5A", script, error)) << error;
    ScriptedSpi part(script);
    b.wiring.connect_spi(part);
    b.wiring.connect_clock(part);
    b.code(0xE000, {0x86, 0x40, 0xB7, 0x10, 0x28,  // SPCR := SPE (slave)
                    0x86, 0xC3, 0xB7, 0x10, 0x2A,  // SPDR := $C3, the answer
                    0xB6, 0x10, 0x29, 0x2A, 0xFB,  // wait for SPIF
                    0xB6, 0x10, 0x2A,              // LDAA SPDR
                    0x01});
    b.run_to(0xE012);
    EXPECT_EQ(b.m.a, 0x5A);
    EXPECT_GE(b.m.cycles, 2016);
    const std::vector<SpiExchange> want = {{2000, 2016, 0x5A, 0xC3, false}};
    EXPECT_EQ(part.exchanges(), want);
}

TEST(DeviceOption, ReadsTheFormAndRefusesWhatItCannotAttach) {
    const std::string dir = ::testing::TempDir();
    const std::string good = dir + "/spi_answers.txt", bad = dir + "/spi_bad.txt";
    std::ofstream(good) << "11 22\n";
    std::ofstream(bad) << "11\n@12:zz\n";
    struct Row {
        std::string text;
        std::string error;  // empty: attached
    };
    const Row rows[] = {
        {"hc595@spi:latch=PA4", ""},
        {"hc595@spi:latch=pb7", ""},
        {"loopback@spi", ""},
        {"script@spi:file=" + good, ""},
        {"hc595", "\"hc595\" is not NAME@BUS[:KEY=VALUE,...]"},
        {"@spi", "\"@spi\" is not NAME@BUS[:KEY=VALUE,...]"},
        {"hc595@spi:latch", "\"latch\" is not KEY=VALUE"},
        {"hc595@spi", "hc595 needs latch="},
        {"hc595@spi:latch=PA4,speed=9", "hc595: no setting \"speed\""},
        {"hc595@spi:latch=PORTA", "hc595: latch=PORTA is not a port pin"},
        {"hc595@spi:latch=PQ1", "hc595: latch=PQ1 is not a port pin"},
        {"hc595@i2c:latch=PA4", "hc595@i2c: the only bus is spi"},
        {"lcd@spi", "no device \"lcd\""},
        {"loopback@spi:x=1", "loopback: no setting \"x\""},
        {"script@spi:file=" + dir + "/none.txt", "script: cannot read " + dir + "/none.txt: No such file or directory"},
        {"script@spi:file=" + dir, "script: cannot read " + dir + ": Is a directory"},
        {"script@spi:file=" + bad, bad + ": line 2: \"zz\" is not a hex byte"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        Bench b;
        DeviceOption o;
        std::string error;
        const bool ok = parse_device_option(row.text, o, error) && attach_device(o, b.wiring, error);
        EXPECT_EQ(ok, row.error.empty());
        EXPECT_EQ(error, row.error);
        EXPECT_EQ(b.wiring.parts().size(), ok ? 1u : 0u);
    }
}

TEST(SpiScript, FaultsNameTheirLine) {
    struct Row {
        const char* text;
        const char* error;
    };
    const Row rows[] = {
        {"12 345", "line 1: \"345\" is not a hex byte"},
        {"\n\n@x:12", "line 3: \"x\" is not a cycle"},
        {"@100", "line 1: \"@100\" is not @CYCLE:XX"},
        {"@100:12 @50:13", "line 1: cycles go down"},
        {"@-5:12", "line 1: \"-5\" is not a cycle"},
        {"0x1G", "line 1: \"0x1G\" is not a hex byte"},
    };
    for (const Row& row : rows) {
        SpiScript s;
        std::string error;
        EXPECT_FALSE(parse_spi_script(row.text, s, error)) << row.text;
        EXPECT_EQ(error, row.error) << row.text;
    }
    SpiScript s;
    std::string error;
    ASSERT_TRUE(parse_spi_script("  $0A 0xff\t7\n# all comment\n@10:01 @10:02", s, error));
    EXPECT_EQ(s.answers, (std::vector<uint8_t>{0x0A, 0xFF, 0x07}));
    ASSERT_EQ(s.sends.size(), 2u);
    EXPECT_EQ(s.sends[1].cycle, 10);
    EXPECT_EQ(s.sends[1].byte, 0x02);
}

}  // namespace
}  // namespace korvu::devices
