// Stepping back: the machine after n steps and k back is the machine after n - k steps, whole
// (registers, memory, EEPROM state and timing, timer, SCI, interrupt state, cycles), with
// interrupts, EEPROM programming, serial traffic and changes from outside inside the history.
#include <gtest/gtest.h>

#include <deque>
#include <initializer_list>
#include <utility>
#include <vector>

#include "cpu/machine.h"
#include "debug/history.h"

namespace korvu::debug {
namespace {

// A serial line that offers each byte from its cycle on, and tells the history what was taken.
struct Line : Host {
    const Machine* m = nullptr;
    History* history = nullptr;
    std::deque<std::pair<int64_t, uint8_t>> bytes;  // (offered from cycle, byte)
    bool sci_receive(uint8_t& byte) override {
        if (bytes.empty() || bytes.front().first > m->cycles) return false;
        byte = bytes.front().second;
        bytes.pop_front();
        if (history) history->sci_received(m->cycles, byte);
        return true;
    }
};

// The program: programs an EEPROM byte, then loops reading the serial port (each byte received
// is echoed and counted) and counting its passes, while the real-time interrupt counts its
// periods in its handler.
void load(Machine& m) {
    auto put = [&m](uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) m.poke(at++, b);
    };
    put(0xE000, {0x8E, 0x00, 0xFF,        // LDS  #$00FF
                 0x86, 0x40, 0xB7, 0x10, 0x24,  // TMSK2 := RTII
                 0x86, 0x0C, 0xB7, 0x10, 0x2D,  // SCCR2 := TE | RE
                 0x86, 0x30, 0xB7, 0x10, 0x2B,  // BAUD  := $30
                 0xC6, 0x02, 0xF7, 0x10, 0x3B,  // PPROG := EELAT
                 0x86, 0x5A, 0xB7, 0xB6, 0x00,  // $B600 := $5A (latched)
                 0xC6, 0x03, 0xF7, 0x10, 0x3B,  // PPROG := EELAT | EPGM
                 0x0E,                          // CLI
                 // loop ($E022)
                 0xB6, 0x10, 0x2E,  // LDAA SCSR
                 0x85, 0x20,        // BITA #RDRF
                 0x27, 0x09,        // BEQ  +9
                 0xB6, 0x10, 0x2F,  // LDAA SCDR
                 0xB7, 0x10, 0x2F,  // STAA SCDR (echo)
                 0x7C, 0x00, 0x10,  // INC  $0010
                 0x7C, 0x00, 0x11,  // INC  $0011
                 0x20, 0xEB});      // BRA  loop
    put(0xE080, {0x86, 0x40, 0xB7, 0x10, 0x25,  // TFLG2 := RTIF
                 0x7C, 0x00, 0x12,              // INC  $0012
                 0x3B});                        // RTI
    put(0xFFF0, {0xE0, 0x80});
    m.pc = 0xE000;
}

// One machine with its serial line.
struct Rig {
    Line line;
    Machine m{line};
    explicit Rig(std::initializer_list<std::pair<int64_t, uint8_t>> serial) {
        line.m = &m;
        line.bytes.assign(serial.begin(), serial.end());
        m.mm(0, 0, 2);
        m.pwr_reset();
        load(m);
    }
};

const std::initializer_list<std::pair<int64_t, uint8_t>> kSerial = {{3000, 'a'}, {9000, 'b'}, {9100, 'c'}, {40000, 'd'}};

// A change from outside at a step: a byte poked and an interrupt forced.
constexpr uint64_t kEditStep = 700;
void edit(Machine& m) {
    m.poke(0x0013, 0x77);
    m.force_interrupt(0xFFF0);
}

// The straight machine: n steps one by one, with the change at its step.
void run_straight(Rig& r, uint64_t n) {
    for (uint64_t i = 1; i <= n; ++i) {
        r.m.step();
        if (i == kEditStep) edit(r.m);
    }
}

TEST(History, StepsBackToTheStateOfTheEarlierStep) {
    struct Case {
        uint64_t n, k;
    };
    // Around the EEPROM programming (steps 8-11), the edit, the serial bytes, RTI entries and
    // snapshot boundaries (every 256 steps here).
    const Case cases[] = {{1, 1},       {12, 5},     {40, 40},     {255, 1},    {256, 1},    {257, 2},
                          {700, 1},     {701, 1},    {701, 2},     {1000, 300}, {1500, 1},   {3000, 2999},
                          {5000, 1},    {5000, 777}, {5000, 4999}, {5000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " forward, " << c.k << " back");
        Rig a(kSerial);
        History h(History::kDefaultBudget, 256);
        a.line.history = &h;
        h.start(a.m);
        // Forward as a session goes: single steps and runs of several.
        for (uint64_t done = 0; done < c.n;) {
            uint64_t chunk = std::min<uint64_t>(done % 3 == 0 ? 1 : 37, c.n - done);
            if (done < kEditStep) chunk = std::min(chunk, kEditStep - done);
            if (chunk == 1)
                a.m.step();
            else
                a.m.run(chunk, [](uint16_t) { return false; });
            done += chunk;
            h.stepped(a.m, chunk);
            if (done == kEditStep) {
                edit(a.m);
                h.changed(a.m);
            }
        }
        h.settle(a.m);
        ASSERT_EQ(h.now(), c.n);
        ASSERT_TRUE(h.go_to(a.m, c.n - c.k));
        EXPECT_EQ(h.now(), c.n - c.k);

        Rig b(kSerial);
        run_straight(b, c.n - c.k);
        EXPECT_TRUE(a.m == b.m);
        EXPECT_EQ(a.m.pc, b.m.pc);
        EXPECT_EQ(a.m.cycles, b.m.cycles);
        EXPECT_EQ(a.m.peek(0x0010), b.m.peek(0x0010)) << "serial bytes counted";
        EXPECT_EQ(a.m.peek(0x0012), b.m.peek(0x0012)) << "RTI entries counted";
        EXPECT_EQ(a.m.eeprom, b.m.eeprom);

        // And on again from there, with the bytes not yet taken still offered: the same as
        // going straight on.
        a.line.bytes = b.line.bytes;
        for (int i = 0; i < 3000; ++i) {
            a.m.step();
            b.m.step();
        }
        EXPECT_TRUE(a.m == b.m);
    }
}

TEST(History, TheSerialBytesTakenAfterTheTargetAreForgotten) {
    Rig a(kSerial);
    History h(History::kDefaultBudget, 1000);
    a.line.history = &h;
    h.start(a.m);
    a.m.run(3000, [](uint16_t) { return false; });
    h.stepped(a.m, 3000);
    ASSERT_GE(a.m.peek(0x0010), 3) << "three bytes came in";
    // Back before the last two: executing forward without them takes none.
    ASSERT_TRUE(h.go_to(a.m, 500));
    const uint8_t counted = a.m.peek(0x0010);
    a.line.bytes.clear();
    a.m.run(2500, [](uint16_t) { return false; });
    h.stepped(a.m, 2500);
    EXPECT_EQ(a.m.peek(0x0010), counted);
    ASSERT_TRUE(h.go_to(a.m, 2000));
    EXPECT_EQ(a.m.peek(0x0010), counted) << "the replay took no byte that was forgotten";
}

TEST(History, AChangeNobodyReportedIsFoundAtTheEndOfACommand) {
    Rig a({});
    History h;
    h.start(a.m);
    for (int i = 0; i < 10; ++i) a.m.step();
    h.stepped(a.m, 10);
    h.settle(a.m);
    const uint16_t x = a.m.x;
    a.m.x = 0x1234;  // the register editor, say
    h.settle(a.m);
    for (int i = 0; i < 5; ++i) a.m.step();
    h.stepped(a.m, 5);
    ASSERT_TRUE(h.go_to(a.m, 10));
    EXPECT_EQ(a.m.x, 0x1234) << "the state of step 10 is the one the edit left";
    ASSERT_TRUE(h.go_to(a.m, 9));
    EXPECT_EQ(a.m.x, x);
}

TEST(History, TheTrailIsTheStepsThatLedThere) {
    Rig a({});
    History h(History::kDefaultBudget, 4);
    h.start(a.m);
    std::vector<uint16_t> seen;
    for (int i = 0; i < 12; ++i) {
        a.m.step();
        seen.push_back(a.m.qq);
        h.stepped(a.m);
    }
    std::vector<StepSeen> trail;
    ASSERT_TRUE(h.go_to(a.m, 9, &trail, 5));
    ASSERT_EQ(trail.size(), 5u);
    for (std::size_t i = 0; i < 5; ++i) EXPECT_EQ(trail[i].qq, seen[4 + i]) << i;
    EXPECT_EQ(trail.front().text, "STAA      $102D");
    EXPECT_EQ(trail.back().qq, a.m.qq);
    // Fewer steps than asked for: as many as there are.
    ASSERT_TRUE(h.go_to(a.m, 2, &trail, 5));
    ASSERT_EQ(trail.size(), 2u);
    EXPECT_EQ(trail[0].text, "LDS       #$00FF");
}

TEST(History, FindsTheLastStopBeforeNow) {
    Rig a(kSerial);
    History h(History::kDefaultBudget, 100);
    h.start(a.m);
    std::vector<uint64_t> at_loop;  // steps after which pc is at the loop's BEQ
    for (uint64_t i = 1; i <= 1000; ++i) {
        a.m.step();
        h.stepped(a.m);
        if (a.m.pc == 0xE027) at_loop.push_back(i);
    }
    const auto stop = [](uint16_t pc) { return pc == 0xE027; };
    ASSERT_GE(at_loop.size(), 3u);
    if (a.m.pc == 0xE027) at_loop.pop_back();  // now itself is not before now
    EXPECT_EQ(h.last_stop_before(stop), at_loop.back());
    ASSERT_TRUE(h.go_to(a.m, at_loop.back()));
    EXPECT_EQ(a.m.pc, 0xE027);
    EXPECT_EQ(h.last_stop_before(stop), at_loop[at_loop.size() - 2]);
    EXPECT_FALSE(h.last_stop_before([](uint16_t) { return false; }));
}

TEST(History, AMillionStepsFitTheBudget) {
    Rig a({});
    History h;
    h.start(a.m);
    constexpr uint64_t kSteps = 1'200'000;
    for (uint64_t done = 0; done < kSteps; done += 8192) {
        const uint64_t n = std::min<uint64_t>(8192, kSteps - done);
        a.m.run(n, [](uint16_t) { return false; });
        h.stepped(a.m, n);
    }
    EXPECT_LE(h.bytes(), History::kDefaultBudget);
    EXPECT_LE(h.oldest(), kSteps - 1'000'000);
    ASSERT_TRUE(h.go_to(a.m, kSteps - 1'000'000));
    Rig b({});
    b.m.run(kSteps - 1'000'000, [](uint16_t) { return false; });
    EXPECT_TRUE(a.m == b.m);
}

TEST(History, ASmallBudgetKeepsTheNewestSteps) {
    Rig a({});
    History h(400'000, 1000);  // room for a few snapshots only
    h.start(a.m);
    for (int i = 0; i < 20; ++i) {
        a.m.run(1000, [](uint16_t) { return false; });
        h.stepped(a.m, 1000);
    }
    EXPECT_LE(h.bytes(), 400'000u);
    EXPECT_GT(h.oldest(), 0u);
    EXPECT_FALSE(h.go_to(a.m, h.oldest() - 1));
    EXPECT_EQ(h.now(), 20'000u) << "a step no longer held changes nothing";
    EXPECT_TRUE(h.go_to(a.m, h.oldest()));
}

}  // namespace
}  // namespace korvu::debug
