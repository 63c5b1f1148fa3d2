// The A/D converter: codes for voltages, single and multiple channel sequences, the continuous
// scan, the timing of CCF, a sequence aborted by a write, the power-up and clock bits of OPTION;
// and Port E read digitally.
#include <gtest/gtest.h>

#include "cpu/machine.h"
#include "tests/machine_fixture.h"

namespace korvu {
namespace {

class Adc : public test::MachineFixture {
protected:
    Adc() {
        m.cycles = 100;  // past the first 64 cycles, as a program would be
        write(reg::OPTION, pins::ADPU);
    }
    void write(uint16_t offset, uint8_t v) { m.mm(r(offset), v, 1); }  // a program write
    uint8_t read(uint16_t offset) { return uint8_t(m.mm(r(offset), 0, 0)); }
    void volts(unsigned channel, double v) { m.set_pin(PinId{PinId::analog, Port::E, uint8_t(channel)}, v); }
    void run_to(int64_t target) {
        while (m.cycles < target) m.cycle_compute(int(std::min<int64_t>(5, target - m.cycles)));
    }
    std::array<uint8_t, 4> results() {
        return {read(reg::ADR1), read(uint16_t(reg::ADR1 + 1)), read(uint16_t(reg::ADR1 + 2)), read(reg::ADR4)};
    }
    bool ccf() { return read(reg::ADCTL) & pins::CCF; }
};

TEST(AdcCode, SuccessiveApproximationTable) {
    // One step is (VRH - VRL) / 256; codes change half a step above each multiple, and $FF is
    // reached 1.5 steps below VRH.
    struct Case { double volts, vrl, vrh; uint8_t code; };
    const Case cases[] = {
        {0.000, 0, 5, 0x00}, {0.009, 0, 5, 0x00}, {0.010, 0, 5, 0x01}, {0.020, 0, 5, 0x01},
        {1.000, 0, 5, 0x33}, {2.500, 0, 5, 0x80}, {3.300, 0, 5, 0xA9}, {4.970, 0, 5, 0xFE},
        {4.971, 0, 5, 0xFF}, {5.000, 0, 5, 0xFF},
        // Narrower references: 10 mV a step; outside them the code stays at its end.
        {1.000, 1.0, 3.56, 0x00}, {2.280, 1.0, 3.56, 0x80}, {0.500, 1.0, 3.56, 0x00},
        {4.000, 1.0, 3.56, 0xFF},
        // References that cross give no scale at all.
        {2.500, 3.0, 3.0, 0x00}, {2.500, 4.0, 1.0, 0x00},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volts << " V in " << c.vrl << ".." << c.vrh);
        EXPECT_EQ(adc_code(c.volts, c.vrl, c.vrh), c.code);
    }
}

TEST_F(Adc, SingleChannelConvertsFourTimesAndSetsCcfAtTheEndOfTheFourth) {
    volts(3, 2.5);
    for (uint16_t k = 0; k < 4; ++k) m.poke(r(uint16_t(reg::ADR1 + k)), 0x11);
    write(reg::ADCTL, 0x03);  // one channel, PE3
    const int64_t start = m.cycles;
    EXPECT_FALSE(ccf());
    run_to(start + 31);
    EXPECT_EQ(results(), (std::array<uint8_t, 4>{0x11, 0x11, 0x11, 0x11}));
    run_to(start + 32);  // the first conversion is in ADR1
    EXPECT_EQ(results(), (std::array<uint8_t, 4>{0x80, 0x11, 0x11, 0x11}));
    run_to(start + 127);
    EXPECT_FALSE(ccf());
    EXPECT_EQ(read(reg::ADR4), 0x11);
    run_to(start + 128);
    EXPECT_TRUE(ccf());
    EXPECT_EQ(results(), (std::array<uint8_t, 4>{0x80, 0x80, 0x80, 0x80}));
    // Without SCAN the converter stops: a later change of the input is not seen.
    volts(3, 5.0);
    run_to(start + 1000);
    EXPECT_EQ(read(reg::ADR1), 0x80);
    EXPECT_EQ(read(reg::ADCTL), pins::CCF | 0x03);
}

TEST_F(Adc, MultipleChannelsConvertTheirGroup) {
    const double v[8] = {0.0, 1.0, 2.5, 5.0, 4.971, 3.3, 0.01, 2.0};
    for (unsigned ch = 0; ch < 8; ++ch) volts(ch, v[ch]);
    struct Case { uint8_t adctl; std::array<uint8_t, 4> codes; };
    const Case cases[] = {
        {0x10, {0x00, 0x33, 0x80, 0xFF}},  // PE0-PE3 (CB and CA do not matter)
        {0x13, {0x00, 0x33, 0x80, 0xFF}},
        {0x14, {0xFF, 0xA9, 0x01, 0x66}},  // PE4-PE7
        {0x18, {0x00, 0x00, 0x00, 0x00}},  // reserved channels
        {0x1C, {0xFF, 0x00, 0x80, 0x00}},  // VRH, VRL, (VRH + VRL) / 2, the factory test
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.adctl));
        write(reg::ADCTL, c.adctl);
        run_to(m.cycles + 128);
        EXPECT_TRUE(ccf());
        EXPECT_EQ(results(), c.codes);
    }
}

TEST_F(Adc, ScanGoesOnAndEachConversionOverwritesItsRegisterInTurn) {
    volts(1, 1.0);
    write(reg::ADCTL, pins::SCAN | 0x01);
    const int64_t start = m.cycles;
    run_to(start + 128);
    EXPECT_TRUE(ccf());
    volts(1, 2.5);
    run_to(start + 128 + 32);  // the fifth conversion: ADR1 again
    EXPECT_EQ(results(), (std::array<uint8_t, 4>{0x80, 0x33, 0x33, 0x33}));
    EXPECT_TRUE(ccf());
    run_to(start + 10 * 128);  // long after: every register has the new code
    EXPECT_EQ(results(), (std::array<uint8_t, 4>{0x80, 0x80, 0x80, 0x80}));
    // Writing ADCTL restarts, clearing CCF; a single sequence afterwards stops again.
    write(reg::ADCTL, 0x01);
    EXPECT_FALSE(ccf());
}

TEST_F(Adc, WriteAbortsTheSequenceInProgressAndStartsAgain) {
    volts(0, 5.0);
    volts(2, 1.0);
    for (uint16_t k = 0; k < 4; ++k) m.poke(r(uint16_t(reg::ADR1 + k)), 0x11);
    write(reg::ADCTL, 0x00);
    const int64_t first = m.cycles;
    run_to(first + 100);  // three conversions of PE0 done
    write(reg::ADCTL, 0x02);
    const int64_t second = m.cycles;
    run_to(first + 128);
    EXPECT_FALSE(ccf());  // the first sequence never completes
    run_to(second + 127);
    EXPECT_FALSE(ccf());
    EXPECT_EQ(results(), (std::array<uint8_t, 4>{0x33, 0x33, 0x33, 0x11}));  // ADR4: as before both
    run_to(second + 128);
    EXPECT_TRUE(ccf());
    EXPECT_EQ(results(), (std::array<uint8_t, 4>{0x33, 0x33, 0x33, 0x33}));
}

TEST_F(Adc, PoweredDownConverterNeverCompletesAndSaysSoOnce) {
    write(reg::OPTION, 0x00);
    host.clear();
    write(reg::ADCTL, 0x00);
    write(reg::ADCTL, 0x00);
    run_to(m.cycles + 1000);
    EXPECT_FALSE(ccf());
    EXPECT_EQ(host.status_messages(), (std::vector<std::string>{"A/D converter is powered down (ADPU clear), no conversion"}));
    // Powering down in the middle stops the sequence too.
    write(reg::OPTION, pins::ADPU);
    write(reg::ADCTL, 0x00);
    run_to(m.cycles + 64);
    write(reg::OPTION, 0x00);
    run_to(m.cycles + 1000);
    EXPECT_FALSE(ccf());
}

TEST_F(Adc, RcClockTakesItsOwnTime) {
    // CSEL: 32 cycles of a 1.5 MHz clock; at an E-clock of 2 MHz that is 43 E-cycles (rounded up).
    write(reg::OPTION, pins::ADPU | pins::CSEL);
    write(reg::ADCTL, 0x00);
    const int64_t start = m.cycles;
    run_to(start + 4 * 43 - 1);
    EXPECT_FALSE(ccf());
    run_to(start + 4 * 43);
    EXPECT_TRUE(ccf());
}

TEST_F(Adc, ResultRegistersAreReadOnly) {
    volts(0, 2.5);
    write(reg::ADCTL, 0x00);
    run_to(m.cycles + 128);
    write(reg::ADR1, 0x12);
    write(reg::ADCTL, 0x00 | pins::CCF);  // CCF cannot be written either: it starts clear
    EXPECT_EQ(read(reg::ADR1), 0x80);
    EXPECT_FALSE(ccf());
}

TEST_F(Adc, PortEReadsItsPinsDigitally) {
    m.poke(r(reg::PORTE), 0x41);
    EXPECT_EQ(read(reg::PORTE), 0x41);  // no pin given a level: the register as it was
    volts(0, 5.0);
    volts(1, 2.49);
    volts(2, 2.5);
    volts(6, 0.0);
    EXPECT_EQ(read(reg::PORTE), 0x05);  // PE0, PE2 high; PE1, PE6 low; the rest keep $41's bits
    m.set_pin(PinId{PinId::byte, Port::E, 0}, 0xF0);
    EXPECT_EQ(read(reg::PORTE), 0xF0);
    EXPECT_DOUBLE_EQ(m.io.volts[4], 5.0);
    EXPECT_DOUBLE_EQ(m.io.volts[3], 0.0);
}

TEST_F(Adc, ProgramWaitingForCcfReadsTheResult) {
    // LDAA #$80 / STAA $1039 / LDAA #$05 / STAA $1030 / loop: LDAA $1030 / BPL loop /
    // LDAB $1031 / BRA *
    const uint8_t program[] = {0x86, 0x80, 0xB7, 0x10, 0x39, 0x86, 0x05, 0xB7, 0x10, 0x30,
                               0xB6, 0x10, 0x30, 0x2A, 0xFB, 0xF6, 0x10, 0x31, 0x20, 0xFE};
    for (unsigned i = 0; i < sizeof program; ++i) m.poke(uint16_t(0xE000 + i), program[i]);
    m.reset(0xE000);
    volts(5, 3.3);
    for (int i = 0; i < 200 && m.pc != 0xE012; ++i) m.step();
    EXPECT_EQ(m.pc, 0xE012);
    EXPECT_EQ(m.b, 0xA9);
    EXPECT_GE(m.cycles, 128);
}

}  // namespace
}  // namespace korvu
