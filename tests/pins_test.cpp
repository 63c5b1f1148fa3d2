// Input pins: what the port registers read, input captures and the pulse accumulator fed by pin
// edges from a stimulus, and the stimulus file's format.
#include <gtest/gtest.h>

#include <algorithm>

#include "cpu/machine.h"
#include "tests/machine_fixture.h"

namespace korvu {
namespace {

// A name that does not parse marks the test failed without stopping it, and p still goes to the
// caller, so later failures may only follow from this one.
PinId pin(std::string_view name) {
    PinId p;
    EXPECT_TRUE(parse_pin_name(name, true, p)) << name;
    return p;
}

std::vector<PinChange> stimulus(std::string_view text) {
    std::vector<PinChange> out;
    std::string error;
    EXPECT_TRUE(parse_stimulus(text, out, error)) << error;
    return out;
}

class Pins : public test::MachineFixture {
protected:
    // Tests that give absolute cycles count on this start: a change at 100 is due at once and one
    // at 0 is already past.
    Pins() { m.cycles = 100; }
    void write(uint16_t offset, uint8_t v) { m.mm(r(offset), v, 1); }
    uint8_t read(uint16_t offset) { return uint8_t(m.mm(r(offset), 0, 0)); }
    uint16_t read16(uint16_t offset) { return uint16_t(read(offset) << 8 | read(uint16_t(offset + 1))); }
    // Steps are at most 7 cycles, and the last is cut short to land exactly on target. A change
    // can fall inside a step: going from t0 + 49 to t0 + 53 is one step of 4 with a change at t0 +
    // 50 in it. A target already reached runs nothing.
    void run_to(int64_t target) {
        while (m.cycles < target) m.cycle_compute(int(std::min<int64_t>(7, target - m.cycles)));
    }
    // Tells presence only, not order or number, so a vector left from an earlier step matches as
    // well.
    bool queued(uint16_t vector) const {
        return std::find(m.interrupt_queue.begin(), m.interrupt_queue.end(), vector) != m.interrupt_queue.end();
    }
};

TEST_F(Pins, PortsReadDrivenInputsAndTheLatchOfOutputs) {
    write(reg::PORTA, 0xFF);
    EXPECT_EQ(read(reg::PORTA), 0xFF);  // no pin has a level: the register as written
    // The driven pins make the mask 0x87, so 0xFF loses those bits and reads 0x78; PA3-PA6 keep
    // the value written.
    m.set_pin(pin("PORTA"), 0x00);      // drives PA0-PA2 and PA7 only
    EXPECT_EQ(read(reg::PORTA), 0x78);
    write(reg::PACTL, pins::DDRA7);     // PA7 an output: its latch again
    EXPECT_EQ(read(reg::PORTA), 0xF8);
    m.set_pin(pin("PA1"), 1);
    EXPECT_EQ(read(reg::PORTA), 0xFA);

    write(reg::DDRC, 0xF0);
    write(reg::PORTC, 0xA5);
    m.set_pin(pin("PORTC"), 0x3C);
    EXPECT_EQ(read(reg::PORTC), 0xAC);  // high half the latch, low half the pins
    EXPECT_EQ(m.port_levels(Port::C), 0xAC);

    write(reg::DDRD, 0x00);
    m.set_pin(pin("PORTD"), 0xFF);
    EXPECT_EQ(read(reg::PORTD) & 0x3F, 0x3F);
    EXPECT_EQ(m.port_levels(Port::D), 0x3F);  // six pins

    write(reg::PORTB, 0x5A);
    EXPECT_EQ(m.pin_value(pin("PORTB")), 0x5A);  // an output port is seen as its levels
    EXPECT_EQ(m.pin_value(pin("PB1")), 1);
}

TEST_F(Pins, CaptureOnTheEdgeTctl2Selects) {
    write(reg::TMSK1, 0x04);  // IC1I: PA2
    struct Case { uint8_t tctl2; bool at_rise, at_fall; };
    // IC1's edge choice sits in bits 5-4 of TCTL2: 01 takes the rise, 10 the fall, 11 both.
    const Case cases[] = {{0x10, true, false}, {0x20, false, true}, {0x30, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.tctl2));
        // A vector, flag or capture left by the row before would pass for one of this row, so all
        // are cleared first.
        m.interrupt_queue.fill(0);
        m.poke(r(reg::TFLG1), 0);
        m.poke(r(reg::TIC1), 0);
        m.poke(r(uint16_t(reg::TIC1 + 1)), 0);
        write(reg::TCTL2, c.tctl2);
        // The cycle count runs on from row to row, 100, 200 and then 300, so the changes are
        // placed relative to t0.
        const int64_t t0 = m.cycles;
        m.load_stimulus(stimulus(std::to_string(t0) + " PA2 0\n" + std::to_string(t0 + 50) + " PA2 1\n" +
                                 std::to_string(t0 + 90) + " PA2 0\n"),
                        "edges");
        run_to(t0 + 49);
        EXPECT_EQ(read(reg::TFLG1) & 0x04, 0);  // a driven pin no longer captures every tick
        run_to(t0 + 53);
        // The rise came at t0 + 50 and the counter moves once a cycle, so 3 is taken off to get
        // its value at the edge.
        uint16_t tcnt_at_rise = uint16_t(read16(reg::TCNT) - 3);
        EXPECT_EQ(bool(read(reg::TFLG1) & 0x04), c.at_rise);
        if (c.at_rise) {
            EXPECT_EQ(read16(reg::TIC1), tcnt_at_rise);  // at its own cycle, inside the instruction
            EXPECT_TRUE(queued(0xFFEE));
        }
        // The rise's flag has to go before the fall is judged: with 0x10 the bit must still be 0
        // at t0 + 100.
        m.poke(r(reg::TFLG1), 0);
        run_to(t0 + 100);
        EXPECT_EQ(bool(read(reg::TFLG1) & 0x04), c.at_fall);
        if (c.at_fall) {
            EXPECT_EQ(read16(reg::TIC1), uint16_t(read16(reg::TCNT) - 10));
        }
    }
}

TEST_F(Pins, UndrivenCapturePinsKeepTheEveryTickRule) {
    write(reg::TCTL2, 0x15);  // IC1, IC2, IC3 on rising edges
    // The level is given before any cycle runs; one tick with PA0 undriven would already set IC3's
    // flag.
    m.set_pin(pin("PA0"), 0);  // IC3's pin given a level
    run_to(m.cycles + 10);
    // IC1 is bit 2 and IC2 bit 1, together 0x06; IC3's bit 0 stays clear because a steady level
    // has no edge.
    EXPECT_EQ(read(reg::TFLG1) & 0x07, 0x06);
    // With a capture on every tick TIC1 follows the counter, and the rule leaves it one ahead of
    // the TCNT read afterwards.
    EXPECT_EQ(read16(reg::TIC1), uint16_t(read16(reg::TCNT) + 1));
}

TEST_F(Pins, InTheExactModeOnlyPinEdgesCapture) {
    m.set_mode(ExecMode::exact);
    write(reg::TCTL2, 0x15);  // IC1, IC2, IC3 on rising edges; no pin is driven
    run_to(m.cycles + 40);
    EXPECT_EQ(read(reg::TFLG1) & 0x07, 0);
    const int64_t t0 = m.cycles;
    m.load_stimulus(stimulus(std::to_string(t0) + " PA1 0\n" + std::to_string(t0 + 10) + " PA1 1\n"), "edge");
    run_to(t0 + 20);
    EXPECT_EQ(read(reg::TFLG1) & 0x07, 0x02);  // IC2 on PA1's rise only
}

TEST_F(Pins, PulseAccumulatorCountsTheSelectedEdgesAndOverflows) {
    write(reg::TMSK2, 0x30);  // PAOVI, PAII (a write within the first 64 cycles)
    m.cycles = 100;
    write(reg::PACTL, pins::PAEN);  // events, falling edges (PEDGE clear)
    m.poke(r(reg::PACNT), 0xFE);
    // PA7 starts high so that the change at 120 is a real fall. The loop then gives falls at 120,
    // 140 and 160 and rises at 130, 150 and 170.
    std::string text = "100 PA7 1\n";
    for (int k = 1; k <= 3; ++k)
        text += std::to_string(100 + 20 * k) + " PA7 0\n" + std::to_string(110 + 20 * k) + " PA7 1\n";
    m.load_stimulus(stimulus(text), "pulses");
    // One fall so far: 0xFE becomes 0xFF, which queues the edge's vector but not yet the
    // overflow's.
    run_to(125);
    EXPECT_EQ(read(reg::PACNT), 0xFF);
    EXPECT_TRUE(queued(0xFFDA));
    EXPECT_FALSE(queued(0xFFDC));
    // The second fall, at 140, wraps 0xFF to 0x00 and brings the overflow vector and flag.
    run_to(145);
    EXPECT_EQ(read(reg::PACNT), 0x00);
    EXPECT_TRUE(queued(0xFFDC));
    EXPECT_EQ(m.peek(r(reg::TFLG2)) & 0x30, 0x30);
    run_to(200);
    EXPECT_EQ(read(reg::PACNT), 0x01);

    // PEDGE set: the rising edges count.
    write(reg::PACTL, pins::PAEN | pins::PEDGE);
    // PA7 was left high at 170, so the change at 200 is a fall and does not count. The rises at
    // 210 and 230 take the count from 1 to 3.
    m.load_stimulus(stimulus("200 PA7 0\n210 PA7 1\n220 PA7 0\n230 PA7 1\n"), "rising");
    run_to(240);
    EXPECT_EQ(read(reg::PACNT), 0x03);
}

TEST_F(Pins, GatedAccumulatorCountsWhileThePinOpensTheGate) {
    write(reg::PACTL, pins::PAEN | pins::PAMOD);  // gated, high level counts
    m.poke(r(reg::PACNT), 0);
    m.load_stimulus(stimulus("100 PA7 0\n1000 PA7 1\n1640 PA7 0\n"), "gate");
    run_to(1000);
    EXPECT_EQ(read(reg::PACNT), 0);  // gate closed, and opening it sets no flag
    EXPECT_EQ(m.peek(r(reg::TFLG2)) & 0x10, 0);
    // The gate has been open for 639 cycles, nine full periods of 64. The period starts with the
    // opening: a divider running since cycle 0 would already have given ten, at 1024, 1088 and so
    // on to 1600.
    run_to(1639);
    EXPECT_EQ(read(reg::PACNT), 9);
    run_to(3000);
    EXPECT_EQ(read(reg::PACNT), 10);                // 640 cycles high: ten counts
    EXPECT_EQ(m.peek(r(reg::TFLG2)) & 0x10, 0x10);  // the falling edge ended the gate
}

TEST_F(Pins, StimulusRewindsWithTheCycleCount) {
    // Loaded at cycle 100, the change at 0 is already due, and the port is read before any cycle
    // runs.
    m.load_stimulus(stimulus("0 PORTC 00\n500 PORTC FF\n"), "c");
    write(reg::DDRC, 0x00);
    EXPECT_EQ(read(reg::PORTC), 0x00);
    run_to(600);
    EXPECT_EQ(read(reg::PORTC), 0xFF);
    m.reset(0xE000);
    EXPECT_EQ(read(reg::PORTC), 0x00);
    // next is the index of the first change still to come: after the reset the one at 0 has been
    // made again and the one at 500 waits.
    EXPECT_EQ(m.stimulus.next, 1u);
}

TEST_F(Pins, StimulusChangesReachTheAdAtTheirCycle) {
    m.cycles = 100;
    write(reg::OPTION, pins::ADPU);
    m.load_stimulus(stimulus("# a ramp on PE1\n1000 PE1 1.0\n2000 PE1 2.5  # half way\n"), "ramp");
    write(reg::ADCTL, pins::SCAN | 0x01);
    // Stops one cycle before the second change. 1.0 V on a scale of 0 to 5 V is about 51 of 255,
    // which is 0x33.
    run_to(1999);
    EXPECT_EQ(read(reg::ADR1), 0x33);
    // The result register follows the pin only after another conversion, so the scan gets 200
    // cycles beyond the change; half of the scale then reads 0x80.
    run_to(2200);
    EXPECT_EQ(read(reg::ADR1), 0x80);
}

// A control byte of the file (a NUL, an escape) in a message is shown as \xHH: printed as it
// was, a NUL would cut the message there.
TEST(StimulusFile, ControlBytesInAMessageAreEscapes) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"10 PA1 1\0x\n"s, "line 1: PA1 takes 0 or 1, not \"1\\x00x\""},
        {"10 P\0A1 1\n"s, "line 1: unknown pin \"P\\x00A1\""},
        {"1\x1b PA1 1\n"s, "line 1: bad cycle count \"1\\x1B\""},
        {"10 PE0 \x7f\n"s, "line 1: PE0 takes volts from 0 to 5, not \"\\x7F\""},
        {"10 PORTC 1\0\n"s, "line 1: PORTC takes a hex byte, not \"1\\x00\""},
    };
    for (const auto& [text, message] : cases) {
        std::vector<PinChange> out;
        std::string error;
        EXPECT_FALSE(parse_stimulus(text, out, error));
        EXPECT_EQ(error, message);
        EXPECT_EQ(error.find('\0'), std::string::npos);
    }
    PinChange one;
    std::string error;
    EXPECT_FALSE(parse_pin_assignment("PA\0="s, false, one, error));
    EXPECT_EQ(error, "unknown pin \"PA\\x00\"");
}

TEST(StimulusFile, GoodAndBadLines) {
    struct Case { const char* text; const char* error; };  // error "": parses
    // The good rows also cover two changes at one cycle, lower-case names, a CRLF line end, a $
    // before the hex byte and a last line without a newline.
    const Case cases[] = {
        {"", ""},
        {"# only a comment\n\n   \n", ""},
        {"0 PA0 1\n10 pa0 0\r\n10 PORTC $3c\n20 PE7 4.25\n30 VRH 4.5\n40 PD5 1", ""},
        {"10 PA0\n", "line 1: expected CYCLE PIN VALUE"},
        {"10 PA0 1 2\n", "line 1: expected CYCLE PIN VALUE"},
        {"x PA0 1\n", "line 1: bad cycle count \"x\""},
        {"-5 PA0 1\n", "line 1: bad cycle count \"-5\""},
        {"10 PA0 1\n5 PA0 0\n", "line 2: cycle counts must not go down"},
        {"10 PA8 1\n", "line 1: unknown pin \"PA8\""},
        {"10 PD6 1\n", "line 1: unknown pin \"PD6\""},
        {"10 PORTF 00\n", "line 1: unknown pin \"PORTF\""},
        {"10 PA0 2\n", "line 1: PA0 takes 0 or 1, not \"2\""},
        {"10 PA4 1\n", "line 1: PA4 is an output: only the program drives it"},
        {"10 PORTB 00\n", "line 1: PORTB is an output: only the program drives it"},
        {"10 PORTC 100\n", "line 1: PORTC takes a hex byte, not \"100\""},
        {"10 PE0 5.1\n", "line 1: PE0 takes volts from 0 to 5, not \"5.1\""},
        {"10 PE0 nan\n", "line 1: PE0 takes volts from 0 to 5, not \"nan\""},
        {"10 PE0 1V\n", "line 1: PE0 takes volts from 0 to 5, not \"1V\""},
        {"99999999999999999999 PA0 1\n", "line 1: bad cycle count \"99999999999999999999\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<PinChange> out;
        std::string error;
        bool ok = parse_stimulus(c.text, out, error);
        // An empty expected message stands for success, and the next check then wants error left
        // empty too.
        EXPECT_EQ(ok, *c.error == 0);
        EXPECT_EQ(error, c.error);
    }
    // The interrupt pins: their level, in the chip-exact mode only.
    std::vector<PinChange> pins;
    std::string why;
    // The last argument allows the interrupt pins; without it the same kind of line is refused
    // below. Names are matched in any case, as xirq and Irq show.
    ASSERT_TRUE(parse_stimulus("5 IRQ 0\n6 xirq 0\n9 Irq 1\n", pins, why, true)) << why;
    EXPECT_EQ(pins, (std::vector<PinChange>{{5, PinId{PinId::irq}, 0}, {6, PinId{PinId::xirq}, 0}, {9, PinId{PinId::irq}, 1}}));
    EXPECT_FALSE(parse_stimulus("5 IRQ 0\n", pins, why));
    EXPECT_EQ(why, "line 1: IRQ needs the chip-exact mode");
    EXPECT_FALSE(parse_stimulus("5 XIRQ 2\n", pins, why, true));
    EXPECT_EQ(why, "line 1: XIRQ takes 0 or 1, not \"2\"");

    std::vector<PinChange> out;
    std::string error;
    ASSERT_TRUE(parse_stimulus("7 porte ff\n8 PE3 2.5\n", out, error));
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].cycle, 7);
    // A whole port is a pin of kind byte with index 0, while PE3 below becomes an analog pin that
    // keeps its number and its volts.
    EXPECT_EQ(out[0].pin, (PinId{PinId::byte, Port::E, 0}));
    EXPECT_EQ(out[0].value, 255);
    EXPECT_EQ(out[1].pin, (PinId{PinId::analog, Port::E, 3}));
    EXPECT_EQ(out[1].value, 2.5);
}

// KEY lines press and let go keys of the board's keypad, in the one order of cycles the pin
// lines keep; a caller with no keypad to play them on refuses them.
TEST(StimulusFile, KeyLines) {
    std::vector<PinChange> pins;
    std::vector<KeyEvent> keys;
    std::string error;
    ASSERT_TRUE(parse_stimulus("100 KEY 5 DOWN\n150 PA0 1\n200 key 5 up\n200 Key 15 Down\n", pins, error, false, &keys))
        << error;
    EXPECT_EQ(keys, (std::vector<KeyEvent>{{100, 5, true}, {200, 5, false}, {200, 15, true}}));
    ASSERT_EQ(pins.size(), 1u);
    EXPECT_EQ(pins[0].cycle, 150);

    struct Case { const char* text; const char* error; };
    const Case cases[] = {
        {"10 KEY 5\n", "line 1: expected CYCLE KEY N DOWN|UP"},
        {"10 KEY 5 DOWN NOW\n", "line 1: expected CYCLE KEY N DOWN|UP"},
        {"10 KEY 16 DOWN\n", "line 1: bad key \"16\" (0 to 15)"},
        {"10 KEY -1 DOWN\n", "line 1: bad key \"-1\" (0 to 15)"},
        {"10 KEY A DOWN\n", "line 1: bad key \"A\" (0 to 15)"},
        {"10 KEY 3 PRESSED\n", "line 1: a key goes DOWN or UP, not \"PRESSED\""},
        {"20 PA0 1\n10 KEY 3 UP\n", "line 2: cycle counts must not go down"},
        {"x KEY 3 UP\n", "line 1: bad cycle count \"x\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(parse_stimulus(c.text, pins, error, false, &keys));
        EXPECT_EQ(error, c.error);
    }
    // Without a keypad (a session's stimulus, a pin-only caller) a KEY line is a fault of its line.
    EXPECT_FALSE(parse_stimulus("0 PA0 1\n10 KEY 3 DOWN\n", pins, error, true));
    EXPECT_EQ(error, "line 2: a KEY line needs a keypad on the board");
}

}  // namespace
}  // namespace korvu
