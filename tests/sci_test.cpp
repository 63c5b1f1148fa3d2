// The serial communications interface: reset values, character times from BAUD and the frame
// length, the flags and their clearing sequences, overrun, wake-up, the interrupt enables, and
// two programs that print and echo through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "cpu/machine.h"
#include "loader/srecord.h"
#include "tests/machine_fixture.h"

namespace korvu {
namespace {

namespace fs = std::filesystem;

class Sci : public test::MachineFixture {
protected:
    Sci() { m.cycles = 100; }  // past the timer's first 64 cycles
    void write(uint16_t offset, uint8_t v) { m.mm(r(offset), v, 1); }   // a program write
    uint8_t read(uint16_t offset) { return uint8_t(m.mm(r(offset), 0, 0)); }  // a program read
    uint8_t scsr() { return m.peek(r(reg::SCSR)); }
    bool queued() const {
        return std::find(m.interrupt_queue.begin(), m.interrupt_queue.end(), sci::vector) !=
               m.interrupt_queue.end();
    }
    // Advances one E-cycle at a time until `done` holds; returns the cycles that took.
    template <class Done>
    int64_t run_until(Done done, int64_t limit = 1'000'000) {
        int64_t from = m.cycles;
        while (!done() && m.cycles - from < limit) m.cycle_compute(1);
        EXPECT_TRUE(done()) << "not within " << limit << " cycles";
        return m.cycles - from;
    }
    void advance(int64_t n) {
        for (int64_t end = m.cycles + n; m.cycles < end;) m.cycle_compute(int(std::min<int64_t>(7, end - m.cycles)));
    }
    // TE on and the preamble out: the next byte written starts at once.
    void transmitter_ready() {
        write(reg::SCCR2, sci::TE);
        advance(m.sci_frame_cycles());
    }
};

TEST_F(Sci, ResetValues) {
    struct Case { uint16_t offset; uint8_t value; };
    const Case cases[] = {{reg::BAUD, 0x00}, {reg::SCCR1, 0x00}, {reg::SCCR2, 0x00},
                          {reg::SCSR, sci::TDRE | sci::TC}, {reg::SCDR, 0x00}};
    write(reg::BAUD, 0x33);
    write(reg::SCCR1, 0x50);
    write(reg::SCCR2, 0xFF);
    host.sci_in = {0x55};
    advance(50000);
    m.pwr_reset();
    host.sci_polls = 0;
    for (const Case& c : cases) EXPECT_EQ(m.peek(r(c.offset)), c.value) << std::hex << c.offset;
    advance(50000);  // nothing is left running
    EXPECT_EQ(host.sci_polls, 0);
    EXPECT_EQ(scsr(), sci::TDRE | sci::TC);
}

// The reference manual's rates for an 8 MHz crystal (E = 2 MHz): E / (16 x SCP divider x 2^SCR).
TEST_F(Sci, CharacterTimeFollowsBaudAndFrameLength) {
    struct Case { uint8_t baud; bool nine_bits; double rate; };
    const Case cases[] = {
        {0x00, false, 125000}, {0x10, false, 41666.7}, {0x20, false, 31250}, {0x30, false, 9615.4},
        {0x31, false, 4807.7}, {0x33, false, 1201.9}, {0x35, true, 300.5},   {0x27, true, 244.14},
        {0x30, true, 9615.4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.baud) << (c.nine_bits ? " 9 bits" : ""));
        m.pwr_reset();
        host.sci_out.clear();
        write(reg::BAUD, c.baud);
        write(reg::SCCR1, c.nine_bits ? sci::M : 0);
        transmitter_ready();
        write(reg::SCDR, 'k');
        int64_t taken = run_until([&] { return !host.sci_out.empty(); }, 1 << 24);
        int64_t expected = int64_t(2e6 / c.rate + 0.5) * (c.nine_bits ? 11 : 10);
        EXPECT_EQ(taken, expected);
        EXPECT_EQ(host.sci_out, "k");
    }
}

TEST_F(Sci, TransmitFlagsAndTheirClearingSequences) {
    write(reg::SCCR2, sci::TE);  // the preamble holds the shift register for a frame
    int64_t frame = m.sci_frame_cycles();

    // A write without a read of SCSR first takes the byte but leaves the flags.
    write(reg::SCDR, 'a');
    EXPECT_EQ(scsr(), sci::TDRE | sci::TC);
    // SCSR read with TDRE and TC set, then SCDR written: both clear.
    read(reg::SCSR);
    write(reg::SCDR, 'b');
    EXPECT_EQ(scsr(), 0);
    // The preamble out, 'b' moves into the shift register: TDRE again, TC stays clear.
    advance(frame);
    EXPECT_EQ(scsr(), sci::TDRE);
    EXPECT_EQ(host.sci_out, "");
    advance(frame);
    EXPECT_EQ(host.sci_out, "b");  // 'a' was overwritten in the data register
    EXPECT_EQ(scsr(), sci::TDRE | sci::TC);

    write(reg::SCSR, 0x00);  // read only
    EXPECT_EQ(scsr(), sci::TDRE | sci::TC);

    // TE off: nothing is sent, and SBK alone sends no byte either.
    write(reg::SCCR2, 0);
    write(reg::SCDR, 'c');
    write(reg::SCCR2, sci::SBK);
    advance(10 * frame);
    EXPECT_EQ(host.sci_out, "b");
}

TEST_F(Sci, ReceiveFlagsClearingSequencesAndOverrun) {
    int64_t frame = m.sci_frame_cycles();
    host.sci_in = {'x', 'y', 'z'};
    write(reg::SCCR2, sci::RE);
    advance(frame);
    EXPECT_EQ(scsr() & ~(sci::TDRE | sci::TC), sci::RDRF);
    EXPECT_EQ(m.peek(r(reg::SCDR)), 'x');
    // Reading SCDR without SCSR first, or by the simulator's own reads, clears nothing.
    read(reg::SCDR);
    m.peek(r(reg::SCSR));
    m.peek(r(reg::SCDR));
    EXPECT_TRUE(scsr() & sci::RDRF);

    // 'y' arrives while 'x' is unread: overrun, 'y' is lost.
    advance(frame);
    EXPECT_EQ(scsr() & (sci::RDRF | sci::OR), sci::RDRF | sci::OR);
    EXPECT_EQ(read(reg::SCSR) & sci::OR, sci::OR);
    EXPECT_EQ(read(reg::SCDR), 'x');
    EXPECT_EQ(scsr() & (sci::RDRF | sci::OR), 0);

    // 'z' back to back, then the line goes idle: IDLE after one idle frame, once.
    advance(frame);
    EXPECT_EQ(read(reg::SCSR) & sci::RDRF, sci::RDRF);
    EXPECT_EQ(read(reg::SCDR), 'z');
    EXPECT_EQ(scsr() & sci::IDLE, 0);
    advance(frame);
    EXPECT_EQ(scsr() & sci::IDLE, sci::IDLE);
    read(reg::SCSR);
    read(reg::SCDR);
    EXPECT_EQ(scsr() & sci::IDLE, 0);
    advance(5 * frame);
    EXPECT_EQ(scsr() & ~(sci::TDRE | sci::TC), 0);  // not again until a character comes in
}

TEST_F(Sci, ReceiverWakesOnIdleLineOrAddressMark) {
    int64_t frame = m.sci_frame_cycles();
    // Idle-line wake-up: the bytes of a message heard while asleep are skipped.
    host.sci_in = {'s', 'k'};
    write(reg::SCCR2, sci::RE | sci::RWU);
    advance(2 * frame);
    EXPECT_EQ(scsr() & sci::RDRF, 0);
    advance(frame);  // the idle frame wakes it
    EXPECT_EQ(m.peek(r(reg::SCCR2)) & sci::RWU, 0);
    host.sci_in = {'w'};  // starts at the next look at the line
    advance(2 * frame);
    EXPECT_EQ(scsr() & sci::RDRF, sci::RDRF);
    EXPECT_EQ(m.peek(r(reg::SCDR)), 'w');

    // Address-mark wake-up: the first byte with bit 7 set wakes it and is received.
    m.pwr_reset();
    host.sci_in = {0x01, 0x7F, 0x81, 0x02};
    write(reg::SCCR1, sci::WAKE);
    write(reg::SCCR2, sci::RE | sci::RWU);
    advance(2 * frame);
    EXPECT_EQ(scsr() & sci::RDRF, 0);
    advance(frame);
    EXPECT_EQ(m.peek(r(reg::SCCR2)) & sci::RWU, 0);
    EXPECT_EQ(m.peek(r(reg::SCDR)), 0x81);
}

TEST_F(Sci, EachInterruptEnableRequestsTheVectorWhileItsFlagIsSet) {
    struct Case {
        const char* name;
        uint8_t enable;
        uint8_t flag;
    };
    const Case cases[] = {
        {"TIE", sci::TIE, sci::TDRE}, {"TCIE", sci::TCIE, sci::TC}, {"RIE", sci::RIE, sci::RDRF},
        {"RIE overrun", sci::RIE, sci::OR}, {"ILIE", sci::ILIE, sci::IDLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.pwr_reset();
        int64_t frame = m.sci_frame_cycles();
        host.sci_in = {'1', '2'};
        // Enabled: transmitting a byte and receiving clears TDRE and TC and sets the others.
        write(reg::SCCR2, uint8_t(sci::TE | sci::RE | (sci::TIE | sci::TCIE | sci::RIE | sci::ILIE)));
        read(reg::SCSR);
        write(reg::SCDR, 'o');  // TDRE and TC now clear
        write(reg::SCCR2, uint8_t(sci::TE | sci::RE | c.enable));
        EXPECT_EQ(queued(), bool(scsr() & c.flag));
        m.interrupt_queue.fill(0);
        run_until([&] { return bool(scsr() & c.flag); }, 6 * frame);
        EXPECT_TRUE(queued());
        // A request withdrawn when its enable goes.
        write(reg::SCCR2, uint8_t(sci::TE | sci::RE | c.enable));
        write(reg::SCCR2, sci::TE | sci::RE);
        EXPECT_FALSE(queued());
    }
}

TEST_F(Sci, NoPollingWhileTheReceiverIsOff) {
    write(reg::BAUD, 0x00);
    advance(100000);
    EXPECT_EQ(host.sci_polls, 0);
    write(reg::SCCR2, sci::RE);
    advance(160 * 100);
    EXPECT_EQ(host.sci_polls, 101);  // once a frame time, the first at once
}

// A program of examples/ (kept current with its source by the example test), started through its
// reset vector and run up to its label `done`.
class SciProgram : public ::testing::Test {
protected:
    void load(const std::string& name) {
        m.mm(0, 0, 2);
        m.pwr_reset();
        fs::path s19 = fs::path(KORVU_SOURCE_DIR) / "examples" / (name + ".s19");
        ASSERT_TRUE(load_srecord_file(m, s19.string(), true));
        m.reset(0xFFFE);
    }
    // Runs until pc reaches `done`, where the unused vectors of these programs point.
    void run_to_done(int64_t limit) {
        uint16_t done = uint16_t(m.peek(0xFFD6) << 8 | m.peek(0xFFD7));
        while (m.cycles < limit) {
            m.step();
            if (m.pc == done) return;
        }
        FAIL() << "no end within " << limit << " cycles";
    }
    test::RecordingHost host;
    Machine m{host};
};

TEST_F(SciProgram, HelloPrintsItsLineAtNineThousandSixHundredBaud) {
    load("hello");
    run_to_done(2'000'000);
    EXPECT_EQ(host.sci_out, "Hello from the 68HC11\r\n");
    // A preamble frame and 23 characters of 2080 cycles each, plus the program's own.
    EXPECT_GE(m.cycles, 24 * 2080);
    EXPECT_LT(m.cycles, 24 * 2080 + 2080);
}

TEST_F(SciProgram, EchoSendsBackWhatItReceives) {
    load("echo");
    for (char c : std::string("hi\rok\x04")) host.sci_in.push_back(uint8_t(c));
    run_to_done(2'000'000);
    EXPECT_EQ(host.sci_out, "hi\r\nok");
    EXPECT_TRUE(host.sci_in.empty());
    EXPECT_TRUE(host.panels(PanelKind::warning).empty());
}

}  // namespace
}  // namespace korvu
