// The chip-exact mode against the MC68HC11 reference manual (M68HC11RM), for what the interrupt
// conformance traces cannot show: masking by I and X, pending flags, the fixed priority order and
// HPRIO, the instruction after CLI and TAP, SWI and the illegal-opcode trap, WAI and STOP, the
// time-protected bits, the reset values of the register block and the EVB's OC5-XIRQ wire.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "tests/machine_fixture.h"

namespace korvu {
namespace {

using test::Messages;
using Call = test::RecordingHost::Call;

constexpr uint16_t XIRQ = 0xFFF4, IRQ = 0xFFF2, RTI = 0xFFF0, IC1 = 0xFFEE, OC1 = 0xFFE8, OC2 = 0xFFE6,
                   TOF = 0xFFDE, SWI = 0xFFF6, ILLEGAL = 0xFFF8, SCI = 0xFFD6;

// An exact-mode machine after reset, its program at $E000, every vector pointing at a handler
// of its own ($F000 + vector's low byte: an RTI there) and the stack at $01FF.
class Exact : public test::MachineFixture {
protected:
    Exact() {
        m.set_mode(ExecMode::exact);
        m.pwr_reset();
        m.set_cycles(100);  // past the protection window unless a test goes back
        for (uint16_t v = 0xFFD6; v >= 0xFFD6; v = uint16_t(v + 2)) {
            poke16(v, handler(v));
            m.poke(handler(v), 0x3B);  // RTI
        }
        m.pc = 0xE000;
        m.sp = 0x01FF;
        m.cc = 0x00;
        host.clear();
    }
    static uint16_t handler(uint16_t vector) { return uint16_t(0xF000 + (vector & 0xFF)); }
    void nops(unsigned n) {
        for (unsigned i = 0; i < n; ++i) m.poke(uint16_t(0xE000 + i), 0x01);
    }
    // Sets a flag and its enable bit (TFLG1/TMSK1 or TFLG2/TMSK2), as the peripherals would.
    void raise(uint16_t flags, uint16_t enables, uint8_t bit) {
        m.poke(r(flags), uint8_t(m.peek(r(flags)) | bit));
        m.poke(r(enables), uint8_t(m.peek(r(enables)) | bit));
    }
    void raise(uint16_t vector) {
        switch (vector) {
            case RTI: raise(reg::TFLG2, reg::TMSK2, 0x40); break;
            case IC1: raise(reg::TFLG1, reg::TMSK1, 0x04); break;
            case OC1: raise(reg::TFLG1, reg::TMSK1, 0x80); break;
            case OC2: raise(reg::TFLG1, reg::TMSK1, 0x40); break;
            case TOF: raise(reg::TFLG2, reg::TMSK2, 0x80); break;
            case IRQ: m.set_irq_pin(false); break;
            case XIRQ: m.set_xirq_pin(false); break;
            default: FAIL() << std::hex << vector;
        }
    }
    // After a step from cycle 100 with I clear and the stack at $01FF: the frame that returns to
    // `back`, I set, 14 cycles, in the handler of `vector`.
    void expect_trap(uint16_t vector, uint16_t back) {
        EXPECT_EQ(m.pc, handler(vector));
        EXPECT_EQ(m.sp, 0x01F6);
        EXPECT_EQ(m.cc, 0x10);
        EXPECT_EQ(m.cycles, 114);
        EXPECT_EQ(peek16(0x01FE), back);
    }
    // The vectors entered during `steps` steps, in order.
    std::vector<uint16_t> entries(int steps) {
        std::vector<uint16_t> out;
        for (int i = 0; i < steps; ++i) {
            m.step();
            if (m.text.kind == InsnText::entry) out.push_back(m.text.entered);
        }
        return out;
    }
};

// RM 5.5 and 5.7: I masks IRQ and every on-chip source; X masks XIRQ only. An entry stacks the
// nine-byte frame, sets I (XIRQ sets X too) and vectors, in 14 E-cycles.
TEST_F(Exact, MasksEntryFrameAndCycles) {
    struct Case {
        uint16_t source;
        uint8_t cc;
        bool entered;
        uint8_t cc_after;
    };
    const Case cases[] = {
        {OC1, 0x00, true, 0x10},  {OC1, 0x10, false, 0x10}, {OC1, 0x40, true, 0x50},
        {RTI, 0x00, true, 0x10},  {RTI, 0x10, false, 0x10}, {TOF, 0x00, true, 0x10},
        {IRQ, 0x00, true, 0x10},  {IRQ, 0x10, false, 0x10}, {IRQ, 0x40, true, 0x50},
        {XIRQ, 0x00, true, 0x50}, {XIRQ, 0x10, true, 0x50}, {XIRQ, 0x40, false, 0x40},
        {XIRQ, 0x50, false, 0x50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.source << " cc " << int(c.cc));
        m.pwr_reset();
        m.set_irq_pin(true);
        m.set_xirq_pin(true);
        m.set_cycles(100);
        nops(4);
        m.pc = 0xE000, m.sp = 0x01FF, m.a = 0x12, m.b = 0x34, m.x = 0x5678, m.y = 0x9ABC;
        m.cc = c.cc;
        raise(c.source);
        m.step();
        if (!c.entered) {
            EXPECT_EQ(m.pc, 0xE001);
            EXPECT_EQ(m.cycles, 102);
            continue;
        }
        EXPECT_EQ(m.text.kind, InsnText::entry);
        EXPECT_EQ(m.pc, handler(c.source));
        EXPECT_EQ(m.qq, c.source);
        EXPECT_EQ(m.sp, 0x01F6);
        EXPECT_EQ(m.cc, c.cc_after);
        EXPECT_EQ(m.cycles, 114);
        const uint8_t frame[9] = {c.cc, 0x34, 0x12, 0x56, 0x78, 0x9A, 0xBC, 0xE0, 0x00};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(m.peek(uint16_t(0x01F7 + i)), frame[i]) << i;
    }
    EXPECT_EQ(host.messages(), Messages{});  // entries are silent: the code window shows them
}

// RM 5.5: a request that is masked stays pending (its flag) until unmasked or cleared; a handler
// that leaves the flag set is entered again right after its RTI.
TEST_F(Exact, AMaskedRequestStaysPendingAndComesBackUntilCleared) {
    nops(32);
    m.cc = 0x10;
    raise(OC1);
    EXPECT_EQ(entries(5), std::vector<uint16_t>{});
    m.cc = 0x00;
    m.want_attention();
    // Entered, RTI, entered again: the flag is still set.
    EXPECT_EQ(entries(4), (std::vector<uint16_t>{OC1, OC1}));
    m.poke(r(reg::TFLG1), 0x00);  // cleared as the handler's write of 1 would
    EXPECT_EQ(entries(4), std::vector<uint16_t>{});
    // Clearing the enable bit instead also withdraws the request.
    raise(OC2);
    m.poke(r(reg::TMSK1), 0x00);
    EXPECT_EQ(entries(2), std::vector<uint16_t>{});
}

// RM 5.6: the fixed priority order, and HPRIO's PSEL promoting one maskable source above the
// others (written only while I is set). XIRQ outranks them all.
TEST_F(Exact, PriorityOrderAndHprioPromotion) {
    nops(16);
    struct Case {
        int psel;  // -1: the reset value
        std::vector<uint16_t> pending;
        std::vector<uint16_t> order;
    };
    const Case cases[] = {
        {-1, {TOF, OC1, IC1, RTI}, {RTI, IC1, OC1, TOF}},
        {-1, {TOF, IRQ, OC2}, {IRQ, OC2, TOF}},
        {0, {RTI, OC1, TOF}, {TOF, RTI, OC1}},     // PSEL 0: timer overflow
        {12, {RTI, OC1, OC2}, {OC2, RTI, OC1}},    // PSEL 12: output compare 2
        {8, {OC1, IRQ, IC1}, {IC1, IRQ, OC1}},     // PSEL 8: input capture 1 above IRQ
        {12, {OC2, XIRQ}, {XIRQ, OC2}},            // XIRQ is not maskable by I and ranks higher
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.psel);
        m.pwr_reset();
        m.set_irq_pin(true);
        m.set_xirq_pin(true);
        m.set_cycles(100);
        m.pc = 0xE000, m.sp = 0x01FF;
        if (c.psel >= 0) {
            m.cc = 0x10;
            m.mm(r(reg::HPRIO), uint8_t(c.psel), 1);
        }
        m.cc = 0x00;
        for (uint16_t v : c.pending) raise(v);
        // Each handler is an RTI that clears its own request only when its source is a flag:
        // take the order of the first entries, clearing each source once taken.
        std::vector<uint16_t> order;
        for (int i = 0; i < 12 && order.size() < c.order.size(); ++i) {
            m.step();
            if (m.text.kind != InsnText::entry) continue;
            order.push_back(m.text.entered);
            switch (m.text.entered) {
                case IRQ: m.set_irq_pin(true); break;
                case XIRQ: m.set_xirq_pin(true); break;
                case RTI: m.poke(r(reg::TFLG2), uint8_t(m.peek(r(reg::TFLG2)) & ~0x40)); break;
                case TOF: m.poke(r(reg::TFLG2), uint8_t(m.peek(r(reg::TFLG2)) & ~0x80)); break;
                case IC1: m.poke(r(reg::TFLG1), uint8_t(m.peek(r(reg::TFLG1)) & ~0x04)); break;
                case OC1: m.poke(r(reg::TFLG1), uint8_t(m.peek(r(reg::TFLG1)) & ~0x80)); break;
                case OC2: m.poke(r(reg::TFLG1), uint8_t(m.peek(r(reg::TFLG1)) & ~0x40)); break;
            }
            m.want_attention();
        }
        EXPECT_EQ(order, c.order);
    }
    // With I clear, a write to HPRIO leaves PSEL as it was (and the mode bits are read-only).
    m.pwr_reset();
    m.cc = 0x00;
    m.mm(r(reg::HPRIO), 0xFC, 1);
    EXPECT_EQ(m.peek(r(reg::HPRIO)), 0x05);
    m.cc = 0x10;
    m.mm(r(reg::HPRIO), 0xFC, 1);
    EXPECT_EQ(m.peek(r(reg::HPRIO)), 0x0C);
    EXPECT_EQ(host.messages(), Messages{});
}

// RM 5.5 (CLI, TAP): a maskable interrupt pending when I is cleared is taken after the next
// instruction, not before it. RTI has no such delay (the conformance traces show it).
TEST_F(Exact, TheInstructionAfterCliOrTapRunsFirst) {
    struct Case {
        std::vector<uint8_t> code;
        uint16_t entered_after;  // pc of the instruction that ran before the entry
    };
    const Case cases[] = {
        {{0x0E, 0x01, 0x01}, 0xE001},        // CLI; NOP: entry after the NOP
        {{0x4F, 0x06, 0x01, 0x01}, 0xE002},  // CLRA; TAP; NOP: entry after the NOP
    };
    for (const Case& c : cases) {
        m.pwr_reset();
        m.set_cycles(100);
        m.pc = 0xE000, m.sp = 0x01FF, m.cc = 0x10;
        for (size_t i = 0; i < c.code.size(); ++i) m.poke(uint16_t(0xE000 + i), c.code[i]);
        raise(OC1);
        uint16_t before = 0;
        for (int i = 0; i < 6; ++i) {
            uint16_t at = m.pc;
            m.step();
            if (m.text.kind == InsnText::entry) {
                before = at;
                break;
            }
        }
        EXPECT_EQ(before, uint16_t(c.entered_after + 1)) << "the entry is the step at the pc after it";
        // The frame returns to the instruction after the delayed one.
        EXPECT_EQ(peek16(0x01FE), c.entered_after + 1);
    }
}

// RM 5.7 (XIRQ): TAP and RTI can clear X but never set it.
TEST_F(Exact, TapAndRtiClearXButNeverSetIt) {
    code(0xE000, {0x86, 0x00, 0x06, 0x86, 0x40, 0x06, 0x3B});  // LDAA #0; TAP; LDAA #$40; TAP; RTI
    m.cc = 0x40;
    m.step(), m.step();
    EXPECT_EQ(m.cc & ccr::X, 0);
    m.step(), m.step();
    EXPECT_EQ(m.cc & ccr::X, 0);
    // A frame whose CCR has X set.
    m.sp = 0x01F6;
    const uint8_t frame[9] = {0x50, 0, 0, 0, 0, 0, 0, 0xE0, 0x00};
    for (int i = 0; i < 9; ++i) m.poke(uint16_t(0x01F7 + i), frame[i]);
    m.step();
    EXPECT_EQ(m.cc, 0x10);
}

// RM 5.6 and 6.4: SWI stacks, sets I and vectors through $FFF6 in 14 cycles, without the prompt.
TEST_F(Exact, SwiVectorsThroughFfF6) {
    code(0xE000, {0x3F});
    m.step();
    expect_trap(SWI, 0xE001);
    EXPECT_EQ(host.count(Call::do_int), 0u);
    m.step();  // the RTI
    EXPECT_EQ(m.pc, 0xE001);
    EXPECT_EQ(m.sp, 0x01FF);
}

// The E-series data sheet's memory map: the vectors are $FFD6-$FFFF; $FFC0-$FFD5 are reserved
// words of the memory, which a monitor fills with code (BUFFALO's JMP table, OUTSTRG at $FFC7).
// A JSR there runs the instruction found; from $FFD6 on, pc is taken through the vector.
TEST_F(Exact, TheReservedWordsBelowTheVectorsRunAsCode) {
    code(0xE000, {0xBD, 0xFF, 0xC7});        // JSR $FFC7
    code(0xFFC7, {0x7E, 0xE1, 0x00});        // JMP $E100
    code(0xE100, {0x39});                    // RTS
    m.step();
    m.step();
    EXPECT_EQ(m.string(), "JMP       $E100");
    EXPECT_EQ(m.pc, 0xE100);
    m.step();
    EXPECT_EQ(m.pc, 0xE003);
    m.pc = 0xFFD5;  // still memory: $FFD5 holds the low byte of $FFD4's word
    m.poke(0xFFD5, 0x01);  // NOP
    m.step();
    EXPECT_EQ(m.pc, 0xFFD6);
    m.step();  // the SCI vector
    EXPECT_EQ(m.pc, handler(SCI));
}

// RM 5.6 (illegal opcode trap): every hole of every page traps through $FFF8 with the frame of an
// interrupt, the stacked pc on the illegal opcode's first byte; no message, the text is the error.
TEST_F(Exact, IllegalOpcodesTrapThroughFff8) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
    };
    const Case cases[] = {
        {{0x41}, "ERROR: Unknown instruction $41"},
        {{0x00}, "Error: not TEST mode"},
        {{0x18, 0x00}, "ERROR: Bad Y operator"},
        {{0x1A, 0x00}, "ERROR: Unknown instruction $1A"},
        {{0xCD, 0x8C}, "ERROR: Unknown instruction $CD"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        m.pc = 0xE010, m.sp = 0x01FF, m.cc = 0x00;
        m.set_cycles(100);
        for (size_t i = 0; i < c.bytes.size(); ++i) m.poke(uint16_t(0xE010 + i), c.bytes[i]);
        m.step();
        expect_trap(ILLEGAL, 0xE010);
        EXPECT_EQ(m.string(), c.text);
    }
    EXPECT_EQ(host.messages(), Messages{});
}

// RM 5.8 (WAI): the registers are stacked at once and the clocks go on (cycles, the timer, the
// real-time interrupt) until an unmasked interrupt, whose entry then only fetches the vector.
TEST_F(Exact, WaiWaitsWithTheClocksRunningUntilAnInterrupt) {
    code(0xE000, {0x3E, 0x01});  // WAI; NOP
    m.poke(r(reg::TMSK2), 0x40);  // RTII
    m.RTI_cycles = 8300;          // the next real-time interrupt period ends there
    m.step();
    EXPECT_TRUE(m.waiting);
    EXPECT_EQ(m.sp, 0x01F6);
    EXPECT_EQ(m.cycles, 114);
    const uint16_t tcnt = uint16_t(m.peek(r(reg::TCNT)) << 8 | m.peek(r(reg::TCNT + 1)));
    int steps = 0;
    while (m.text.kind != InsnText::entry && steps < 100) m.step(), ++steps;
    ASSERT_EQ(m.text.kind, InsnText::entry);
    EXPECT_EQ(m.text.entered, RTI);
    EXPECT_FALSE(m.waiting);
    EXPECT_EQ(m.cycles, 8301 + 4);  // the flag at 8300, the vector fetch after it
    EXPECT_EQ(m.sp, 0x01F6);        // stacked once, by the WAI
    const uint16_t tcnt_after = uint16_t(m.peek(r(reg::TCNT)) << 8 | m.peek(r(reg::TCNT + 1)));
    EXPECT_EQ(uint16_t(tcnt_after - tcnt), 8305 - 114);
    m.step();  // RTI back to the NOP after the WAI
    EXPECT_EQ(m.pc, 0xE001);
    EXPECT_EQ(host.messages(), Messages{});

    // A run waits just the same: the instruction after WAI runs only after the handler, which
    // clears the flag here (LDAA #$40; STAA TFLG2; RTI).
    code(handler(RTI), {0x86, 0x40, 0xB7, 0x10, 0x25, 0x3B});
    m.pwr_reset();
    m.poke(r(reg::TMSK2), 0x40);
    m.pc = 0xE000, m.sp = 0x01FF, m.cc = 0x00;
    m.set_cycles(100);
    m.RTI_cycles = 20000;
    m.run(100000, [](uint16_t at) { return at == 0xE002; });
    EXPECT_GT(m.cycles, 20000);
    EXPECT_LT(m.cycles, 20000 + 40);
}

// When I and X are both set nothing can end the wait: it says so, and a run stops there.
TEST_F(Exact, AWaiNoInterruptCanEndIsReported) {
    code(0xE000, {0x3E});
    m.cc = 0x50;
    m.step();
    EXPECT_TRUE(m.cannot_wake());
    EXPECT_EQ(host.status_messages(), Messages{"KORVU: WAI with I and X set, no interrupt can end the wait"});
    int64_t at = m.cycles;
    m.step();
    EXPECT_EQ(m.cycles, at);
}

// RM 5.9 (STOP): with S set STOP is a NOP; with S clear the clocks halt until XIRQ or an unmasked
// IRQ; XIRQ with X set goes on with the instruction after STOP.
TEST_F(Exact, StopHaltsTheClocksUnlessSIsSet) {
    code(0xE000, {0xCF, 0x01});
    m.cc = 0x80;
    m.step();
    EXPECT_FALSE(m.stopped);
    EXPECT_EQ(m.string(), "STOP disabled -> NOP");
    EXPECT_EQ(m.cycles, 102);
    struct Case {
        uint8_t cc;
        uint16_t pin;  // 0: none
        bool halted;
        uint16_t pc_after;
    };
    const Case cases[] = {
        {0x00, 0, true, 0xE001},      // nothing comes
        {0x10, IRQ, true, 0xE001},    // IRQ masked: stays halted
        {0x00, IRQ, false, handler(IRQ)},
        {0x10, XIRQ, false, handler(XIRQ)},
        {0x50, XIRQ, false, 0xE001},  // X set: goes on after STOP
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.cc) << " " << c.pin);
        m.pwr_reset();
        m.poke(r(reg::OPTION), 0x00);  // no start-up delay
        m.set_irq_pin(true);
        m.set_xirq_pin(true);
        m.set_cycles(100);
        m.pc = 0xE000, m.sp = 0x01FF, m.cc = c.cc;
        m.step();
        EXPECT_TRUE(m.stopped);
        for (int i = 0; i < 3; ++i) m.step();
        EXPECT_EQ(m.cycles, 102);  // the halted steps count no cycles
        EXPECT_EQ(m.pc, 0xE001);
        if (c.pin) raise(c.pin);
        m.step();
        EXPECT_EQ(m.stopped, c.halted);
        EXPECT_EQ(m.pc, c.pc_after);
    }
    EXPECT_EQ(host.status_messages().back(), "KORVU: STOP, the clocks are halted until reset, XIRQ or IRQ");
}

// RM 3.x and the register pages: TMSK2 PR1:PR0, OPTION IRQE/DLY/CR1:CR0 and INIT are written
// once in the first 64 E-cycles; BPROT's bits may be cleared only then. Every other bit of those
// registers stays writable, silently.
TEST_F(Exact, TimeProtectedBitsOnly) {
    struct Write {
        int64_t cycle;
        uint16_t offset;
        uint8_t value;
        uint8_t reads;
    };
    const std::vector<std::vector<Write>> cases = {
        {{10, reg::TMSK2, 0x01, 0x01}, {20, reg::TMSK2, 0x02, 0x01}, {100, reg::TMSK2, 0xF2, 0xF1}},
        {{100, reg::TMSK2, 0xC3, 0xC0}},
        {{10, reg::OPTION, 0x93, 0x93}, {100, reg::OPTION, 0x40, 0x53}},
        {{100, reg::OPTION, 0xFB, 0xD8}},
        {{10, reg::BPROT, 0x00, 0x00}, {100, reg::BPROT, 0x11, 0x11}, {110, reg::BPROT, 0x00, 0x11}},
        {{100, reg::BPROT, 0x00, 0x1F}},
    };
    for (const auto& writes : cases) {
        m.pwr_reset();
        for (const Write& w : writes) {
            SCOPED_TRACE(testing::Message() << std::hex << w.offset << " " << int(w.value) << " at " << std::dec << w.cycle);
            m.set_cycles(w.cycle);
            m.mm(r(w.offset), w.value, 1);
            EXPECT_EQ(m.peek(r(w.offset)), w.reads);
        }
    }
    // INIT: in the window it moves the block (with its contents) and the RAM; later, or a
    // second time, the write is ignored.
    m.pwr_reset();
    m.set_cycles(10);
    m.mm(0x103D, 0x23, 1);
    EXPECT_EQ(m.reg_base, 0x3000);
    EXPECT_EQ(m.ram_base, 0x2000);
    EXPECT_EQ(m.peek(0x303D), 0x23);
    EXPECT_EQ(m.peek(0x3039), 0x10);  // OPTION's reset value came along
    m.mm(0x303D, 0x01, 1);
    EXPECT_EQ(m.reg_base, 0x3000);
    m.pwr_reset();
    EXPECT_EQ(m.reg_base, 0x1000);
    m.set_cycles(100);
    m.mm(0x103D, 0x23, 1);
    EXPECT_EQ(m.reg_base, 0x1000);
    EXPECT_EQ(m.peek(0x103D), 0x01);
    EXPECT_EQ(host.messages(), Messages{});
}

// The classic mode's register rules are its own: the chip reads CFORC as $00 and ignores writes
// to TCNT and the input captures, without a word. In both modes the register keeps its value;
// only the classic mode says so.
TEST_F(Exact, TheClassicRegisterRulesAreNotReported) {
    struct Case {
        uint16_t offset;
        bool write;
        const char* classic_says;
    };
    const Case cases[] = {
        {reg::CFORC, false, "CFORC is a write only register, reads not allowed"},
        {reg::TCNT, true, "TCNT is a R/O register, write ignored"},
        {reg::TCNT + 1, true, "TCNT is a R/O register, write ignored"},
        {reg::TIC1, true, "Input capture registers are R/O, write ignored"},
        {reg::TIC3 + 1, true, "Input capture registers are R/O, write ignored"},
    };
    for (const ExecMode mode : {ExecMode::exact, ExecMode::classic}) {
        m.set_mode(mode);
        m.pwr_reset();
        m.set_cycles(100);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << c.offset << (mode == ExecMode::exact ? " exact" : " classic"));
            host.clear();
            const uint8_t before = m.peek(r(c.offset));
            if (c.write) {
                m.mm(r(c.offset), uint8_t(before ^ 0x5A), 1);
                EXPECT_EQ(m.peek(r(c.offset)), before);
            } else {
                EXPECT_EQ(m.mm(r(c.offset), 0, 0), 0);
            }
            EXPECT_EQ(host.messages(), mode == ExecMode::exact ? Messages{} : Messages{c.classic_says});
        }
    }
}

// The register block after reset against the manual's register table (single-chip mode,
// MC68HC11E9; input pins low, undefined bits 0).
TEST_F(Exact, ResetValuesOfTheRegisterBlock) {
    struct Row {
        const char* name;
        uint8_t offset, value;
    };
    const Row manual[] = {
        {"PORTA", 0x00, 0x00}, {"PIOC", 0x02, 0x03},  {"PORTC", 0x03, 0x00}, {"PORTB", 0x04, 0x00},
        {"DDRC", 0x07, 0x00},  {"PORTD", 0x08, 0x00}, {"DDRD", 0x09, 0x00},  {"PORTE", 0x0A, 0x00},
        {"CFORC", 0x0B, 0x00}, {"OC1M", 0x0C, 0x00},  {"OC1D", 0x0D, 0x00},  {"TCNT", 0x0E, 0x00},
        {"TCNT+1", 0x0F, 0x00}, {"TOC1", 0x16, 0xFF}, {"TOC1+1", 0x17, 0xFF}, {"TOC5", 0x1E, 0xFF},
        {"TOC5+1", 0x1F, 0xFF}, {"TCTL1", 0x20, 0x00}, {"TCTL2", 0x21, 0x00}, {"TMSK1", 0x22, 0x00},
        {"TFLG1", 0x23, 0x00}, {"TMSK2", 0x24, 0x00}, {"TFLG2", 0x25, 0x00}, {"PACTL", 0x26, 0x00},
        {"SPCR", 0x28, 0x04},  {"SPSR", 0x29, 0x00},  {"BAUD", 0x2B, 0x00},  {"SCCR1", 0x2C, 0x00},
        {"SCCR2", 0x2D, 0x00}, {"SCSR", 0x2E, 0xC0},  {"ADCTL", 0x30, 0x00}, {"BPROT", 0x35, 0x1F},
        {"OPTION", 0x39, 0x10}, {"COPRST", 0x3A, 0x00}, {"PPROG", 0x3B, 0x00}, {"HPRIO", 0x3C, 0x05},
        {"INIT", 0x3D, 0x01},  {"TEST1", 0x3E, 0x00}, {"CONFIG", 0x3F, 0x0F},
    };
    // Over a block that held the fill, and one the program had scribbled on.
    for (uint8_t junk : {uint8_t(0x41), uint8_t(0xA5)}) {
        for (uint16_t i = 0; i < 0x40; ++i) m.poke(uint16_t(0x1000 + i), junk);
        m.pwr_reset();
        for (const Row& row : manual) EXPECT_EQ(m.peek(uint16_t(0x1000 + row.offset)), row.value) << row.name;
    }
    // RAM keeps the fill that marks it uninitialised.
    EXPECT_EQ(m.peek(0x0000), 0x41);
}

// The EVB and EVBU wire OC5's pin (PA3) to XIRQ: an output compare 5 that drives the pin low
// brings the XIRQ in, as BUFFALO's trace command expects.
TEST_F(Exact, EvbWiresOc5ToXirq) {
    m.board_evb = true;
    nops(64);
    m.cc = 0x10;                         // I set: XIRQ still comes
    m.poke(r(reg::TCTL1), 0x03);         // OC5: set the pin on a match
    m.mm(r(reg::CFORC), 0x08, 1);        // forced now: PA3 high
    m.step();
    EXPECT_EQ(m.peek(r(reg::PORTA)) & 0x08, 0x08);
    EXPECT_EQ(entries(4), std::vector<uint16_t>{});
    uint16_t t = uint16_t(m.peek(r(reg::TCNT)) << 8 | m.peek(r(reg::TCNT + 1)));
    m.poke(r(reg::TCTL1), 0x02);         // clear the pin on the match 10 cycles on
    m.poke(r(reg::TOC1 + 8), uint8_t((t + 10) >> 8));
    m.poke(r(reg::TOC1 + 9), uint8_t(t + 10));
    m.want_attention();
    // The pin stays low until the handler sets it again: the first entry is the XIRQ.
    std::vector<uint16_t> seen = entries(8);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen[0], XIRQ);
    EXPECT_EQ(m.peek(r(reg::PORTA)) & 0x08, 0x00);
    // Without the wire the same compare brings nothing.
    m.pwr_reset();
    m.board_evb = false;
    m.set_cycles(100);
    m.pc = 0xE000, m.sp = 0x01FF, m.cc = 0x10;
    m.poke(r(reg::TCTL1), 0x02);
    m.mm(r(reg::CFORC), 0x08, 1);
    EXPECT_EQ(entries(8), std::vector<uint16_t>{});
}

// The interrupt menu drives IRQ and XIRQ as pins in exact mode: held until taken, masked by I
// and X; its other choices still force their vector.
TEST_F(Exact, TheInterruptMenuDrivesThePins) {
    nops(8);
    m.cc = 0x10;
    m.force_interrupt(IRQ);
    EXPECT_EQ(m.sp, 0x01FF);
    EXPECT_EQ(entries(3), std::vector<uint16_t>{});
    m.cc = 0x00;
    m.want_attention();
    EXPECT_EQ(entries(3), std::vector<uint16_t>{IRQ});  // once: taking it releases the line
    m.force_interrupt(XIRQ);
    EXPECT_EQ(entries(1), std::vector<uint16_t>{XIRQ});
    m.force_interrupt(SCI);
    EXPECT_EQ(m.pc, SCI);
    EXPECT_EQ(m.sp, 0x01ED);  // IRQ's and XIRQ's frames were unstacked by their RTIs
}

// RM 5.7 (IRQE): IRQ is level-sensitive after reset; with OPTION's IRQE it is falling-edge
// sensitive: a fall is latched, taken once, and taking it clears the latch. Each step of a case
// sets the pin (1 high, 0 low, - as it is), clears or sets I, and counts the entries over a few
// steps (the handlers are a bare RTI).
TEST_F(Exact, TheIrqPinIsALevelOrWithIrqeAFallingEdge) {
    struct Phase {
        char pin;   // '0', '1' or '-'
        uint8_t cc;
        int irqs;   // IRQ entries in the next 12 steps
    };
    struct Case {
        const char* name;
        bool irqe;
        std::vector<Phase> phases;
    };
    const Case cases[] = {
        {"level: held low, entered again after each RTI", false, {{'0', 0x00, 6}}},
        {"edge: held low, entered once", true, {{'0', 0x00, 1}, {'-', 0x00, 0}}},
        {"edge: a new fall, another", true, {{'0', 0x00, 1}, {'1', 0x00, 0}, {'0', 0x00, 1}}},
        {"edge: a fall while I is set waits for I, also once released", true,
         {{'0', 0x10, 0}, {'1', 0x10, 0}, {'-', 0x00, 1}, {'-', 0x00, 0}}},
        {"level: released before I clears, nothing", false, {{'0', 0x10, 0}, {'1', 0x10, 0}, {'-', 0x00, 0}}},
        {"edge: a rise alone, nothing", true, {{'1', 0x00, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m.pwr_reset();
        m.set_irq_pin(true);
        m.set_cycles(100);
        m.poke(r(reg::OPTION), c.irqe ? 0x30 : 0x10);
        nops(200);
        m.pc = 0xE000, m.sp = 0x01FF;
        for (const Phase& p : c.phases) {
            if (p.pin != '-') m.set_irq_pin(p.pin == '1');
            m.cc = uint8_t((m.cc & ~ccr::I) | p.cc);
            m.want_attention();
            const std::vector<uint16_t> seen = entries(12);
            EXPECT_EQ(seen, std::vector<uint16_t>(std::size_t(p.irqs), IRQ)) << "pin " << p.pin;
        }
    }
}

// With IRQE a fall ends a WAI and a STOP as the level does, once; the interrupt menu's IRQ is one
// fall.
TEST_F(Exact, AnIrqEdgeEndsWaitAndStopOnce) {
    for (uint8_t op : {uint8_t(0x3E), uint8_t(0xCF)}) {  // WAI, STOP
        SCOPED_TRACE(int(op));
        m.pwr_reset();
        m.set_irq_pin(true);
        m.set_cycles(100);
        m.poke(r(reg::OPTION), 0x20);  // IRQE, no start-up delay
        code(0xE000, {op, 0x20, 0xFD});  // WAI or STOP; BRA to it
        m.pc = 0xE000, m.sp = 0x01FF, m.cc = 0x00;
        m.step();
        EXPECT_TRUE(m.waiting || m.stopped);
        m.set_irq_pin(false);
        EXPECT_EQ(entries(2), std::vector<uint16_t>{IRQ});
        EXPECT_EQ(entries(8), std::vector<uint16_t>{}) << "the pin still low: the CPU waits again";
        EXPECT_TRUE(m.waiting || m.stopped);
    }
    m.force_interrupt(IRQ);
    EXPECT_EQ(entries(8), std::vector<uint16_t>{IRQ});
}

// A pin that fell keeps counting when the cycle count is set back (a reset of the count, a
// restored session): the IRQ held low is taken at once, not only when the old count comes back.
TEST_F(Exact, APinHeldLowCountsAcrossASetBackCycleCount) {
    nops(8);
    m.cc = 0x10;
    m.set_cycles(50000);
    m.set_irq_pin(false);
    m.set_cycles(0);
    m.cc = 0x00;
    m.want_attention();
    EXPECT_EQ(entries(2), std::vector<uint16_t>{IRQ});
}

// The cycles (counted from the reset at 0) in which RTIF is set, over `cycles` cycles, a program
// clearing it each time as it polls; `writes` are program writes of PACTL at their cycles.
std::vector<int64_t> rtif_cycles(Machine& m, int64_t cycles, std::vector<std::pair<int64_t, uint8_t>> writes = {}) {
    std::vector<int64_t> seen;
    std::size_t next = 0;
    while (m.cycles < cycles) {
        if (next < writes.size() && m.cycles == writes[next].first) m.mm(0x1026, writes[next++].second, 1);
        m.cycle_compute(1);
        if (m.peek(0x1025) & 0x40) {
            seen.push_back(m.cycles - 1);
            m.mm(0x1025, 0x40, 1);  // writing 1 clears it
        }
    }
    return seen;
}

// RM 10.4 (real-time interrupt): E / 2^13 from the free-running divider, divided by 1, 2, 4 or 8
// as PACTL's RTR1:RTR0 say; the period is in E-cycles, whatever the clock.
TEST_F(Exact, RtiPeriodIsEOver2To13DividedByRtr) {
    struct Row {
        const char* manual;
        uint8_t rtr;
        float clock;
        std::vector<int64_t> flags;
    };
    const Row rows[] = {
        {"RM 10.4, RTR 00: E/2^13", 0x00, 2.0f, {8192, 16384, 24576, 32768}},
        {"RM 10.4, RTR 01: E/2^14", 0x01, 2.0f, {16384, 32768, 49152, 65536}},
        {"RM 10.4, RTR 10: E/2^15", 0x02, 2.0f, {32768, 65536, 98304, 131072}},
        {"RM 10.4, RTR 11: E/2^16", 0x03, 2.0f, {65536, 131072, 196608, 262144}},
        {"RM 10.4, E-clock 1 MHz: the same E-cycles", 0x00, 1.0f, {8192, 16384, 24576, 32768}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.manual);
        m.clock_freq = row.clock;
        m.set_cycles(0);
        m.pwr_reset();
        std::vector<int64_t> seen = rtif_cycles(m, row.flags.back() + 1, {{10, row.rtr}});
        EXPECT_EQ(seen, row.flags);
    }
}

// RM 10.4: a write to RTR changes the rate at any time; the divider runs on, so the next flag
// comes where it next ends a period of the new rate.
TEST_F(Exact, RtrWrittenAtAnyTimeKeepsTheDividersPhase) {
    struct Row {
        const char* manual;
        int64_t at;
        uint8_t rtr;
        int64_t next_flag;
    };
    const Row rows[] = {
        {"RM 10.4: RTR 00 -> 01 mid-period", 10000, 0x01, 16384},
        {"RM 10.4: RTR 01 -> 11", 20000, 0x03, 65536},
        {"RM 10.4: RTR 11 -> 00 just after a flag", 70000, 0x00, 73728},
    };
    m.set_cycles(0);
    m.pwr_reset();
    std::vector<std::pair<int64_t, uint8_t>> writes;
    for (const Row& row : rows) writes.push_back({row.at, row.rtr});
    std::vector<int64_t> seen = rtif_cycles(m, 73729, writes);
    EXPECT_EQ(seen, (std::vector<int64_t>{8192, 16384, 65536, 73728}));
    for (const Row& row : rows) {
        auto first = std::find_if(seen.begin(), seen.end(), [&](int64_t c) { return c > row.at; });
        ASSERT_NE(first, seen.end()) << row.manual;
        EXPECT_EQ(*first, row.next_flag) << row.manual;
    }
}

// RM 5.1 (reset) and 6.2 (condition code register): reset sets S, X and I; the classic model keeps
// $50. With S set the first STOP is a NOP.
TEST_F(Exact, ResetSetsSXAndI) {
    struct Row {
        const char* manual;
        ExecMode mode;
        uint8_t cc;
    };
    const Row rows[] = {
        {"RM 5.1: CCR after reset, S X I set", ExecMode::exact, 0xD0},
        {"classic model: X and I set", ExecMode::classic, 0x50},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.manual);
        m.set_mode(row.mode);
        m.pwr_reset();
        EXPECT_EQ(m.cc, row.cc);
        code(0xE000, {0x07, 0xCF});  // TPA; STOP
        m.pc = 0xE000, m.sp = 0x01FF;
        m.step();
        EXPECT_EQ(m.a, row.cc);
        if (row.mode == ExecMode::exact) {
            m.step();
            EXPECT_FALSE(m.stopped);
            EXPECT_EQ(m.string(), "STOP disabled -> NOP");
            EXPECT_EQ(m.pc, 0xE002);
        }
    }
}

// RM 4.3 (EEPROM) and the BPROT register: BPRT0-BPRT3 keep their blocks from being programmed and
// erased, PTCON the CONFIG cell; BPROT is $1F after reset.
class ExactEeprom : public Exact {
protected:
    void pprog(uint8_t v) { m.mm(r(reg::PPROG), v, 1); }
    // Erases the byte (byte erase), then programs `v` into it, the pulses' 10 ms passed each time.
    void erase_and_program(uint16_t loc, uint8_t v) {
        pprog(0x16), m.mm(loc, 0xFF, 1), pprog(0x17);
        m.set_cycles(m.cycles + 20000), pprog(0x00);
        pprog(0x02), m.mm(loc, v, 1), pprog(0x03);
        m.set_cycles(m.cycles + 20000), pprog(0x00);
    }
};

TEST_F(ExactEeprom, BprotProtectsItsBlocks) {
    struct Row {
        const char* manual;
        uint8_t bprot;
        uint16_t loc;
        bool protected_;
    };
    const Row rows[] = {
        {"BPRT0: $B600-$B61F", 0x01, 0xB600, true},  {"BPRT0: $B61F", 0x01, 0xB61F, true},
        {"BPRT0 leaves $B620", 0x01, 0xB620, false}, {"BPRT1: $B620-$B65F", 0x02, 0xB620, true},
        {"BPRT1: $B65F", 0x02, 0xB65F, true},        {"BPRT1 leaves $B660", 0x02, 0xB660, false},
        {"BPRT2: $B660-$B6DF", 0x04, 0xB660, true},  {"BPRT2: $B6DF", 0x04, 0xB6DF, true},
        {"BPRT3: $B6E0-$B7FF", 0x08, 0xB6E0, true},  {"BPRT3: $B7FF", 0x08, 0xB7FF, true},
        {"BPRT3 leaves $B6DF", 0x08, 0xB6DF, false}, {"PTCON leaves the array", 0x10, 0xB700, false},
        {"BPROT $1F after reset: all", 0x1F, 0xB640, true}, {"BPROT $00: none", 0x00, 0xB7FF, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.manual);
        m.poke(row.loc, 0x5A);
        m.poke(r(reg::BPROT), row.bprot);
        erase_and_program(row.loc, 0x12);
        EXPECT_EQ(m.peek(row.loc), row.protected_ ? 0x5A : 0x12);
        // A row erase of the byte's row, and the bulk erase.
        for (uint8_t pprog_erase : {uint8_t(0x0E), uint8_t(0x06)}) {
            m.poke(row.loc, 0x00);
            pprog(pprog_erase), m.mm(row.loc, 0xFF, 1), pprog(uint8_t(pprog_erase | 0x01));
            m.set_cycles(m.cycles + 20000), pprog(0x00);
            EXPECT_EQ(m.peek(row.loc), row.protected_ ? 0x00 : 0xFF) << "erase " << int(pprog_erase);
        }
    }
    EXPECT_EQ(host.panels(PanelKind::warning), Messages{});
}

// The CONFIG cell: programmed and erased as an EEPROM byte while PTCON is clear, a plain write
// ignored; the register reads the value of the last reset, and the next reset takes the new one.
TEST_F(ExactEeprom, PtconProtectsConfigWhichTheNextResetTakes) {
    struct Row {
        const char* manual;
        uint8_t bprot;
        bool erase;       // a byte erase of CONFIG before programming it
        uint8_t program;  // the value programmed
        uint8_t after_reset;
    };
    const Row rows[] = {
        {"PTCON clear: $0F -> $0D (1 to 0 bits)", 0x00, false, 0x0D, 0x0D},
        {"PTCON set: CONFIG keeps $0F", 0x10, true, 0x0D, 0x0F},
        {"BPRT0-3 set, PTCON clear", 0x0F, false, 0x0D, 0x0D},
        {"PTCON clear: erased, then $FF kept (EEPROM at $F800)", 0x00, true, 0xFF, 0xFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.manual);
        m.place_eeprom(0x0F);
        m.pwr_reset();
        m.set_cycles(100);
        m.poke(r(reg::BPROT), row.bprot);
        m.mm(r(reg::CONFIG), 0x00, 1);  // plain: ignored
        if (row.erase) erase_and_program(r(reg::CONFIG), row.program);
        else pprog(0x02), m.mm(r(reg::CONFIG), row.program, 1), pprog(0x03), pprog(0x00);
        EXPECT_EQ(m.peek(r(reg::CONFIG)), 0x0F) << "until the reset";
        m.pwr_reset();
        EXPECT_EQ(m.peek(r(reg::CONFIG)), row.after_reset);
        EXPECT_EQ(m.config_register, row.after_reset);
        EXPECT_EQ(m.eep_base, row.after_reset == 0xFF ? 0xF800 : 0xB600);
    }
    EXPECT_EQ(host.messages(), Messages{});
    m.place_eeprom(0x0F);
}

// The CONFIG cell keeps the EEPROM's rule: a pulse on it less than 10 ms (20,000 E-cycles at
// 2 MHz) after the last one began finds it not ready, and it keeps its value.
TEST_F(ExactEeprom, ConfigIsReadyAgainTenMillisecondsAfterItsLastPulse) {
    struct Row {
        const char* manual;
        int64_t wait;     // E-cycles between the erase's pulse and the programming's
        uint8_t after_reset;
        bool refused;
    };
    const Row rows[] = {
        {"a pulse 10 ms after the last: programmed", 20000, 0x0D, false},
        {"one cycle short of 10 ms: not ready", 19999, 0xFF, true},
        {"at once: not ready", 0, 0xFF, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.manual);
        host.clear();
        m.place_eeprom(0x0F);
        m.pwr_reset();  // empties the latch a refused row left full
        m.set_cycles(100);
        m.poke(r(reg::BPROT), 0x00);
        const int64_t start = m.cycles;
        pprog(0x16), m.mm(r(reg::CONFIG), 0xFF, 1), pprog(0x17), pprog(0x00);  // byte erase: $FF
        m.set_cycles(start + row.wait);
        pprog(0x02), m.mm(r(reg::CONFIG), 0x0D, 1), pprog(0x03), pprog(0x00);
        EXPECT_EQ(host.panels(PanelKind::warning),
                  row.refused ? Messages{"EEPROM not ready to program < 10ms elapsed time"} : Messages{});
        m.pwr_reset();
        EXPECT_EQ(m.config_register, row.after_reset);
    }
    m.place_eeprom(0x0F);
}

// RM 4.3: the reset clears PPROG, so a byte latched and never programmed is gone and the next
// latching write is no second one.
TEST_F(ExactEeprom, TheResetEmptiesTheLatch) {
    pprog(0x02), m.mm(0xB600, 0x12, 1);
    ASSERT_TRUE(m.eeprom_info.occupied);
    m.pwr_reset();
    EXPECT_FALSE(m.eeprom_info.occupied);
    pprog(0x02), m.mm(0xB601, 0x34, 1);
    EXPECT_EQ(host.panels(PanelKind::warning), Messages{});
}

// RM 7.2 (port A) and 10.3 (output compare): a pin that OC2-OC5 drive (TCTL1's OMn:OLn not 00)
// does not take a PORTA write; OC1 (OC1M) acts only at its compares, so a write still reaches its
// pins; the compares go on driving the pin after the write.
TEST_F(Exact, PortAWritesLeaveThePinsTheCompareDrives) {
    struct Row {
        const char* manual;
        uint8_t tctl1, oc1m, before, write, after;
    };
    const Row rows[] = {
        {"RM 7.2/10.3: OC2 toggles PA6, the write of $40 does not reach it", 0x40, 0x00, 0x00, 0x40, 0x00},
        {"RM 7.2: TCTL1 00, the pin is the port's", 0x00, 0x00, 0x00, 0x40, 0x40},
        {"RM 10.3: OC4 and OC5 set PA4, PA3; the other pins take the write", 0x0F, 0x00, 0x00, 0xFF, 0xE7},
        {"RM 10.3: OC3 clears PA5, kept high", 0x20, 0x00, 0x20, 0x00, 0x20},
        {"RM 10.3: OC1M selects PA6, the write reaches it", 0x00, 0x40, 0x00, 0x40, 0x40},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.manual);
        m.poke(r(reg::TCTL1), row.tctl1);
        m.poke(r(reg::OC1M), row.oc1m);
        m.poke(r(reg::PORTA), row.before);
        m.mm(r(reg::PORTA), row.write, 1);
        EXPECT_EQ(m.peek(r(reg::PORTA)) & 0xF8, row.after & 0xF8);
    }
    // OC2 toggling PA6: after the refused write the next compare still toggles it.
    m.poke(r(reg::TCTL1), 0x40);
    m.poke(r(reg::OC1M), 0x00);
    m.poke(r(reg::PORTA), 0x00);
    m.mm(r(reg::PORTA), 0x40, 1);
    m.mm(r(reg::CFORC), 0x40, 1);  // FOC2
    m.cycle_compute(2);
    EXPECT_EQ(m.peek(r(reg::PORTA)) & 0x40, 0x40);
}

// Classic mode keeps its model: the same pending flag with I set is taken from the queue only, SWI
// ends in the prompt, an unknown opcode is a free no-op that the tools can see.
TEST(ClassicMode, KeepsItsModelAndMarksUnknownOpcodes) {
    test::RecordingHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    m.pwr_reset();
    m.set_cycles(100);
    m.poke(0xE000, 0x41);
    m.poke(0xE001, 0x3F);
    m.pc = 0xE000, m.sp = 0x01FF, m.cc = 0x00;
    m.poke(0x1023, 0x80), m.poke(0x1022, 0x80);  // OC1 flag and enable: no queued request
    m.step();
    EXPECT_EQ(m.pc, 0xE001);
    EXPECT_EQ(m.cycles, 100);
    EXPECT_TRUE(m.illegal_seen);
    m.step();
    EXPECT_EQ(m.pc, 0xE002);
    EXPECT_EQ(host.count(Call::do_int), 1u);
}

}  // namespace
}  // namespace korvu
