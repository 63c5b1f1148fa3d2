// The COP watchdog and the clock monitor of the chip-exact mode, against the MC68HC11 reference
// manual (M68HC11RM, its section on resets and interrupts; each row cites the part it checks): the
// rate, the $55/$AA sequence, the reset and its vector, and what keeps either from resetting.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "cpu/machine.h"
#include "tests/machine_fixture.h"

namespace korvu {
namespace {

using Reset = test::RecordingHost::Reset;

constexpr uint16_t COP_HANDLER = 0xF100, CME_HANDLER = 0xF200;

// An exact-mode machine with the watchdog on (CONFIG $0B clears NOCOP), reset at cycle 0: its
// program at $E000 spins (BRA *), the COP vector leads to a handler that stores $42 at $0000
// and spins, the clock monitor's to one that stores $43.
class Cop : public test::MachineFixture {
protected:
    Cop() {
        m.set_mode(ExecMode::exact);
        m.place_eeprom(0x0B);
        m.pwr_reset();
        poke16(0xFFFA, COP_HANDLER);
        poke16(0xFFFC, CME_HANDLER);
        code(COP_HANDLER, {0x86, 0x42, 0x97, 0x00, 0x20, 0xFE});  // LDAA #$42, STAA $00, BRA *
        code(CME_HANDLER, {0x86, 0x43, 0x97, 0x00, 0x20, 0xFE});
        code(0xE000, {0x20, 0xFE});
        m.pc = 0xE000;
        m.sp = 0x01FF;
        host.clear();
    }
    // Runs until the chip resets itself or `limit` cycles pass.
    void run_until_reset(int64_t limit) {
        while (host.resets.empty() && m.cycles < limit) m.run(100000, [&](uint16_t) { return !host.resets.empty(); });
    }
    // A write to COPRST as the program makes it (STAA $103A) at the cycle count now.
    void copRst(uint8_t value) {
        code(0xE100, {0x86, value, 0xB7, 0x10, 0x3A});  // LDAA #value, STAA $103A
        const uint16_t back = m.pc;
        m.pc = 0xE100;
        m.step();
        m.step();
        m.pc = back;
    }
};

TEST_F(Cop, TimesOutAfterTheTicksOfOptionsRate) {
    // M68HC11RM, resets, COP rate selection: the watchdog counts E/2^15 and times out after
    // 1, 4, 16 or 64 of its ticks as CR1:CR0 say (16.4, 65.5, 262 ms and 1.05 s at E = 2 MHz).
    struct Row {
        uint8_t cr;
        int64_t cycle;
    };
    for (Row row : {Row{0, 32768}, Row{1, 131072}, Row{2, 524288}, Row{3, 2097152}}) {
        SCOPED_TRACE(int(row.cr));
        m.pwr_reset();
        m.set_cycles(0);
        host.resets.clear();
        m.pc = 0xE000;
        m.poke(r(reg::OPTION), uint8_t(0x10 | row.cr));
        run_until_reset(4'000'000);
        ASSERT_EQ(host.resets, (std::vector<Reset>{{ResetCause::cop, row.cycle}}));
        EXPECT_EQ(m.text.kind, InsnText::reset);
        EXPECT_EQ(m.string(), "COP Failure reset, vector to $F100");
        EXPECT_EQ(m.pc, COP_HANDLER);
        // The count does not start again, and the spin overshoots the time-out by under 3 cycles.
        EXPECT_GE(m.cycles, row.cycle);
        EXPECT_LT(m.cycles, row.cycle + 3);
    }
}

TEST_F(Cop, OnlyFiftyFiveThenAaClearsTheCount) {
    // M68HC11RM, resets, COP reset: $55 arms the clearing, $AA clears; other instructions and
    // other values between the two change nothing; $AA alone does not clear. The count starts
    // again from the next tick of E/2^15 (the timeout's tolerance, -0 and +1 tick): a clear
    // at cycle 20,000 (in the first tick) times out at 65,536, not at 32,768.
    struct Row {
        std::vector<uint8_t> writes;
        int64_t timeout;
    };
    const Row rows[] = {
        {{0x55, 0xAA}, 65536},
        {{0x55, 0x12, 0xAA}, 65536},  // another value between
        {{0xAA}, 32768},              // not armed
        {{0xAA, 0x55}, 32768},        // in the wrong order: armed, never cleared
        {{0x55}, 32768},
        {{0x55, 0xAA, 0xAA}, 65536},  // the second $AA needs a new $55
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(row.writes));
        m.pwr_reset();
        m.set_cycles(0);
        host.resets.clear();
        m.pc = 0xE000;
        m.run(UINT64_MAX, [&](uint16_t) { return m.cycles >= 20000; });
        for (uint8_t v : row.writes) copRst(v);
        m.pc = 0xE000;
        run_until_reset(200000);
        ASSERT_EQ(host.resets, (std::vector<Reset>{{ResetCause::cop, row.timeout}}));
    }
}

TEST_F(Cop, AResetPutsEveryRegisterToItsResetValueAndItsVectorRuns) {
    // M68HC11RM, resets: a COP reset is a reset of the whole chip.
    for (uint16_t offset : {reg::PORTB, reg::TMSK1, reg::TCTL1, reg::BAUD, reg::SCCR2, reg::DDRD, reg::PACTL})
        m.poke(r(offset), 0x5A);
    m.poke(r(reg::HPRIO), 0x0A);
    run_until_reset(100000);
    ASSERT_EQ(host.resets.size(), 1u);
    const uint8_t* block = m.memory_bytes() + m.reg_base;
    for (uint16_t offset = 0; offset < 0x40; ++offset)
        EXPECT_EQ(block[offset], m.exact_reset_value(offset)) << "offset $" << std::hex << offset;
    EXPECT_EQ(host.status_messages(),
              std::vector<std::string>{"COP watchdog timed out at cycle 32768: chip reset through $FFFA"});
    for (int i = 0; i < 3; ++i) m.step();
    EXPECT_EQ(m.peek(0x0000), 0x42);
    // The divider starts again with the reset: unfed, the handler's spin resets once more a
    // time-out later.
    run_until_reset(200000);
    host.resets.erase(host.resets.begin());
    run_until_reset(200000);
    EXPECT_EQ(host.resets, (std::vector<Reset>{{ResetCause::cop, 65536}}));
}

TEST_F(Cop, AFedWatchdogRunsAHundredMillionCyclesWithoutAReset) {
    // The feeding loop: $55, $AA to COPRST, then about 25,000 cycles of delay (under the
    // 32,768 of the fastest rate) and again.
    code(0xE000, {
                     0x86, 0x55, 0xB7, 0x10, 0x3A,  // LDAA #$55, STAA $103A
                     0x86, 0xAA, 0xB7, 0x10, 0x3A,  // LDAA #$AA, STAA $103A
                     0xCE, 0x0F, 0xA0,              // LDX #4000
                     0x09, 0x26, 0xFD,              // DEX, BNE *-1 (6 cycles a turn)
                     0x20, 0xEE,                    // BRA $E000
                 });
    run_until_reset(100'000'000);
    EXPECT_TRUE(host.resets.empty());
    EXPECT_GE(m.cycles, 100'000'000);
}

TEST_F(Cop, WhatKeepsTheWatchdogFromResetting) {
    // M68HC11RM, resets, COP reset: NOCOP set in CONFIG ($0F) leaves the watchdog off; TEST1
    // (special modes): TEST1's DISR keeps both the watchdog and the clock monitor from resetting;
    // the classic mode has no watchdog.
    struct Row {
        const char* what;
        uint8_t config;
        bool exact;
        bool disr;
    };
    for (Row row : {Row{"NOCOP set", 0x0F, true, false}, Row{"DISR", 0x0B, true, true},
                    Row{"classic", 0x0B, false, false}}) {
        SCOPED_TRACE(row.what);
        m.set_mode(row.exact ? ExecMode::exact : ExecMode::classic);
        m.place_eeprom(row.config);
        m.pwr_reset();
        m.set_cycles(0);
        if (row.disr) m.poke(r(reg::TEST1), 0x08);
        m.pc = 0xE000;
        run_until_reset(3'000'000);
        EXPECT_TRUE(host.resets.empty());
    }
}

TEST_F(Cop, TheWatchdogEndsAWaitNothingElseCan) {
    // WAI with I and X set: only a reset ends it, and with the watchdog on one comes.
    code(0xE000, {0x3E});  // WAI
    m.cc = 0xD0;
    run_until_reset(100000);
    EXPECT_EQ(host.resets, (std::vector<Reset>{{ResetCause::cop, 32768}}));
    EXPECT_FALSE(m.waiting);
    EXPECT_EQ(m.pc, COP_HANDLER);
}

TEST_F(Cop, TheClockMonitorResetsWhenStopHaltsTheClock) {
    // M68HC11RM, resets, clock monitor reset: with CME set, a clock that stops (STOP) resets
    // the chip through $FFFC; with CME clear STOP halts; with S set STOP is a NOP.
    struct Row {
        uint8_t option;
        uint8_t cc;
        bool resets, halted;
    };
    for (Row row : {Row{0x18, 0x00, true, false}, Row{0x10, 0x00, false, true}, Row{0x18, 0x80, false, false}}) {
        SCOPED_TRACE(int(row.option));
        m.place_eeprom(0x0F);  // the watchdog off: the clock monitor alone
        m.pwr_reset();
        m.set_cycles(200);
        host.resets.clear();
        m.poke(r(reg::OPTION), row.option);
        code(0xE000, {0xCF, 0x01});  // STOP, NOP
        m.pc = 0xE000;
        m.cc = row.cc;
        m.step();
        m.step();
        EXPECT_EQ(!host.resets.empty(), row.resets);
        EXPECT_EQ(m.stopped, row.halted);
        if (row.resets) {
            EXPECT_EQ(host.resets[0], (Reset{ResetCause::clock_monitor, 202}));
            EXPECT_EQ(m.string(), "COP Monitor Fail reset, vector to $F200");
            EXPECT_EQ(m.pc, CME_HANDLER);
        }
    }
}

}  // namespace
}  // namespace korvu
