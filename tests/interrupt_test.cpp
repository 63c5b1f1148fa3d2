// The interrupt queue: merging, ranking, nesting, the HPRIO promotion, entry, the vector fetch,
// the forced interrupt, the end of WAI and SWI, and the power-on state.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>

#include "cpu/machine.h"
#include "tests/machine_fixture.h"

namespace korvu {
namespace {

using test::Messages;
using test::RecordingHost;
using Call = RecordingHost::Call;
using Queue = std::array<uint16_t, 20>;

// Drives the interrupt side of Machine by hand and checks queue, registers, stack and host
// messages after each move. Requests enter through interrupt_scheduler into a fixed array, highest
// rank first, with zero marking a free slot; queue_of builds such an array from at most 20
// entries. service_interrupts enters the first request if the handler in service allows it, stacks
// the registers and points pc at the vector's address; a later step reads the vector there and
// jumps. One machine serves a whole test, so loops over cases put back whatever the previous case
// changed.
Queue queue_of(std::initializer_list<uint16_t> entries) {
    Queue q{};
    std::copy(entries.begin(), entries.end(), q.begin());
    return q;
}

// The stack starts at 0x00FF, so the nine bytes of one entry fill 0x00F7 to 0x00FF and leave sp at
// 0x00F6, the value the tests look for.
class Interrupts : public test::MachineFixture {
protected:
    Interrupts() { m.sp = 0x00FF; }
    void promote(uint8_t psel) {
        m.cc |= ccr::I;
        m.mm(uint16_t(m.reg_base + reg::HPRIO), psel, 1);
    }

};

TEST_F(Interrupts, RequestsAreMergedAndSortedByAddress) {
    m.interrupt_scheduler(0xFFE6);
    m.interrupt_scheduler(0xFFF0);
    m.interrupt_scheduler(0xFFE6);
    // Three requests make two entries: the second 0xFFE6 is merged with the first, and 0xFFF0
    // moves ahead although it came later.
    EXPECT_EQ(m.interrupt_queue, queue_of({0xFFF0, 0xFFE6}));
    EXPECT_TRUE(m.service_interrupts());
    EXPECT_EQ(m.pc, 0xFFF0);
    EXPECT_EQ(m.interrupt_being_serviced, 0xFFF0);
    // Entering a request takes it out of the queue and moves the rest up.
    EXPECT_EQ(m.interrupt_queue, queue_of({0xFFE6}));

    // Every timer source at once, some twice: twelve entries in descending order.
    m.interrupt_queue.fill(0);
    // Fifteen requests, of which 0xFFE8, 0xFFDA and 0xFFF0 are repeats, leave twelve. Queueing
    // does not look at the handler in service: 0xFFF0 is still marked as such here and is queued
    // all the same.
    for (uint16_t v : {0xFFDA, 0xFFE8, 0xFFF0, 0xFFDE, 0xFFE0, 0xFFEE, 0xFFE2, 0xFFDC, 0xFFEA,
                       0xFFE4, 0xFFEC, 0xFFE6, 0xFFE8, 0xFFDA, 0xFFF0})
        m.interrupt_scheduler(v);
    EXPECT_EQ(m.interrupt_queue, queue_of({0xFFF0, 0xFFEE, 0xFFEC, 0xFFEA, 0xFFE8, 0xFFE6, 0xFFE4,
                                           0xFFE2, 0xFFE0, 0xFFDE, 0xFFDC, 0xFFDA}));
    // Zero means an empty slot, so a request for it must change nothing: the twelfth entry stays
    // the last.
    m.interrupt_scheduler(0);
    EXPECT_EQ(m.interrupt_queue[11], 0xFFDA);
    EXPECT_EQ(m.interrupt_queue[12], 0);
}

TEST_F(Interrupts, AcceptanceDependsOnTheInterruptInService) {
    struct Case { uint16_t in_service; bool swi; uint16_t request; bool entered; };
    // With no SWI in progress a request is entered when it ranks no lower than the one in service,
    // equality included: during 0xFFE6 both 0xFFEE and 0xFFE6 get in, during 0xFFEE the lower
    // 0xFFEC waits. Zero in service means no handler is running.
    const Case cases[] = {
        {0, false, 0xFFDA, true},
        {0xFFF0, false, 0xFFE8, false},  // an output compare waits for the RTI handler
        {0xFFE6, false, 0xFFEE, true},   // input capture 1 nests in output compare 2
        {0xFFE6, false, 0xFFE6, true},   // the same source nests too
        {0xFFEE, false, 0xFFEC, false},
        {0, true, 0xFFFC, false},        // SWI in progress blocks everything
        {0xFFF6, true, 0xFFF8, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.in_service << " " << c.request);
        m.interrupt_queue.fill(0);
        m.interrupt_being_serviced = c.in_service;
        m.SWI_in_progress = c.swi;
        m.pc = 0xE000;
        // An entry pushes nine bytes, so the stack pointer is put back for each case.
        m.sp = 0x00FF;
        m.interrupt_scheduler(c.request);
        EXPECT_EQ(m.service_interrupts(), c.entered);
        // On entry pc holds the address of the vector, not yet the handler's address stored there.
        EXPECT_EQ(m.pc, c.entered ? c.request : 0xE000);
        EXPECT_EQ(m.interrupt_being_serviced, c.entered ? c.request : c.in_service);
        // A refused request is not lost; it stays at the head for a later try.
        EXPECT_EQ(m.interrupt_queue[0], c.entered ? 0 : c.request);
    }
}

TEST_F(Interrupts, EntryStacksTheFrameAndCostsNoCycles) {
    // Each register byte has a different value, so a swapped pair or a wrong order shows up in the
    // frame.
    m.pc = 0xE010;
    m.y = 0x1234;
    m.x = 0x5678;
    m.a = 0x9A;
    m.b = 0xBC;
    m.cc = 0xC1;
    m.setup_interrupt(0xFFF0);
    // Read upwards from 0x00F7: CC, B, A, X, Y, PC, with the high byte of each word at the lower
    // address. The push order is the reverse, PC low byte first at 0x00FF.
    const uint8_t frame[9] = {0xC1, 0xBC, 0x9A, 0x56, 0x78, 0x12, 0x34, 0xE0, 0x10};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.peek(uint16_t(0x00F7 + i)), frame[i]) << i;
    EXPECT_EQ(m.sp, 0x00F6);
    EXPECT_EQ(m.pc, 0xFFF0);
    EXPECT_EQ(m.qq, 0xFFF0);
    EXPECT_EQ(m.cc, 0xC1);  // I and X are not touched
    EXPECT_EQ(m.cycles, 0);
    EXPECT_EQ(host.status_messages(), Messages{"Real Time interrupt executing"});

    host.clear();
    // The flag silences only the announcement.
    m.disable_interrupt_screens = true;
    m.setup_interrupt(0xFFE6);
    EXPECT_EQ(host.messages(), Messages{});
}

TEST_F(Interrupts, EveryVectorHasItsName) {
    const char* names[21] = {"RESET", "COP Monitor Fail", "COP Failure", "Illegal Op code", "SWI",
                             "XIRQ", "IRQ", "Real Time", "TIC 1", "TIC 2", "TIC 3", "TOC 1", "TOC 2",
                             "TOC 3", "TOC 4", "TOC 5", "Timer Overflow", "PACC Overflow",
                             "PACC Input Edge", "SPI Xfer Complete", "SCI Serial System"};
    for (int i = 0; i < 21; ++i) {
        // The names stand in vector order from the top: index 0 is 0xFFFE, index 7 is 0xFFF0,
        // index 20 is 0xFFD6.
        uint16_t vector = uint16_t(0xFFFE - 2 * i);
        EXPECT_EQ(std::string(Machine::interrupt_name(vector)), names[i]) << std::hex << vector;
        host.clear();
        // Without this, 21 entries of nine bytes would walk the stack down by 189 bytes.
        m.sp = 0x00FF;
        m.setup_interrupt(vector);
        EXPECT_EQ(host.status_messages(), Messages{std::string(names[i]) + " interrupt executing"});
    }
}

TEST_F(Interrupts, VectorFetch) {
    struct Case { uint16_t pc, target; bool warns; };
    // From 0xFFC0 up, pc is taken as pointing at a vector rather than at an instruction. A target
    // of 0x4141 brings the warning and one bloop, but the jump is still made.
    const Case cases[] = {
        {0xFFFE, 0xE000, false}, {0xFFC0, 0x1234, false}, {0xFFF0, 0x4141, true},
        {0xFFFE, 0x4141, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.pc);
        host.clear();
        poke16(c.pc, c.target);
        m.pc = c.pc;
        // Cycles add up over the cases, so only the difference across the step counts.
        int64_t before = m.cycles;
        m.step();
        EXPECT_EQ(m.pc, c.target);
        EXPECT_EQ(m.qq, c.pc);
        EXPECT_EQ(m.cycles - before, 4);
        char text[32];
        std::snprintf(text, sizeof text, "Vector to $%04X", c.target);
        EXPECT_EQ(m.string(), text);
        char warning[64];
        std::snprintf(warning, sizeof warning, "Possibly uninitialised vector @ $%04X being executed",
                      c.pc);
        EXPECT_EQ(host.messages(), c.warns ? Messages{warning} : Messages{});
        EXPECT_EQ(host.count(Call::bloop), c.warns ? 1u : 0u);
    }
    // Just below the vector area the byte is an instruction (NOP).
    m.poke(0xFFBF, 0x01);
    // The other side of the boundary: one address lower the byte runs as an ordinary two-cycle
    // instruction.
    m.pc = 0xFFBF;
    int64_t before = m.cycles;
    m.step();
    EXPECT_EQ(m.pc, 0xFFC0);
    EXPECT_EQ(m.cycles - before, 2);
}

TEST_F(Interrupts, ANestedRequestWaitsForTheRtiInstruction) {
    code(0xE000, {0x01, 0x01});  // NOP NOP
    code(0xE100, {0x3B});        // RTI
    code(0xE200, {0x3B});
    poke16(0xFFF0, 0xE100);
    poke16(0xFFE8, 0xE200);
    // This address is what gets stacked. Neither NOP runs in the three steps: the first step
    // leaves 0xE000 for the handler, the second comes back to it, and the third leaves it again.
    m.pc = 0xE000;
    m.interrupt_scheduler(0xFFF0);
    m.step();  // enters RTI and fetches its vector
    EXPECT_EQ(m.pc, 0xE100);
    EXPECT_EQ(m.sp, 0x00F6);
    m.interrupt_scheduler(0xFFE8);
    // 0xFFE8 ranks below the 0xFFF0 in service, so this step runs the instruction at 0xE100. It
    // pulls the nine bytes and clears the mark of the handler in service, which is what lets the
    // next step enter the waiting request.
    m.step();  // the output compare waits; the handler returns
    EXPECT_EQ(m.pc, 0xE000);
    EXPECT_EQ(m.sp, 0x00FF);
    EXPECT_EQ(m.interrupt_being_serviced, 0);
    m.step();  // now it is entered
    EXPECT_EQ(m.pc, 0xE200);
    EXPECT_EQ(m.interrupt_being_serviced, 0xFFE8);
    EXPECT_EQ(host.status_messages(),
              (Messages{"Real Time interrupt executing", "TOC 1 interrupt executing"}));
}

// The source HPRIO promotes ranks just below XIRQ and above every other maskable source.
TEST_F(Interrupts, HprioPromotion) {
    promote(0);  // timer overflow
    ASSERT_EQ(m.high_priority_interrupt, 0xFFDE);
    // Vector addresses are even, so a rank strictly between 0xFFF2 and 0xFFF4 cannot tie with
    // another source. By address alone 0xFFDE would come after both.
    EXPECT_GT(m.rank(0xFFDE), m.rank(0xFFF2));
    EXPECT_LT(m.rank(0xFFDE), m.rank(0xFFF4));
    EXPECT_EQ(m.rank(0xFFF0), 0xFFF0);
    EXPECT_EQ(m.rank(0xFFDC), 0xFFDC);

    struct Case { std::initializer_list<uint16_t> requests; uint16_t first; };
    const Case cases[] = {
        {{0xFFF0, 0xFFDE}, 0xFFDE},
        {{0xFFDE, 0xFFF2}, 0xFFDE},
        {{0xFFDE, 0xFFF4}, 0xFFF4},
        {{0xFFF6, 0xFFDE}, 0xFFF6},
        {{0xFFEE, 0xFFDC}, 0xFFEE},  // not promoted: plain order
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.first);
        m.interrupt_queue.fill(0);
        m.interrupt_being_serviced = 0;
        // The case that enters 0xFFF6 sets this flag; left on, it would block the case after it.
        m.SWI_in_progress = false;
        m.HPRIO_pending = false;
        m.sp = 0x00FF;
        for (uint16_t v : c.requests) m.interrupt_scheduler(v);
        bool promoted = std::find(c.requests.begin(), c.requests.end(), 0xFFDE) != c.requests.end();
        // Set as soon as the promoted source is queued, whichever request is entered first, and
        // cleared below once that source itself is entered.
        EXPECT_EQ(m.HPRIO_pending, promoted);
        ASSERT_TRUE(m.service_interrupts());
        EXPECT_EQ(m.pc, c.first);
        if (c.first == 0xFFDE) {
            EXPECT_FALSE(m.HPRIO_pending);
        }
        // The other request stays queued.
        EXPECT_NE(m.interrupt_queue[0], 0);
        // Together these three checks say that exactly one request is left and that it is not the
        // one just entered.
        EXPECT_NE(m.interrupt_queue[0], c.first);
        EXPECT_EQ(m.interrupt_queue[1], 0);
    }
}

TEST_F(Interrupts, HprioPromotionAndNesting) {
    promote(0);
    // The promoted source nests inside IRQ; IRQ waits for the promoted handler.
    m.interrupt_being_serviced = 0xFFF2;
    // By plain address 0xFFDE is below 0xFFF2 and would be refused; its promoted rank lets it in.
    m.interrupt_scheduler(0xFFDE);
    EXPECT_TRUE(m.service_interrupts());
    EXPECT_EQ(m.interrupt_being_serviced, 0xFFDE);
    m.interrupt_scheduler(0xFFF2);
    EXPECT_FALSE(m.service_interrupts());
    // The refused IRQ is still queued; XIRQ outranks both it and the promoted handler, goes to the
    // head and is entered.
    m.interrupt_scheduler(0xFFF4);
    EXPECT_TRUE(m.service_interrupts());
    EXPECT_EQ(m.interrupt_being_serviced, 0xFFF4);
}

TEST_F(Interrupts, ForcedInterruptOnlyStacksAndSetsPc) {
    poke16(0xFFF0, 0xE300);
    m.pc = 0xE010;
    // A value other than zero or the forced vector, so that any change to it would be seen.
    m.interrupt_being_serviced = 0xFFE6;
    m.force_interrupt(0xFFF0);
    // The return address 0xE010 lies with its low byte at the top of the frame.
    EXPECT_EQ(m.peek(0x00FF), 0x10);
    EXPECT_EQ(m.peek(0x00FE), 0xE0);
    EXPECT_EQ(m.sp, 0x00F6);
    EXPECT_EQ(m.pc, 0xFFF0);
    EXPECT_EQ(m.interrupt_being_serviced, 0xFFE6);
    EXPECT_EQ(m.interrupt_queue, Queue{});
    EXPECT_EQ(host.messages(), Messages{});
    // The vector is read by the ordinary step, just as after an entry from the queue.
    m.step();
    EXPECT_EQ(m.pc, 0xE300);
    EXPECT_EQ(m.string(), "Vector to $E300");
}

TEST_F(Interrupts, SwiAndWaiEndInTheSimulatedPrompt) {
    struct Case { uint8_t opcode; uint16_t sp_after; };  // SWI stacks its frame, WAI nothing
    for (Case c : {Case{0x3F, 0x00F6}, Case{0x3E, 0x00FF}}) {
        SCOPED_TRACE(int(c.opcode));
        host.clear();
        m.sp = 0x00FF;
        m.cc = 0x00;
        code(0xE000, {c.opcode});
        // Gives the SWI vector a target of its own, so that a fetch would move pc to 0xE400
        // instead of 0xE001.
        poke16(0xFFF6, 0xE400);
        m.pc = 0xE000;
        m.step();
        EXPECT_EQ(host.count(Call::do_int), 1u);
        EXPECT_FALSE(m.INT);
        EXPECT_EQ(m.cc & ccr::I, ccr::I);
        EXPECT_EQ(m.pc, 0xE001);  // the SWI vector is not fetched
        EXPECT_EQ(m.sp, c.sp_after);
    }
    // SWI entered from the queue blocks every other request until RTI.
    m.interrupt_being_serviced = 0;
    m.interrupt_scheduler(0xFFF6);
    EXPECT_TRUE(m.service_interrupts());
    EXPECT_TRUE(m.SWI_in_progress);
    m.interrupt_scheduler(0xFFFA);
    // 0xFFFA has the higher address, but during an SWI rank does not count.
    EXPECT_FALSE(m.service_interrupts());
}

TEST_F(Interrupts, PowerOnResetState) {
    // The fields get values other than those expected after the reset, so one that the reset skips
    // shows up, and pc, sp and cycles can be seen to survive it.
    m.a = m.b = 0x12;
    m.x = m.y = 0x3456;
    m.pc = 0xE123;
    m.sp = 0x01FF;
    m.cc = 0x0F;
    m.cycles = 777;
    m.interrupt_scheduler(0xFFE6);
    m.interrupt_being_serviced = 0xFFF0;
    m.SWI_in_progress = m.HPRIO_pending = m.RTI_interrupt_being_serviced = m.TMSK2_written = true;
    m.high_priority_interrupt = 0xFFDE;
    m.eeprom[7] = 99;
    m.config_register = 0xFF;
    m.pwr_reset();

    EXPECT_EQ(m.a, 0);
    EXPECT_EQ(m.b, 0);
    EXPECT_EQ(m.x, 0);
    EXPECT_EQ(m.y, 0);
    EXPECT_EQ(m.cc, 0x50);
    EXPECT_EQ(m.pc, 0xE123);
    EXPECT_EQ(m.sp, 0x01FF);
    EXPECT_EQ(m.cycles, 777);
    EXPECT_EQ(m.interrupt_queue, Queue{});
    EXPECT_EQ(m.interrupt_being_serviced, 0);
    EXPECT_FALSE(m.SWI_in_progress || m.HPRIO_pending || m.RTI_interrupt_being_serviced ||
                 m.TMSK2_written);
    EXPECT_EQ(m.high_priority_interrupt, 0);
    EXPECT_EQ(m.eeprom[7], 0);
    EXPECT_TRUE(m.RTI_first_pass);
    EXPECT_FALSE(m.supervisor);

    struct Reg { uint16_t offset; uint8_t value; };
    const Reg regs[] = {{0x3D, 0x01}, {0x3B, 0x00}, {0x0B, 0x00}, {0x2C, 0x00}, {0x0D, 0x00},
                        {0x20, 0x00}, {0x21, 0x00}, {0x22, 0x00}, {0x23, 0x00}, {0x24, 0x00},
                        {0x25, 0x00}, {0x26, 0x00}, {0x0E, 0x00}, {0x0F, 0x00}, {0x3F, 0xFF}};
    // The addresses are fixed at 0x1000, so this also needs the register block to be there after
    // the reset.
    for (const Reg& r : regs) EXPECT_EQ(m.peek(uint16_t(0x1000 + r.offset)), r.value) << r.offset;
    // The five 16-bit output compare registers, ten bytes in all, which read 0xFFFF after a reset.
    for (uint16_t o = 0x16; o <= 0x1F; ++o) EXPECT_EQ(m.peek(uint16_t(0x1000 + o)), 0xFF) << o;
    EXPECT_EQ(host.messages(), Messages{});
}

}  // namespace
}  // namespace korvu
