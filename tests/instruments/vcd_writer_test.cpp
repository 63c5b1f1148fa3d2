// The waveform writer on a machine's wiring: its timescale and byte options, the levels at the
// start, changes told out of time order written in order, watched bytes bit by bit, the SCI's
// frames on TxD and a reset that starts the cycle count again.
#include <gtest/gtest.h>

#include <string>

#include "instruments/vcd_writer.h"
#include "tests/instruments/vcd_reader.h"
#include "tests/machine_fixture.h"

namespace korvu::test {
namespace {

using instruments::VcdByte;
using instruments::VcdWriter;

TEST(VcdTimescale, AnECycleIsAWholeNumberOfTheLargestUnitTheFormatHas) {
    struct Case {
        double mhz;
        const char* unit;
        int64_t per_cycle;
    };
    const Case cases[] = {
        {2.0, "100 ns", 5}, {1.0, "1 us", 1},       {4.0, "10 ns", 25},  {8.0, "1 ns", 125},
        {0.5, "1 us", 2},   {3.0, "1 ps", 333333},  {1000.0, "1 ns", 1}, {0.001, "1 ms", 1},
        {2.4576, "1 ps", 406901},  // a baud-rate crystal: no unit above ps holds its cycle
    };
    for (const Case& c : cases) {
        const instruments::VcdTimescale t = instruments::vcd_timescale(c.mhz);
        EXPECT_EQ(t.unit, c.unit) << c.mhz;
        EXPECT_EQ(t.per_cycle, c.per_cycle) << c.mhz;
    }
}

TEST(VcdByteOption, AnAddressAndANameOrAClearReason) {
    struct Good {
        const char* text;
        uint16_t address;
        const char* name;
    };
    for (const Good& g : {Good{"0040", 0x0040, ""}, Good{"$C000:count", 0xC000, "count"}, Good{"0xffff:a_1", 0xFFFF, "a_1"},
                          Good{"7:B2", 0x0007, "B2"}}) {
        VcdByte b;
        std::string why;
        ASSERT_TRUE(instruments::parse_vcd_byte(g.text, b, why)) << g.text << ": " << why;
        EXPECT_EQ(b.address, g.address) << g.text;
        EXPECT_EQ(b.name, g.name) << g.text;
    }
    struct Bad {
        const char* text;
        const char* why;
    };
    for (const Bad& b : {Bad{"", "not an address"}, Bad{"12345", "not an address"}, Bad{"G0", "not an address"},
                         Bad{"$", "not an address"}, Bad{":x", "not an address"}, Bad{"0040:", "a name is"},
                         Bad{"0040:a b", "a name is"}, Bad{"0040:x-y", "a name is"}, Bad{"0040:$end", "a name is"}}) {
        VcdByte out;
        std::string why;
        EXPECT_FALSE(instruments::parse_vcd_byte(b.text, out, why)) << b.text;
        EXPECT_EQ(why.rfind(b.why, 0), 0u) << b.text << ": " << why;
    }
}

class VcdWriterTest : public MachineFixture {
protected:
    VcdWriter& writer(std::vector<VcdByte> bytes = {}) {
        return w.own(std::make_unique<VcdWriter>(w, [this](std::string_view t) { text += t; }, std::move(bytes)));
    }
    Wiring w{m};
    std::string text;
};

TEST_F(VcdWriterTest, TheDumpStartsWithThePinsAsTheyAreAndTheLinesIdle) {
    m.set_cycles(1234);  // the dump's time starts at 0 all the same
    m.poke(r(0x04), 0xA5);  // PORTB, behind the wiring's back
    VcdWriter& v = writer();
    program_store(r(0x04), 0xA4);  // PB0 alone changes
    v.finish(1234 + 10);
    const VcdDump d = read_vcd(text);
    EXPECT_EQ(d.timescale, "100 ns");
    for (int n = 0; n < 8; ++n) EXPECT_EQ(d.at("PB" + std::to_string(n), 0), 0xA5 >> n & 1) << n;
    for (int n = 0; n < 8; ++n) EXPECT_EQ(d.of("PB" + std::to_string(n)).size(), n == 0 ? 2u : 1u) << n;
    for (const char* line : {"TxD", "RxD", "IRQ", "XIRQ"}) EXPECT_EQ(d.at(line, 0), 1) << line;
    EXPECT_EQ(d.end, 10 * 5);
    // The output-compare pins are port A's under their own names.
    EXPECT_EQ(d.ids.at("OC1"), d.ids.at("PA7"));
    EXPECT_EQ(d.ids.at("OC5"), d.ids.at("PA3"));
}

TEST_F(VcdWriterTest, ChangesToldAheadOrLateAreWrittenInTimeOrder) {
    m.poke(r(0x03), 0x00);  // PORTC: PC0 low from the start
    VcdWriter& v = writer();
    // A frame told at its start (its bits lie ahead), pin changes told while it runs, and
    // enough changes that the writer writes out in batches meanwhile.
    int toggles = 0;
    for (int64_t c = 0; c < 30000; c += 10) {
        m.cycles = c;
        if (c == 15000) v.pin_wave(PinWave{PinId{PinId::bit, Port::D, 1}, c, 300, 0b1101010100, 10});
        v.pin_changed(PinId{PinId::bit, Port::C, 0}, (c / 10) & 1, c);
        ++toggles;
    }
    v.finish(30000);
    const VcdDump d = read_vcd(text);
    EXPECT_TRUE(d.in_order);
    EXPECT_EQ(d.of("PC0").size(), std::size_t(toggles)) << "one change a toggle, from the start's level";
    // The frame on TxD: start bit, $AA from bit 0, stop bit; only the changes.
    const std::vector<std::pair<int64_t, int>> txd = d.of("TxD");
    const std::vector<std::pair<int64_t, int>> expected = {{0, 1},         {15000 * 5, 0}, {15600 * 5, 1}, {15900 * 5, 0},
                                                           {16200 * 5, 1}, {16500 * 5, 0}, {16800 * 5, 1}, {17100 * 5, 0},
                                                           {17400 * 5, 1}};
    EXPECT_EQ(txd, expected);
    // PD1 is the port latch in the classic mode: the frame is the SCI's line alone.
    EXPECT_EQ(d.of("PD1").size(), 1u);
}

TEST_F(VcdWriterTest, AWatchedByteIsEightBitsAsEachWriteLeavesIt) {
    m.poke(0x0040, 0x0F);
    VcdWriter& v = writer({{0x0040, "count"}, {0x0041, ""}});
    program_store(0x0040, 0xF0);  // at cycle 0
    program_store(0x0041, 0x01);
    program_store(0x0040, 0xF0);  // the same byte again: no change
    v.finish(m.cycles);
    EXPECT_EQ(m.peek(0x0040), 0xF0);  // the writes went to memory
    const VcdDump d = read_vcd(text);
    for (int bit = 0; bit < 8; ++bit) {
        const std::string name = "count [" + std::to_string(bit) + "]";
        EXPECT_EQ(d.at(name, 0), 0x0F >> bit & 1) << name;
        EXPECT_EQ(d.of(name).size(), 2u) << name;  // the start's level and the first write's
        EXPECT_EQ(d.at(name, d.end), 0xF0 >> bit & 1) << name;
    }
    EXPECT_EQ(d.at("mem_0041 [6]", 0), 1);  // the fill, $41
    EXPECT_EQ(d.of("mem_0041 [6]").back(), (std::pair<int64_t, int>{8 * 5, 0})) << "the second store's time";
}

TEST_F(VcdWriterTest, AResetGoesOnFromTheTimeReached) {
    m.poke(r(0x04), 0x00);
    VcdWriter& v = writer();
    m.cycles = 5000;
    program_store(r(0x04), 0xFF);  // PORTB at 5002
    m.reset(0xE000);  // the count starts again, and PORTB with it
    m.cycles = 100;
    program_store(r(0x04), 0x0F);
    v.finish(m.cycles);
    const VcdDump d = read_vcd(text);
    EXPECT_TRUE(d.in_order);
    const auto& pb7 = d.of("PB7");
    ASSERT_GE(pb7.size(), 2u);
    EXPECT_EQ(pb7[1], (std::pair<int64_t, int>{5002 * 5, 1}));
    EXPECT_EQ(pb7.back(), (std::pair<int64_t, int>{(5002 + 102) * 5, 0})) << "the store after the reset, after the time reached";
    EXPECT_EQ(d.at("PB0", d.end), 1);
}

}  // namespace
}  // namespace korvu::test
