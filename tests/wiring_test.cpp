// Parts wired to the machine: pin changes heard at their cycle from every source that moves a
// pin (a program's store, an output compare, the world, the interrupt pins), parts driving
// pins and acting at their own time, bus ranges answered by a part, and a wiring that leaves
// the machine as it found it.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "memory/wiring.h"
#include "tests/machine_fixture.h"

namespace korvu {
namespace {

// Records every notification.
struct Probe : Part {
    struct Heard {
        std::string pin;
        bool level;
        int64_t cycle;
        bool operator==(const Heard&) const = default;
    };
    std::string name() const override { return "probe"; }
    void pin_changed(const PinId& pin, bool level, int64_t cycle) override {
        heard.push_back({pin_name(pin), level, cycle});
    }
    void pin_wave(const PinWave& w) override { waves.push_back(w); }
    bool bus_read(uint16_t loc, uint8_t& value, int64_t) override {
        if (loc == 0xB00F) return false;  // a hole: memory answers
        value = uint8_t(0xA0 | (loc & 0x0F));
        return true;
    }
    void bus_write(uint16_t loc, uint8_t value, int64_t cycle) override { writes.push_back({loc, value, cycle}); }
    int64_t due() const override { return next_act; }
    void act(Wiring& w, int64_t cycle) override {
        acted.push_back(cycle);
        w.drive(act_pin, act_level);
        next_act = INT64_MAX;
    }
    void reset() override { ++resets; }
    void byte_stored(uint16_t loc, uint8_t value, int64_t cycle) override { stored.push_back({loc, value, cycle}); }

    struct Write {
        uint16_t loc;
        uint8_t value;
        int64_t cycle;
        bool operator==(const Write&) const = default;
    };
    std::vector<Heard> heard;
    std::vector<PinWave> waves;
    std::vector<Write> writes, stored;
    std::vector<int64_t> acted;
    int64_t next_act = INT64_MAX;
    PinId act_pin{PinId::bit, Port::C, 0};
    bool act_level = true;
    int resets = 0;
};

class WiringTest : public test::MachineFixture {
protected:
    void exact() {
        m.set_mode(ExecMode::exact);
        m.pwr_reset();
        m.set_cycles(100);
    }
    void nops(unsigned n) {
        for (unsigned i = 0; i < n; ++i) m.poke(uint16_t(0xE000 + i), 0x01);
    }
    // Runs the program at $E000 until pc reaches `end`.
    void run_to(uint16_t end, uint64_t limit = 100000) {
        m.pc = 0xE000;
        m.run(limit, [end](uint16_t pc) { return pc == end; });
        ASSERT_EQ(m.pc, end);
    }
    Probe probe;
};

TEST_F(WiringTest, ProgramStoresAreHeardPinByPinAtTheirCycleOnlyOnTheConnectedPins) {
    exact();
    Wiring w(m);
    w.connect_pins(probe, Port::B, 0x0F);
    // LDAA #$05; STAA $1004; LDAA #$F6; STAA $1004 (PB0..PB3: 0101 then 0110; PB4-7 unheard)
    code(0xE000, {0x86, 0x05, 0xB7, 0x10, 0x04, 0x86, 0xF6, 0xB7, 0x10, 0x04});
    run_to(0xE00A);
    const std::vector<Probe::Heard> want = {
        {"PB0", true, 102}, {"PB2", true, 102},   // the first store, in its instruction from cycle 102
        {"PB0", false, 108}, {"PB1", true, 108},  // the second; PB2 stays high
    };
    EXPECT_EQ(probe.heard, want);
}

TEST_F(WiringTest, AnOutputCompareTogglingItsPinIsHeardAtTheCompare) {
    exact();
    Wiring w(m);
    w.connect_pins(probe, Port::A, 0x40);  // PA6, OC2's pin
    const uint16_t tcnt = uint16_t(m.peek(r(reg::TCNT)) << 8 | m.peek(r(reg::TCNT + 1)));
    poke16(r(0x18), uint16_t(tcnt + 50));  // TOC2
    m.poke(r(reg::TCTL1), 0x40);          // OM2:OL2 = 01, toggle
    nops(200);
    m.pc = 0xE000;
    const int64_t start = m.cycles;
    m.run(100, [](uint16_t) { return false; });
    ASSERT_EQ(probe.heard.size(), 1u);
    EXPECT_EQ(probe.heard[0].pin, "PA6");
    EXPECT_TRUE(probe.heard[0].level);
    // The compare falls 50 timer ticks on (prescaler 1): within the instruction of that cycle.
    EXPECT_GE(probe.heard[0].cycle, start + 49);
    EXPECT_LE(probe.heard[0].cycle, start + 51);
}

TEST_F(WiringTest, APartDrivesAnInputPinThatTheProgramReadsAndOtherPartsHear) {
    exact();
    Wiring w(m);
    Probe other;
    w.connect_pins(other, Port::C, 0x01);
    w.drive(PinId{PinId::bit, Port::C, 0}, true);  // DDRC is $00: PC0 is an input
    EXPECT_EQ(m.read(r(reg::PORTC)) & 0x01, 0x01);
    w.drive(PinId{PinId::bit, Port::C, 0}, false);
    EXPECT_EQ(m.read(r(reg::PORTC)) & 0x01, 0x00);
    const std::vector<Probe::Heard> want = {{"PC0", true, 100}, {"PC0", false, 100}};
    EXPECT_EQ(other.heard, want);
}

TEST_F(WiringTest, StraTurningPortCRoundInTheOutputHandshakeIsHeard) {
    // Output handshake (PIOC's HNDS and OIN, EGA clear): STRA high drives the input pins from
    // the latch, low leaves them to the world.
    exact();
    Wiring w(m);
    w.connect_pins(probe, Port::C, 0x80);
    m.set_stra_pin(false);
    m.poke(r(reg::PIOC), 0x18);
    m.poke(r(reg::PORTC), 0x80);
    m.set_pin(PinId{PinId::bit, Port::C, 7}, false);
    probe.heard.clear();
    m.set_stra_pin(true);
    m.set_cycles(110);
    m.set_stra_pin(false);
    const std::vector<Probe::Heard> want = {{"PC7", true, 100}, {"PC7", false, 110}};
    EXPECT_EQ(probe.heard, want);
}

TEST_F(WiringTest, TheInterruptPinsAreHeardAndDriven) {
    exact();
    Wiring w(m);
    w.connect_interrupt_pin(probe, PinId::irq);
    w.drive(PinId{PinId::irq, Port::A, 0}, false);
    m.set_xirq_pin(false);  // not connected: unheard
    w.drive(PinId{PinId::irq, Port::A, 0}, true);
    const std::vector<Probe::Heard> want = {{"IRQ", false, 100}, {"IRQ", true, 100}};
    EXPECT_EQ(probe.heard, want);
    EXPECT_TRUE(m.irq_pin);
}

TEST_F(WiringTest, APartActsAtItsOwnCycleAndWakesAWaitingChip) {
    exact();
    Wiring w(m);
    w.connect_clock(probe);
    probe.next_act = 5000;
    probe.act_pin = PinId{PinId::irq, Port::A, 0};
    probe.act_level = false;
    // CLI; WAI; then the IRQ handler's RTI at $F0F2.
    code(0xE000, {0x0E, 0x3E, 0x01});
    poke16(0xFFF2, 0xF0F2);
    m.poke(0xF0F2, 0x3B);
    m.pc = 0xE000;
    m.run(1000, [](uint16_t pc) { return pc == 0xF0F2; });
    ASSERT_EQ(m.pc, 0xF0F2);
    EXPECT_EQ(probe.acted, std::vector<int64_t>{5000});
    EXPECT_FALSE(m.irq_pin);
}

TEST_F(WiringTest, APartActsInTheMiddleOfALongRunAtItsCycleExactly) {
    exact();
    Wiring w(m);
    w.connect_clock(probe);
    probe.next_act = 777;  // not on an instruction boundary of the NOPs (2 cycles each)
    nops(2000);
    m.pc = 0xE000;
    m.run(1000, [](uint16_t) { return false; });
    EXPECT_EQ(probe.acted, std::vector<int64_t>{777});
    EXPECT_EQ(m.read(r(reg::PORTC)) & 0x01, 0x01);
}

TEST_F(WiringTest, APartAnswersReadsAndTakesWritesInItsRangeOnlyForTheProgram) {
    exact();
    m.poke(0xB003, 0x11);
    m.poke(0xB00F, 0x22);
    {
        Wiring w(m);
        w.connect_bus(probe, 0xB000, 0xB00F);
        // LDAA $B003; LDAB $B00F; STAA $B001; LDAA $B010 (outside the range: memory)
        m.poke(0xB010, 0x33);
        code(0xE000, {0xB6, 0xB0, 0x03, 0xF6, 0xB0, 0x0F, 0xB7, 0xB0, 0x01, 0xB6, 0xB0, 0x10});
        run_to(0xE00C);
        EXPECT_EQ(m.b, 0x22);  // the part's hole
        EXPECT_EQ(m.a, 0x33);
        EXPECT_EQ(probe.writes, (std::vector<Probe::Write>{{0xB001, 0xA3, 108}}));
        // The simulator's own accesses see memory.
        EXPECT_EQ(m.peek(0xB003), 0x11);
        EXPECT_EQ(m.peek(0xB001), 0x41);  // the fill: the program's write went to the part
        // The first load came from the part, not the memory beneath.
        m.pc = 0xE000;
        m.step();
        EXPECT_EQ(m.a, 0xA3);
    }
    // Without the wiring the page is plain memory again, on the fast path.
    m.pc = 0xE000;
    m.step();
    EXPECT_EQ(m.a, 0x11);
}

TEST_F(WiringTest, AWatchingPartIsToldWhatEachWriteLeavesAndTakesNothing) {
    exact();
    m.poke(0x0040, 0x11);
    {
        Wiring w(m);
        w.watch_bus(probe, 0x0040, 0x0041);
        w.watch_bus(probe, uint16_t(m.reg_base + 0x04), uint16_t(m.reg_base + 0x04));  // PORTB
        // LDAA $40; INCA; STAA $40; STAA $42 (not watched); STAA $1004; LDAB $40
        code(0xE000, {0x96, 0x40, 0x4C, 0x97, 0x40, 0x97, 0x42, 0xB7, 0x10, 0x04, 0xD6, 0x40});
        run_to(0xE00C);
        EXPECT_EQ(m.a, 0x12);  // what memory gave: the watch answers no read
        EXPECT_EQ(m.b, 0x12);  // and the write went to memory
        EXPECT_EQ(m.peek(0x0040), 0x12);
        EXPECT_EQ(probe.stored, (std::vector<Probe::Write>{{0x0040, 0x12, 105}, {uint16_t(m.reg_base + 4), 0x12, 111}}));
        EXPECT_TRUE(probe.writes.empty());
    }
    // The page is plain memory again.
    probe.stored.clear();
    m.pc = 0xE003;
    m.step();
    EXPECT_TRUE(probe.stored.empty());
    EXPECT_EQ(m.peek(0x0040), 0x12);
}

TEST_F(WiringTest, APartDisconnectedHearsNothingMoreAndItsPagesArePlainAgain) {
    exact();
    Wiring w(m);
    Probe other;
    w.connect_pins(probe, Port::B, 0xFF);
    w.connect_pins(other, Port::B, 0x01);
    w.watch_bus(probe, 0x0040, 0x0040);
    w.connect_bus(probe, 0xB000, 0xB0FF);
    w.connect_outputs(other, probe);  // heard by another: no more once it goes
    w.disconnect(probe);
    EXPECT_EQ(w.parts(), (std::vector<Part*>{&other}));
    EXPECT_FALSE(w.slow_page(0x00));
    EXPECT_FALSE(w.slow_page(0xB0));
    // STAA $40; STAA $1004; STAA $B001 with A = $FF
    m.a = 0xFF;
    code(0xE000, {0x97, 0x40, 0xB7, 0x10, 0x04, 0xB7, 0xB0, 0x01});
    run_to(0xE008);
    EXPECT_TRUE(probe.heard.empty());
    EXPECT_TRUE(probe.stored.empty());
    EXPECT_TRUE(probe.writes.empty());
    EXPECT_EQ(m.peek(0xB001), 0xFF);  // memory took the write
    EXPECT_EQ(other.heard.size(), 1u);  // the other part still hears its pin
}

TEST_F(WiringTest, AResetTellsThePartsAndThePinLevelsItGives) {
    Wiring w(m);
    exact();
    w.connect_pins(probe, Port::B, 0xFF);
    m.poke(r(reg::PORTB), 0x81);
    EXPECT_EQ(probe.heard.size(), 2u);  // the simulator's own store moves the pins too
    probe.heard.clear();
    m.reset(0xE000);  // the exact reset clears PORTB
    EXPECT_EQ(probe.resets, 1);
    const std::vector<Probe::Heard> want = {{"PB0", false, 0}, {"PB7", false, 0}};
    EXPECT_EQ(probe.heard, want);
}

// The SCI's pins are a source too: each frame is one wave on TxD (start bit, data from the least
// significant bit, stop bit), from the cycle its shift register takes it.
TEST_F(WiringTest, AFrameTheSciSendsIsAWaveOnTxd) {
    exact();
    Wiring w(m);
    w.connect_pins(probe, Port::D, 0x02);
    m.write(r(reg::BAUD), 0x00);   // 16 E-cycles a bit
    m.write(r(reg::SCCR2), 0x08);  // TE: an idle frame goes out first
    const int64_t enabled = m.cycles;
    m.write(r(reg::SCDR), 0x41);
    nops(400);
    m.pc = 0xE000;
    m.run(200, [](uint16_t) { return false; });
    ASSERT_EQ(probe.waves.size(), 1u);
    const PinWave& wave = probe.waves[0];
    EXPECT_EQ(pin_name(wave.pin), "PD1");
    EXPECT_EQ(wave.start, enabled + 160);  // after the idle frame
    EXPECT_EQ(wave.period, 16);
    std::string bits;
    for (int i = 0; i < wave.count; ++i) bits += char('0' + wave.level_at(i));
    EXPECT_EQ(bits, "0100000101");
    EXPECT_EQ(host.sci_out, "A");
}

TEST_F(WiringTest, SeveralPartsOnTheSpiBusDriveMisoTogether) {
    struct Answer : Part {
        uint8_t byte;
        bool drives;
        uint8_t seen = 0;
        Answer(uint8_t b, bool d) : byte(b), drives(d) {}
        std::string name() const override { return "answer"; }
        bool spi_transfer(const SpiFrame& f, uint8_t& miso) override {
            seen = f.mosi;
            miso = byte;
            return drives;
        }
    };
    Wiring w(m);
    Answer a(0xF3, true), b(0x3F, true), quiet(0x00, false);
    SpiFrame f;
    f.mosi = 0x5A;
    w.spi(f);
    EXPECT_EQ(f.miso, 0xFF);  // nobody on the bus: the line stays high
    w.connect_spi(a);
    w.connect_spi(quiet);
    w.spi(f);
    EXPECT_EQ(f.miso, 0xF3);
    w.connect_spi(b);
    w.spi(f);
    EXPECT_EQ(f.miso, 0x33);  // both drive: a low wins
    EXPECT_EQ(quiet.seen, 0x5A);
    EXPECT_EQ(w.parts().size(), 3u);
}

TEST_F(WiringTest, AWiringMadeOverAnotherStandsInForItUntilItGoes) {
    exact();
    Wiring outer(m);
    outer.connect_pins(probe, Port::B, 0x01);
    {
        Wiring inner(m);
        Probe other;
        inner.connect_pins(other, Port::B, 0x01);
        m.poke(r(reg::PORTB), 0x01);
        EXPECT_EQ(other.heard.size(), 1u);
        EXPECT_TRUE(probe.heard.empty());
    }
    EXPECT_EQ(static_cast<Wiring*>(m.wiring), &outer);
    ASSERT_EQ(probe.heard.size(), 1u) << "told of the pin that moved while it stood aside";
    EXPECT_TRUE(probe.heard[0].level);
    m.poke(r(reg::PORTB), 0x00);
    ASSERT_EQ(probe.heard.size(), 2u);
    EXPECT_FALSE(probe.heard[1].level);
}

// A session replaced by a new one: the new wiring is made before the old one goes.
TEST_F(WiringTest, WiringsMayGoInAnyOrder) {
    auto first = std::make_unique<Wiring>(m);
    auto second = std::make_unique<Wiring>(m);
    first.reset();
    EXPECT_EQ(static_cast<Wiring*>(m.wiring), second.get());
    second.reset();
    EXPECT_EQ(static_cast<Wiring*>(m.wiring), nullptr);
    m.poke(r(reg::PORTB), 0x01);  // nobody to tell, nothing left dangling
}

TEST_F(WiringTest, AMachineStateTakenOverKeepsItsOwnWiring) {
    Wiring w(m);
    test::RecordingHost other_host;
    Machine other(other_host);
    other.mm(0, 0, 2);
    other.assign_state(m);
    EXPECT_EQ(static_cast<Wiring*>(other.wiring), nullptr);
    m.assign_state(other);
    EXPECT_EQ(static_cast<Wiring*>(m.wiring), &w);
}

}  // namespace
}  // namespace korvu
