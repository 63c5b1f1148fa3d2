// The free-running timer, output compares, input captures, overflow, the real-time interrupt and
// the gated pulse accumulator, as cycle_compute advances them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "cpu/machine.h"
#include "tests/machine_fixture.h"

namespace korvu {
namespace {

using test::RecordingHost;

class Timer : public test::MachineFixture {
protected:
    void write(uint16_t offset, uint8_t v) { m.mm(r(offset), v, 1); }  // a program write
    // Sets a register the program cannot write (or must not, for the test's purpose).
    void set(uint16_t offset, uint8_t v) {
        m.poke(r(offset), v);
        m.timer_changed();
    }
    void set16(uint16_t offset, uint16_t v) {
        m.poke(r(offset), uint8_t(v >> 8));
        m.poke(r(uint16_t(offset + 1)), uint8_t(v));
        m.timer_changed();
    }
    uint8_t get(uint16_t offset) { return m.peek(r(offset)); }
    uint16_t get16(uint16_t offset) { return uint16_t(get(offset) << 8 | get(uint16_t(offset + 1))); }
    uint8_t tflg2() {
        m.supervisor = true;
        uint8_t v = uint8_t(m.mm(r(reg::TFLG2), 0, 0));
        m.supervisor = false;
        return v;
    }
    bool queued(uint16_t vector) const {
        return std::find(m.interrupt_queue.begin(), m.interrupt_queue.end(), vector) !=
               m.interrupt_queue.end();
    }
    void clear_queue() { m.interrupt_queue.fill(0); }
    // Advances in instruction-sized pieces until `cycles` reaches `target`.
    void run_to(int64_t target) {
        while (m.cycles < target) m.cycle_compute(int(std::min<int64_t>(7, target - m.cycles)));
    }

};

TEST_F(Timer, PrescalerIsSetInTheFirstSixtyFourCyclesOnly) {
    struct Case { uint8_t pr; uint16_t ticks_in_160; };
    const Case cases[] = {{0, 160}, {1, 40}, {2, 20}, {3, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.pr));
        m.reset(0xE000);
        write(reg::TMSK2, c.pr);
        run_to(160);
        EXPECT_EQ(get16(reg::TCNT), c.ticks_in_160);

        // Changing the rate later has no effect, even by a write that bypasses the rules.
        set(reg::TMSK2, 0x03 ^ c.pr);
        uint16_t before = get16(reg::TCNT);
        run_to(320);
        EXPECT_EQ(uint16_t(get16(reg::TCNT) - before), c.ticks_in_160);
    }
}

// TOF is set when TCNT really wraps, and survives the flag write-back.
TEST_F(Timer, OverflowFlagIsSetWhenTcntWraps) {
    set(reg::TMSK2, 0x80);  // TOI
    set16(reg::TCNT, 0xFFFC);
    m.cycle_compute(3);  // TCNT + 3 passes $FFFF, but the counter has not wrapped yet
    EXPECT_EQ(get16(reg::TCNT), 0xFFFF);
    EXPECT_EQ(tflg2() & 0x80, 0);
    EXPECT_FALSE(queued(0xFFDE));

    m.cycle_compute(3);
    EXPECT_EQ(get16(reg::TCNT), 0x0002);
    EXPECT_EQ(tflg2() & 0x80, 0x80);
    EXPECT_TRUE(queued(0xFFDE));

    // One request per wrap; the flag stays until the program clears it.
    clear_queue();
    m.cycle_compute(4);
    m.cycle_compute(4);
    EXPECT_EQ(tflg2() & 0x80, 0x80);
    EXPECT_FALSE(queued(0xFFDE));
}

TEST_F(Timer, OverflowInsideOneInstructionAndWithoutTheMask) {
    struct Case { uint8_t tmsk2; bool request; };
    for (Case c : {Case{0x80, true}, Case{0x00, false}}) {
        clear_queue();
        set(reg::TFLG2, 0x00);
        set(reg::TMSK2, c.tmsk2);
        set16(reg::TCNT, 0xFFFC);
        m.cycle_compute(4);
        EXPECT_EQ(get16(reg::TCNT), 0x0000);
        EXPECT_EQ(tflg2() & 0x80, 0x80);
        EXPECT_EQ(queued(0xFFDE), c.request);
    }
}

// A program polling TOF over many wraps: every wrap shows the flag in the instruction where it
// happens and requests the interrupt exactly once, at every prescale rate.
TEST_F(Timer, EveryWrapIsSeenOnceByAPollingProgram) {
    for (uint8_t pr = 0; pr < 4; ++pr) {
        SCOPED_TRACE(int(pr));
        m.reset(0xE000);
        write(reg::TMSK2, uint8_t(0x80 | pr));
        const int64_t period = int64_t(0x10000) << (pr == 0 ? 0 : pr + 1);
        int wraps = 0, requests = 0, flags = 0;
        while (m.cycles < 2 * period + 100) {
            uint16_t before = get16(reg::TCNT);
            m.cycle_compute(m.cycles % 3 == 0 ? 5 : 3);
            bool wrapped = get16(reg::TCNT) < before;
            wraps += wrapped;
            if (tflg2() & 0x80) {
                ++flags;
                ASSERT_TRUE(wrapped) << "TOF without a wrap at cycle " << m.cycles;
                set(reg::TFLG2, 0x00);
            } else {
                ASSERT_FALSE(wrapped) << "wrap without TOF at cycle " << m.cycles;
            }
            if (queued(0xFFDE)) ++requests, clear_queue();
        }
        EXPECT_EQ(wraps, 2);
        EXPECT_EQ(flags, 2);
        EXPECT_EQ(requests, 2);
    }
}

TEST_F(Timer, OutputCompareMatch) {
    write(reg::TMSK1, 0x40);  // OC2I
    set16(0x18, uint16_t(get16(reg::TCNT) + 1));  // TOC2
    m.cycle_compute(1);
    EXPECT_TRUE(queued(0xFFE6));
    EXPECT_EQ(get(reg::TFLG1), 0x40);
    clear_queue();
    m.cycle_compute(10);
    EXPECT_FALSE(queued(0xFFE6));

    // OC1 drives port A from OC1M and OC1D.
    write(reg::OC1M, 0xF8);
    write(reg::OC1D, 0xA8);
    set(reg::PORTA, 0x00);
    set16(reg::TOC1, uint16_t(get16(reg::TCNT) + 2));
    m.cycle_compute(1);
    EXPECT_EQ(get(reg::PORTA), 0x00);
    m.cycle_compute(1);
    EXPECT_EQ(get(reg::PORTA), 0xA8);
    EXPECT_EQ(get(reg::TFLG1), 0xC0);
    EXPECT_FALSE(queued(0xFFE8));  // OC1I clear
}

// OC2-OC5 act on their pins PA6-PA3 at every compare, as TCTL1 selects; the other bits of port A
// stay as they were, also through the OC1 compare at $FFFF between them (OC1M selects no pin).
TEST_F(Timer, Tctl1ActionsDriveThePinsAtEveryCompare) {
    struct Case {
        const char* what;
        uint16_t toc;  // the compare register
        uint8_t tctl1, pin, porta;
        std::array<bool, 3> after;  // the pin after the first, second and third compare
    };
    const Case cases[] = {
        {"OC2 toggles PA6", 0x18, 0x40, 0x40, 0x00, {true, false, true}},
        {"OC3 clears PA5", 0x1A, 0x20, 0x20, 0xFF, {false, false, false}},
        {"OC4 sets PA4", 0x1C, 0x0C, 0x10, 0x00, {true, true, true}},
        {"OC5 toggles PA3", 0x1E, 0x01, 0x08, 0x08, {false, true, false}},
        {"OC2 disconnected", 0x18, 0x00, 0x40, 0x00, {false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.reset(0xE000);
        set(reg::TCTL1, c.tctl1);
        set(reg::OC1M, 0x00);
        set(reg::PORTA, c.porta);
        set16(c.toc, 100);
        for (int k = 0; k < 3; ++k) {
            run_to(100 + k * 0x10000 + 1);
            EXPECT_EQ(bool(get(reg::PORTA) & c.pin), c.after[k]) << "compare " << k + 1;
            EXPECT_EQ(get(reg::PORTA) & ~c.pin, c.porta & ~c.pin);
        }
    }
}

// A FOC bit forces one compare per CFORC write, without the flag.
TEST_F(Timer, ForcedCompareHappensOncePerWrite) {
    write(reg::TMSK1, 0x20);  // OC3I
    write(reg::CFORC, 0x20);  // FOC3
    m.cycle_compute(2);
    EXPECT_TRUE(queued(0xFFE4));
    EXPECT_EQ(get(reg::TFLG1), 0x00);
    clear_queue();
    for (int i = 0; i < 50; ++i) m.cycle_compute(4);
    EXPECT_FALSE(queued(0xFFE4));
    // CFORC keeps what was written (read in supervisor mode; the program cannot read it).
    m.supervisor = true;
    EXPECT_EQ(m.mm(r(reg::CFORC), 0, 0), 0x20);
    m.supervisor = false;

    write(reg::CFORC, 0x20);
    m.cycle_compute(2);
    EXPECT_TRUE(queued(0xFFE4));

    // FOC1 sets port A like a match, again without OC1F; PA2-PA0 are not OC1's.
    write(reg::OC1M, 0xF8);
    write(reg::OC1D, 0x58);
    set(reg::PORTA, 0x07);
    write(reg::CFORC, 0x80);
    m.cycle_compute(2);
    EXPECT_EQ(get(reg::PORTA), 0x5F);
    EXPECT_EQ(get(reg::TFLG1) & 0x80, 0);
}

TEST_F(Timer, InputCaptureTakesTheCounterAndRequestsOncePerFlag) {
    write(reg::TMSK1, 0x04);  // IC1I
    write(reg::TCTL2, 0x10);  // IC1 on rising edges
    m.cycle_compute(3);
    EXPECT_TRUE(queued(0xFFEE));
    EXPECT_EQ(get(reg::TFLG1), 0x04);
    EXPECT_EQ(get16(reg::TIC1), uint16_t(get16(reg::TCNT) + 1));
    clear_queue();
    m.cycle_compute(3);
    EXPECT_FALSE(queued(0xFFEE));  // flag still set
    EXPECT_EQ(get16(reg::TIC1), uint16_t(get16(reg::TCNT) + 1));
    EXPECT_EQ(get16(reg::TIC3), 0x4141);  // no edge configured: untouched
}

TEST_F(Timer, RtiPeriodForEveryClockRow) {
    struct Case { float clock; uint8_t rtr; int64_t period; };
    const Case cases[] = {
        {2.0f, 0, 8199}, {2.0f, 1, 16398}, {2.0f, 3, 65592},
        {1.0f, 0, 8189}, {1.0f, 3, 65512},
        {8.0f, 0, 31280}, {2.01f, 0, 7859}, {2.005f, 0, 13433},
        {1.5f, 0, 10049}, {1.2f, 0, 8040},
        {0.95f, 0, 8454}, {0.9f, 0, 8009}, {0.5f, 0, 4599},
        // No clock the user can set comes near these; the period stays a count all the same.
        {1e30f, 0, int64_t(1) << 53}, {1e-30f, 0, 1},
    };
    for (const Case& c : cases) {
        m.clock_freq = c.clock;
        set(reg::PACTL, c.rtr);
        EXPECT_EQ(m.determine_RTI_rates(), c.period) << c.clock << " MHz, RTR " << int(c.rtr);
    }
}

class Rti : public Timer {
protected:
    // The cycle in which RTIF is set is the one that starts with `cycles` at the due time.
    int64_t next_rtif(int64_t limit) {
        while (m.cycles < limit) {
            m.cycle_compute(1);
            if (tflg2() & 0x40) return m.cycles - 1;
        }
        return -1;
    }
    void clear_rtif() { set(reg::TFLG2, 0x00); }
};

TEST_F(Rti, FirstDueTimeOnlyRearms) {
    write(reg::TMSK2, 0x40);  // RTII
    run_to(16000);
    EXPECT_EQ(tflg2() & 0x40, 0);
    EXPECT_EQ(next_rtif(20000), 16398);
    EXPECT_TRUE(queued(0xFFF0));
    EXPECT_TRUE(m.RTI_interrupt_being_serviced);

    // The handler ends (an RTI instruction) before the next due time.
    run_to(17000);
    m.RTI_interrupt_being_serviced = false;
    clear_rtif();
    clear_queue();
    EXPECT_EQ(next_rtif(30000), 24597);
    EXPECT_TRUE(queued(0xFFF0));
}

TEST_F(Rti, WithoutTheMaskRtifKeepsItsPeriod) {
    int64_t due = 16398;
    for (int i = 0; i < 4; ++i, due += 8199) {
        EXPECT_EQ(next_rtif(due + 10), due);
        clear_rtif();
    }
    EXPECT_FALSE(queued(0xFFF0));
    EXPECT_FALSE(m.RTI_interrupt_being_serviced);
}

// A due time that passes while an RTI interrupt is in service is re-armed by whole periods.
TEST_F(Rti, DueTimePassedInServiceIsRearmed) {
    write(reg::TMSK2, 0x40);
    EXPECT_EQ(next_rtif(20000), 16398);
    run_to(30000);  // 24597 passes in service
    m.RTI_interrupt_being_serviced = false;
    clear_rtif();
    clear_queue();
    EXPECT_EQ(next_rtif(40000), 32796);
    EXPECT_TRUE(queued(0xFFF0));
}

// pwr_reset arms the RTI relative to the current cycle count, wherever that stands.
TEST_F(Rti, PowerOnResetArmsRelativeToTheCurrentCycles) {
    for (int64_t now : {int64_t(1'000'000), int64_t(5'000'000'000)}) {
        SCOPED_TRACE(now);
        m.cycles = now;  // a restored session's count
        m.timer_changed();
        m.pwr_reset();
        EXPECT_EQ(m.RTI_cycles, now + 8199);
        EXPECT_EQ(next_rtif(now + 20000), now + 16398);
    }
}

TEST_F(Timer, CyclesCountPastThirtyTwoBits) {
    m.cycles = INT32_MAX - 5;
    m.timer_changed();
    uint16_t before = get16(reg::TCNT);
    m.cycle_compute(10);
    EXPECT_EQ(m.cycles, int64_t(INT32_MAX) + 5);
    EXPECT_EQ(uint16_t(get16(reg::TCNT) - before), 10);
}

TEST_F(Timer, GatedPulseAccumulatorCountsEverySixtyFourCycles) {
    m.PACC_edge = 0;
    set(reg::PACTL, 0x60);
    set(reg::TMSK2, 0x20);  // PAOVI
    set(reg::PACNT, 0xF0);
    run_to(640);
    EXPECT_EQ(get(reg::PACNT), 0xFA);
    EXPECT_FALSE(queued(0xFFDC));
    run_to(64 * 16);
    EXPECT_EQ(get(reg::PACNT), 0x00);
    EXPECT_TRUE(queued(0xFFDC));
    EXPECT_EQ(tflg2() & 0x20, 0x20);

    // Without PAEN nothing counts.
    set(reg::PACTL, 0x20);
    run_to(64 * 30);
    EXPECT_EQ(get(reg::PACNT), 0x00);
}

}  // namespace
}  // namespace korvu
