// The MAX512-style DAC on the SPI, driven by a program on the chip: a word is a control byte
// and a data byte clocked in while CS is low, loaded into the DACs the control byte selects on
// CS's rising edge.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "devices/max512.h"
#include "tests/devices/device_bench.h"

namespace korvu::devices {
namespace {

// With SPCR = `spcr`: CS (PD5) low, each byte of `bytes` sent and waited for, CS high again
// (unless `raise` is false). Returns where the program ends.
uint16_t send_word(DeviceBench& b, uint8_t spcr, const std::vector<uint8_t>& bytes, bool raise = true) {
    std::vector<uint8_t> code = {0x86, 0x38, 0xB7, 0x10, 0x09,   // DDRD := SS, SCK, MOSI out
                                 0x86, 0x20, 0xB7, 0x10, 0x08,   // PORTD := CS high
                                 0x86, spcr, 0xB7, 0x10, 0x28,   // SPCR
                                 0x7F, 0x10, 0x08};              // CLR PORTD: CS low
    for (uint8_t byte : bytes)
        code.insert(code.end(), {0x86, byte, 0xB7, 0x10, 0x2A,   // SPDR := byte
                                 0xB6, 0x10, 0x29, 0x2A, 0xFB}); // wait for SPIF
    if (raise) code.insert(code.end(), {0x86, 0x20, 0xB7, 0x10, 0x08});
    code.push_back(0x01);
    uint16_t at = 0xE000;
    for (uint8_t c : code) b.m.poke(at++, c);
    return uint16_t(at - 1);
}

// MAX512 data sheet: a 16-bit word, control byte first, MSB first on SCLK's rising edge;
// loaded on CS's rising edge. The load bits: C0 DAC A, C1 DAC B, C2 DAC C.
TEST(Max512, LoadsTheDacsTheControlByteSelects) {
    struct Row {
        const char* rule;
        uint8_t spcr;
        std::vector<uint8_t> bytes;
        std::array<uint8_t, 3> codes;
    };
    const Row rows[] = {
        {"DAC A, as a CPOL 1 / CPHA 1 master sends it", 0x5C, {0x31, 0x9A}, {0x9A, 0, 0}},
        {"DAC B, CPOL 0 / CPHA 0", 0x50, {0x02, 0x44}, {0, 0x44, 0}},
        {"all three at once", 0x5C, {0x07, 0xFF}, {0xFF, 0xFF, 0xFF}},
        {"no load bit: nothing changes", 0x5C, {0x30, 0x55}, {0, 0, 0}},
        {"one byte is no word: nothing loads", 0x5C, {0x01}, {0, 0, 0}},
        {"three bytes: the last 16 bits count", 0x5C, {0x01, 0x04, 0x66}, {0, 0, 0x66}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.rule);
        DeviceBench b;
        auto* dac = static_cast<Max512*>(b.attach("max512@spi:cs=PD5"));
        ASSERT_NE(dac, nullptr);
        b.run_to(send_word(b, row.spcr, row.bytes));
        EXPECT_EQ(dac->codes(), row.codes);
    }
}

TEST(Max512, LoadsOnlyOnTheRisingEdgeOfItsChipSelect) {
    DeviceBench b;
    auto* dac = static_cast<Max512*>(b.attach("max512@spi:cs=PD5"));
    ASSERT_NE(dac, nullptr);
    b.run_to(send_word(b, 0x5C, {0x01, 0x80}, false));
    EXPECT_EQ(dac->codes()[0], 0) << "CS is still low";
    b.m.poke(0x1008, 0x20);  // CS high
    b.wiring.pins_moved(b.m.cycles);
    EXPECT_EQ(dac->codes()[0], 0x80);
    EXPECT_EQ(dac->control(), 0x01);
    EXPECT_EQ(dac->outputs(), 0x80u);
    EXPECT_EQ(b.refusal("max512@spi:cs=PORTD"), "max512: cs=PORTD is not a port pin");
    EXPECT_EQ(b.refusal("max512@spi"), "max512 needs cs=");
}

}  // namespace
}  // namespace korvu::devices
