// EEPROM programming through PPROG: the latch, the 10 ms pulse in E-cycles, the 1-to-0 rule,
// row/byte/bulk erase, CSEL and the refused reads.
#include <gtest/gtest.h>

#include <cstdint>

#include "cpu/machine.h"
#include "tests/machine_fixture.h"

namespace korvu {
namespace {

using test::Messages;
using test::RecordingHost;
using Call = RecordingHost::Call;

constexpr const char* not_ready = "EEPROM not ready to program < 10ms elapsed time";

class Eeprom : public test::MachineFixture {
protected:
    Eeprom() {
        // The erased image a session starts with.
        m.restore = true;
        for (uint32_t a = 0xB600; a <= 0xB7FF; ++a) m.mm(uint16_t(a), 0xFF, 1);
        m.restore = false;
        host.clear();
    }
    void pprog(uint8_t v) { m.mm(r(reg::PPROG), v, 1); }
    void latch(uint16_t loc, uint8_t v) { m.mm(loc, v, 1); }
    // The program sequence: EELAT, write the byte, EELAT + EPGM; then the pulse is left running.
    void program(uint16_t loc, uint8_t v) {
        pprog(0x02);
        latch(loc, v);
        pprog(0x03);
    }
    int64_t ready_time(uint16_t loc) const { return m.eeprom[std::size_t(loc - m.eep_base)]; }
    Messages warnings() const { return host.panels(PanelKind::warning); }

};

TEST_F(Eeprom, ProgrammingTakesTenMillisecondsOfCycles) {
    struct Case { float clock; int64_t start, ready; };
    const Case cases[] = {
        {2.0f, 1000, 21000},
        {8.0f, 0, 80000},
        {1.5f, 500, 15500},
        // The ready time lies past the signed 32-bit range: it must not wrap.
        {2.0f, (int64_t(1) << 31) - 100, (int64_t(1) << 31) + 19900},
        {2.0f, 5'000'000'000, 5'000'020'000},
        {1e30f, 1000, 1000 + (int64_t(1) << 53)},  // far beyond any clock that can be set
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        host.clear();
        m.clock_freq = c.clock;
        m.clear_eeprom_times();
        m.poke(0xB640, 0xFF);
        m.cycles = c.start;
        program(0xB640, 0x55);
        EXPECT_EQ(m.peek(0xB640), 0x55);
        EXPECT_EQ(ready_time(0xB640), c.ready);
        EXPECT_FALSE(m.eeprom_info.occupied);

        m.cycles = c.ready - 1;
        program(0xB640, 0x11);
        EXPECT_EQ(m.peek(0xB640), 0x55);
        EXPECT_EQ(warnings(), Messages{not_ready});

        // The program step acts on the byte still latched.
        m.cycles = c.ready;
        pprog(0x03);
        EXPECT_EQ(m.peek(0xB640), 0x11);
        EXPECT_EQ(warnings(), Messages{not_ready});
    }
}

// A monitor's memory write (BUFFALO's MM): byte erase, program, then the same byte written
// plainly with PPROG 0 to see whether it took. The chip ignores that write, so the next byte's
// erase finds no latch left standing.
TEST_F(Eeprom, APlainWriteWithEelatClearIsIgnored) {
    m.cycles = 1000;
    for (uint16_t loc : {uint16_t(0xB600), uint16_t(0xB601)}) {
        SCOPED_TRACE(loc);
        m.poke(loc, 0x00);
        pprog(0x16);
        latch(loc, 0xFF);
        pprog(0x17);
        m.cycles += 20000;
        pprog(0x00);
        program(loc, 0x12);
        m.cycles += 20000;
        pprog(0x00);
        m.mm(loc, 0x12, 1);  // the plain write
        EXPECT_EQ(m.peek(loc), 0x12);
        EXPECT_FALSE(m.eeprom_info.occupied);
    }
    EXPECT_EQ(host.messages(), Messages{});
    m.mm(0xB602, 0x77, 1);
    EXPECT_EQ(m.peek(0xB602), 0xFF);
}

TEST_F(Eeprom, ProgrammingOnlyTurnsOnesIntoZeros) {
    program(0xB600, 0x55);
    EXPECT_EQ(m.peek(0xB600), 0x55);
    m.cycles += 20000;
    program(0xB600, 0xAA);
    EXPECT_EQ(m.peek(0xB600), 0x55);
    EXPECT_EQ(warnings(), Messages{"EEPROM location must be cleared, data not written"});
    m.eeprom_info.occupied = false;  // keep the next latch free of its own warning
    m.cycles += 20000;
    program(0xB600, 0x11);
    EXPECT_EQ(m.peek(0xB600), 0x11);
    EXPECT_EQ(warnings().size(), 1u);
}

TEST_F(Eeprom, EraseSteps) {
    struct Case { uint8_t pprog; uint16_t first, last; bool erases; };
    const Case cases[] = {
        {0x0F, 0xB620, 0xB62F, true},   // row
        {0x17, 0xB625, 0xB625, true},   // byte
        {0x07, 0xB600, 0xB7FF, true},   // bulk
        {0x1F, 0, 0, false},            // BYTE and ROW together: nothing
        {0x05, 0, 0, false},            // ERASE without EELAT, not one of the three forms
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.pprog));
        host.clear();
        m.clear_eeprom_times();
        m.eeprom_info = {};
        m.restore = true;
        for (uint32_t a = 0xB600; a <= 0xB7FF; ++a) m.mm(uint16_t(a), 0x00, 1);
        m.restore = false;
        pprog(0x0E);
        latch(0xB625, 0x00);
        pprog(c.pprog);
        for (uint32_t a = 0xB600; a <= 0xB7FF; ++a) {
            bool erased = c.erases && a >= c.first && a <= c.last;
            ASSERT_EQ(m.peek(uint16_t(a)), erased ? 0xFF : 0x00) << std::hex << a;
            ASSERT_EQ(ready_time(uint16_t(a)), erased ? 20000 : 0) << std::hex << a;
        }
        EXPECT_EQ(m.eeprom_info.occupied, !c.erases);
        EXPECT_EQ(warnings(), Messages{});
        pprog(0x00);
    }
    // The row erase keeps the latch at the start of the row.
    pprog(0x0E);
    latch(0xB625, 0x00);
    pprog(0x0F);
    EXPECT_EQ(m.eeprom_info.loc, 0xB620);
}

TEST_F(Eeprom, RowEraseStopsAtAByteStillBeingProgrammed) {
    m.restore = true;
    for (uint16_t a = 0xB620; a <= 0xB62F; ++a) m.mm(a, 0x00, 1);
    m.restore = false;
    m.cycles = 100;
    m.eeprom[0x23] = 150;  // $B623 is still in its pulse
    pprog(0x0E);
    latch(0xB62A, 0x00);
    pprog(0x0F);
    for (uint16_t a = 0xB620; a <= 0xB62F; ++a)
        EXPECT_EQ(m.peek(a), a < 0xB623 ? 0xFF : 0x00) << std::hex << a;
    EXPECT_EQ(warnings(), Messages{not_ready});
    EXPECT_TRUE(m.eeprom_info.occupied);
}

TEST_F(Eeprom, CselIsRequiredAtOneMegahertzAndBelow) {
    struct Case { float clock; bool csel; bool refused; };
    const Case cases[] = {
        {1.0f, false, true}, {0.5f, false, true}, {1.0f, true, false},
        {1.1f, false, false}, {2.0f, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clock);
        host.clear();
        m.clear_eeprom_times();
        m.eeprom_info = {};
        m.clock_freq = c.clock;
        m.poke(uint16_t(m.reg_base + reg::OPTION), c.csel ? 0x40 : 0x00);
        m.poke(0xB610, 0xFF);
        program(0xB610, 0x0F);
        EXPECT_EQ(m.peek(0xB610), c.refused ? 0xFF : 0x0F);
        EXPECT_EQ(warnings(), c.refused ? Messages{"CSEL bit NOT set, write failed"} : Messages{});
    }
}

TEST_F(Eeprom, ProgrammingWithoutEelatFails) {
    pprog(0x02);
    latch(0xB700, 0x00);
    pprog(0x01);
    EXPECT_EQ(m.peek(0xB700), 0xFF);
    EXPECT_EQ(warnings(), Messages{"You cannot program without setting EELAT, write failed"});
}

TEST_F(Eeprom, PprogWritesAreStoredAndRefreshTheGlobalData) {
    for (uint8_t v : {0x02, 0x0E, 0x03, 0x00}) {
        host.clear();
        pprog(v);
        EXPECT_EQ(m.peek(uint16_t(m.reg_base + reg::PPROG)), v);
        EXPECT_GE(host.count(Call::global_refresh), 1u) << int(v);
    }
}

TEST_F(Eeprom, EelatBlocksProgramReads) {
    m.poke(0xB6A0, 0x3C);
    pprog(0x02);
    EXPECT_EQ(m.mm(0xB6A0, 0, 0), 9);
    EXPECT_EQ(warnings(), Messages{"EELAT not clear, cannot read EEPROM"});
    host.clear();
    m.supervisor = true;
    EXPECT_EQ(m.mm(0xB6A0, 0, 0), 0x3C);
    m.supervisor = false;
    EXPECT_EQ(m.mm(0xB800, 0, 0), 0x41);  // outside the EEPROM
    EXPECT_EQ(host.messages(), Messages{});
    pprog(0x00);
    EXPECT_EQ(m.mm(0xB6A0, 0, 0), 0x3C);
    EXPECT_EQ(host.messages(), Messages{});
}

TEST_F(Eeprom, AProgramErasesAndProgramsThroughTheCpu) {
    // LDAB #$0E; STAB PPROG; STAA $B680; LDAB #$0F; STAB PPROG  (row erase)
    // then LDAB #$02; STAB PPROG; LDAA #$5A; STAA $B681; LDAB #$03; STAB PPROG
    const uint8_t code[] = {0xC6, 0x0E, 0xF7, 0x10, 0x3B, 0xB7, 0xB6, 0x80, 0xC6, 0x0F, 0xF7, 0x10,
                            0x3B, 0xC6, 0x02, 0xF7, 0x10, 0x3B, 0x86, 0x5A, 0xB7, 0xB6, 0x81, 0xC6,
                            0x03, 0xF7, 0x10, 0x3B};
    for (std::size_t i = 0; i < sizeof code; ++i) m.poke(uint16_t(0xE000 + i), code[i]);
    m.restore = true;
    for (uint16_t a = 0xB680; a <= 0xB68F; ++a) m.mm(a, 0x00, 1);
    m.restore = false;
    m.pc = 0xE000;
    for (int i = 0; i < 5; ++i) m.step();
    EXPECT_EQ(m.peek(0xB681), 0xFF);
    // The row's pulse must end before its bytes can be programmed.
    m.cycles += 20000;
    for (int i = 0; i < 6; ++i) m.step();
    EXPECT_EQ(m.pc, 0xE000 + sizeof code);
    EXPECT_EQ(m.peek(0xB681), 0x5A);
    EXPECT_EQ(m.peek(0xB682), 0xFF);
    EXPECT_EQ(warnings(), Messages{});
}

}  // namespace
}  // namespace korvu
