// The instruction texts, lengths and cycle counts of the opcode pages, and hand-worked flag and
// addressing cases beside the conformance traces.
#include <gtest/gtest.h>

#include <vector>

#include "cpu/machine.h"
#include "tests/recording_host.h"

namespace korvu {
namespace {

using test::RecordingHost;

// GoogleTest builds a new fixture for each test, so machine state carries over between the runs
// inside one test but not between tests.
struct Cpu : ::testing::Test {
    Cpu() {
        m.mm(0, 0, 2);
        m.pwr_reset();
        m.set_cycles(100);  // past the first 64 cycles
        m.x = 0x0200, m.y = 0x0300, m.sp = 0x01FF;
        // Forgets the calls made during setup, so that counts of host calls start from zero.
        host.clear();
    }
    // Places `bytes` at `at` and runs one step there.
    void run(std::vector<uint8_t> bytes, uint16_t at = 0x4000) {
        for (size_t i = 0; i < bytes.size(); ++i) m.poke(uint16_t(at + i), bytes[i]);
        m.pc = at;
        // Read just before the step, so took() covers that instruction; a further m.step() without
        // run() would be added to it.
        start_cycles = m.cycles;
        m.step();
    }
    int64_t took() const { return m.cycles - start_cycles; }

    // Must be declared before m, which is constructed with a reference to it.
    RecordingHost host;
    Machine m{host};
    int64_t start_cycles = 0;
};

// One instruction with the text that string() must give after its step, and its cost. An unknown
// opcode is expected to take no cycles but still to move pc past the byte.
struct TextCase {
    std::vector<uint8_t> bytes;
    const char* text;
    int cycles;
    int length;  // pc advance (for instructions that do not jump)
};

TEST_F(Cpu, InstructionTextsLengthsAndCycles) {
    const TextCase cases[] = {
        {{0x86, 0x12}, "LDAA      #$12", 2, 2},
        {{0xC6, 0x12}, "LDAB      #$12", 2, 2},
        {{0xCE, 0x12, 0x34}, "LDX       #$1234", 3, 3},
        {{0x96, 0x20}, "LDAA      $20", 3, 2},
        {{0xA6, 0x05}, "LDAA      $05,X", 4, 2},
        {{0xB6, 0x12, 0x34}, "LDAA      $1234", 4, 3},
        {{0x18, 0xA6, 0x05}, "LDAA      $05,Y", 5, 3},
        {{0xAC, 0x05}, "CPX       $05,X", 6, 2},
        {{0xBB, 0x12, 0x34}, "ADDA      $1234", 4, 3},
        {{0xB4, 0x12, 0x34}, "ANDA      $1234", 4, 3},
        {{0x89, 0x01}, "ADCA      #$01", 2, 2},
        {{0xF9, 0x12, 0x34}, "ADCB      $1234", 4, 3},
        {{0xE3, 0x05}, "ADDD      $05,X", 6, 2},
        {{0x83, 0x00, 0x01}, "SUBD      #$0001", 4, 3},
        {{0xDD, 0x20}, "STD       $20", 4, 2},
        {{0xFF, 0x00, 0x40}, "STX       $0040", 5, 3},
        {{0x97, 0x20}, "STAA      $20", 3, 2},
        {{0x8E, 0x01, 0xFF}, "LDS       #$01FF", 3, 3},
        {{0x14, 0x20, 0x0F}, "BSET      $20 $0F", 6, 3},
        {{0x1D, 0x05, 0x0F}, "BCLR      $05,X $0F", 7, 3},
        {{0x18, 0x1C, 0x05, 0x0F}, "BSET      $05,Y $0F", 8, 4},
        // Memory holds the $41 fill: bit 1 is clear, bit 0 set, so neither branch is taken.
        {{0x12, 0x30, 0x02, 0x10}, "BRSET     $30 $02 $10", 6, 4},
        {{0x1F, 0x06, 0x01, 0x10}, "BRCLR     $06,X $01 $10", 7, 4},
        {{0x1F, 0x06, 0x00, 0xFC}, "BRCLR     $06,X $00 $FC", 7, 0},  // an empty mask branches
        {{0x21, 0x10}, "BRN       $10", 3, 2},
        {{0x01}, "NOP", 2, 1},
        {{0x43}, "COMA", 2, 1},
        {{0x5F}, "CLRB", 2, 1},
        {{0x6F, 0x05}, "CLR       $05,X", 6, 2},
        {{0x7C, 0x00, 0x20}, "INC       $0020", 6, 3},
        {{0x8F}, "XGDX", 3, 1},
        {{0x3D}, "MUL", 10, 1},
        {{0x02}, "IDIV", 41, 1},
        {{0x19}, "DAA", 2, 1},
        {{0x87}, "ERROR: Unknown instruction $87", 0, 1},
        {{0xC7}, "ERROR: Unknown instruction $C7", 0, 1},
        {{0x41}, "ERROR: Unknown instruction $41", 0, 1},
        {{0x00}, "Error: not TEST mode", 0, 1},
        {{0x18, 0x00}, "ERROR: Bad Y operator", 0, 2},
        {{0x18, 0x30}, "TSY", 4, 2},
        {{0x18, 0x6D, 0x05}, "TST       $05,Y", 7, 3},
        {{0x18, 0x6F, 0x05}, "CLR       $05,Y", 7, 3},
        {{0x18, 0xA2, 0x05}, "SBCA      $05,Y", 5, 3},
        {{0x18, 0xA8, 0x05}, "EORA      $05,Y", 5, 3},
        {{0x18, 0xA9, 0x05}, "ADCA      $05,Y", 5, 3},
        {{0x18, 0xA3, 0x05}, "SUBD      $05,Y", 7, 3},
        {{0x18, 0xAF, 0x05}, "STS       $05,Y", 6, 3},
        {{0x18, 0xCE, 0x12, 0x34}, "LDY       #$1234", 4, 4},
        {{0x18, 0x8C, 0x12, 0x34}, "CPY       #$1234", 5, 4},
        {{0x1A, 0x83, 0x12, 0x34}, "CPD       #$1234", 5, 4},
        {{0x1A, 0xEE, 0x05}, "LDY       $05,X", 6, 3},
        {{0x1A, 0xAC, 0x05}, "CPY       $05,X", 7, 3},
        {{0xCD, 0xA3, 0x05}, "CPD       $05,Y", 7, 3},
        {{0xCD, 0xEF, 0x05}, "STX       $05,Y", 6, 3},
    };
    // The rows run on one machine without a reset, so registers and memory carry over: after LDX
    // #$1234 the indexed rows address from $1234, not from the fixture's $0200. Inserting or
    // moving a row can therefore change what later ones read.
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.text);
        run(c.bytes);
        EXPECT_EQ(m.string(), c.text);
        EXPECT_EQ(took(), c.cycles);
        // Counted from $4000, the default address of run(). The BRCLR row with the empty mask ends
        // at $4004 and its offset $FC is -4, so it lands on $4000 again and its length is 0.
        EXPECT_EQ(m.pc, 0x4000 + c.length);
    }
}

// Bit 7 of cc selects the text: set, STOP is reported as disabled; clear, as executed. Even then
// the machine does not halt, but goes on to $4001 after 2 cycles.
TEST_F(Cpu, StopIsANoOperationEitherWay) {
    m.cc = 0x80;
    run({0xCF});
    EXPECT_EQ(m.string(), "STOP disabled -> NOP");
    m.cc = 0x00;
    run({0xCF});
    EXPECT_EQ(m.string(), "Processor <STOP>");
    EXPECT_EQ(m.pc, 0x4001);
    EXPECT_EQ(took(), 2);
}

TEST_F(Cpu, UnknownSecondByteOfThe1AAndCDPagesRunsOnItsOwn) {
    run({0x01});  // NOP: the text that stays
    run({0x1A, 0x00});
    // Just the prefix byte is consumed, at no cost in cycles and without a new text, so pc now
    // points at the second byte.
    EXPECT_EQ(m.pc, 0x4001);
    EXPECT_EQ(took(), 0);
    EXPECT_EQ(m.string(), "NOP");
    // Calls step() directly, since run() would put pc back to $4000.
    m.step();  // the $00 now runs as TEST
    EXPECT_EQ(m.string(), "Error: not TEST mode");
    EXPECT_EQ(m.pc, 0x4002);
}

// The target is the address after the two-byte branch plus the signed offset: $4002 - $80 = $3F82
// and $4002 + $7F = $4081. The code is -1 for a target before that address and +1 for one after
// it. In the last row $7FF0 is 32752 and $8010 is -32752 as signed numbers, so a forward branch
// counts as backward.
TEST_F(Cpu, BranchTargetsAndDirection) {
    struct Case { uint16_t at; uint8_t offset; uint16_t target; int code; };
    const Case cases[] = {
        {0x4000, 0xFE, 0x4000, -1},  // to itself
        {0x4000, 0x80, 0x3F82, -1},  // 128 before the next instruction
        {0x4000, 0x7F, 0x4081, +1},  // 127 after it
        {0x7FEE, 0x20, 0x8010, -1},  // $7FF0 to $8010 compares as signed numbers
    };
    for (const Case& c : cases) {
        run({0x20, c.offset}, c.at);
        EXPECT_EQ(m.pc, c.target);
        EXPECT_EQ(m.branch_code, c.code);
    }
    m.cc = 0;
    // The code is +1 although the branch is not taken: it tells the direction of the target, not
    // whether the jump happened. BRN below gives 0.
    run({0x27, 0x10});  // BEQ not taken
    EXPECT_EQ(m.pc, 0x4002);
    EXPECT_EQ(m.branch_code, +1);
    run({0x21, 0x10});  // BRN
    EXPECT_EQ(m.branch_code, 0);
}

// The direction mark of the code window is measured from the branch's offset byte (BSR's from
// its opcode): each case sits on the boundary where the mark turns. Stepped (decoding, then
// from the cache) and run, which works the mark out only when it stops.
TEST_F(Cpu, BranchDirectionIsMeasuredFromTheOffsetByte) {
    struct Case { std::vector<uint8_t> bytes; uint16_t old_pc; int code; };
    const Case cases[] = {
        {{0x20, 0xFF}, 0x4001, -1},                    // BRA to its own offset byte
        {{0x20, 0x00}, 0x4001, +1},
        {{0x8D, 0xFF}, 0x4000, +1},                    // BSR to its offset byte: past its opcode
        {{0x8D, 0xFE}, 0x4000, -1},                    // BSR to itself
        {{0x12, 0x20, 0x00, 0xFF}, 0x4003, -1},        // BRSET $20 #0 to its offset byte
        {{0x1E, 0x05, 0x00, 0x00}, 0x4003, +1},        // BRSET $05,X
        {{0x18, 0x1E, 0x05, 0x00, 0xFF}, 0x4004, -1},  // BRSET $05,Y to its offset byte
        {{0x18, 0x1E, 0x05, 0x00, 0x00}, 0x4004, +1},
    };
    for (const Case& c : cases) {
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE(testing::Message() << "case " << &c - cases << " pass " << pass);
            m.sp = 0x01FF;
            m.old_pc = 0;
            m.branch_code = 7;
            if (pass < 2) {
                run(c.bytes);
            } else {
                m.pc = 0x4000;
                m.run(1, [](uint16_t) { return false; });
            }
            EXPECT_EQ(m.old_pc, c.old_pc);
            EXPECT_EQ(m.branch_code, c.code);
        }
    }
}

// The fields a to mem are the state before the instruction, those starting with want_ the state
// after it.
struct FlagCase {
    const char* name;
    std::vector<uint8_t> bytes;
    uint8_t a, b, cc;
    uint16_t x;
    uint8_t mem;  // at $0020 (and $05,X = $0205)
    uint8_t want_a, want_b, want_cc;
    uint16_t want_x;
    int want_mem;  // -1: not checked
};

TEST_F(Cpu, FlagRules) {
    // From bit 7 down, cc holds S, X, H, I, N, Z, V and C. ADCA turns $7F into $80 with a half
    // carry ($20), N ($08) and V ($02), together $2A. ROL of $80 leaves zero with Z, V and C, so
    // $07. MUL gives 12 * 20 = 240 = $00F0 and copies bit 7 of the low byte to C. FDIV computes
    // $4000 * 65536 / $8000 = $8000 with no remainder; when X is not above D it sets V and returns
    // $FFFF.
    const FlagCase cases[] = {
        {"ADDB with A = 0 clears Z", {0xCB, 0x01}, 0x00, 0x00, 0x04, 0x0200, 0, 0x00, 0x01, 0x00, 0x0200, -1},
        {"INC of $FF sets Z and keeps C", {0x7C, 0x00, 0x20}, 0, 0, 0x01, 0x0200, 0xFF, 0, 0, 0x05, 0x0200, 0x00},
        {"NEG of $00 sets Z, clears C", {0x70, 0x00, 0x20}, 0, 0, 0x01, 0x0200, 0x00, 0, 0, 0x04, 0x0200, 0x00},
        {"ROL of $80 with C clear", {0x79, 0x00, 0x20}, 0, 0, 0x00, 0x0200, 0x80, 0, 0, 0x07, 0x0200, 0x00},
        {"LSR of $FF sets C and V", {0x74, 0x00, 0x20}, 0, 0, 0x00, 0x0200, 0xFF, 0, 0, 0x03, 0x0200, 0x7F},
        {"LSRA of $20", {0x44}, 0x20, 0, 0x04, 0x0200, 0, 0x10, 0, 0x00, 0x0200, -1},
        {"LSRD of $8001", {0x04}, 0x80, 0x01, 0x08, 0x0200, 0, 0x40, 0x00, 0x03, 0x0200, -1},
        {"ADCA #$01 with A = $7F", {0x89, 0x01}, 0x7F, 0, 0x00, 0x0200, 0, 0x80, 0, 0x2A, 0x0200, -1},
        {"MUL $0C x $14", {0x3D}, 0x0C, 0x14, 0x00, 0x0200, 0, 0x00, 0xF0, 0x01, 0x0200, -1},
        {"DAA after $15 + $27", {0x19}, 0x3C, 0, 0x00, 0x0200, 0, 0x42, 0, 0x00, 0x0200, -1},
        {"CPX with X greater", {0x8C, 0x00, 0x03}, 0, 0, 0x0F, 0x0005, 0, 0, 0, 0x00, 0x0005, -1},
        {"CPX with X equal", {0x8C, 0x00, 0x05}, 0, 0, 0x00, 0x0005, 0, 0, 0, 0x04, 0x0005, -1},
        {"IDIV by zero", {0x02}, 0x12, 0x34, 0x00, 0x0000, 0, 0x12, 0x34, 0x01, 0xFFFF, -1},
        {"FDIV $4000 / $8000", {0x03}, 0x40, 0x00, 0x00, 0x8000, 0, 0x00, 0x00, 0x00, 0x8000, -1},
        {"FDIV with X <= D", {0x03}, 0x40, 0x00, 0x00, 0x4000, 0, 0x00, 0x00, 0x02, 0xFFFF, -1},
        {"TAP sets all bits while X is set", {0x06}, 0xFF, 0, 0x50, 0x0200, 0, 0xFF, 0, 0xFF, 0x0200, -1},
        {"TAP cannot set a clear X", {0x06}, 0xFF, 0, 0x10, 0x0200, 0, 0xFF, 0, 0xBF, 0x0200, -1},
        {"TST clears V and C", {0x4D}, 0x80, 0, 0x03, 0x0200, 0, 0x80, 0, 0x08, 0x0200, -1},
    };
    for (const FlagCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Loads the inputs anew for each row, so results of the row before cannot leak into the
        // registers checked below.
        m.a = c.a, m.b = c.b, m.cc = c.cc, m.x = c.x;
        m.poke(0x0020, c.mem);
        run(c.bytes);
        EXPECT_EQ(m.a, c.want_a);
        EXPECT_EQ(m.b, c.want_b);
        EXPECT_EQ(m.cc, c.want_cc);
        EXPECT_EQ(m.x, c.want_x);
        if (c.want_mem >= 0) {
            EXPECT_EQ(m.peek(0x0020), c.want_mem);
        }
    }
}

TEST_F(Cpu, AddressesWrapAroundTheSpace) {
    // $FFF0 + $20 is $10010, and the 16-bit address keeps $0010.
    m.x = 0xFFF0;
    m.poke(0x0010, 0x5A);
    run({0xA6, 0x20});  // LDAA $20,X reaches $0010
    EXPECT_EQ(m.a, 0x5A);

    // A push stores at SP first and decrements afterwards, so the byte goes to $0000 and SP wraps
    // to $FFFF.
    m.sp = 0x0000, m.a = 0x77;
    run({0x36});  // PSHA at $0000
    EXPECT_EQ(m.peek(0x0000), 0x77);
    EXPECT_EQ(m.sp, 0xFFFF);
}

TEST_F(Cpu, CallsPushTheNextInstruction) {
    m.x = 0x2000, m.sp = 0x01FF;
    run({0xAD, 0x10});  // JSR $10,X
    EXPECT_EQ(m.pc, 0x2010);
    EXPECT_EQ(m.sp, 0x01FD);
    // The high byte lies at the lower address, so the two bytes read upwards form the return
    // address: $4000 plus the two bytes of the instruction.
    EXPECT_EQ(m.peek(0x01FE) << 8 | m.peek(0x01FF), 0x4002);

    // SP is set back so that the return address lands at $01FE again. The $18 prefix makes this
    // call three bytes long, hence $4003.
    m.y = 0x2000, m.sp = 0x01FF;
    run({0x18, 0xAD, 0x10});  // JSR $10,Y
    EXPECT_EQ(m.pc, 0x2010);
    EXPECT_EQ(m.peek(0x01FE) << 8 | m.peek(0x01FF), 0x4003);

    m.sp = 0x01FF;
    run({0x8D, 0x10});  // BSR
    EXPECT_EQ(m.pc, 0x4012);
    EXPECT_EQ(m.peek(0x01FE) << 8 | m.peek(0x01FF), 0x4002);
    EXPECT_EQ(took(), 6);
}

TEST_F(Cpu, SwiStacksTheFrameAndRtiRestoresIt) {
    m.a = 0x11, m.b = 0x22, m.x = 0x3344, m.y = 0x5566, m.cc = 0xC0, m.sp = 0x00FF;
    run({0x3F});
    EXPECT_EQ(m.sp, 0x00F6);
    // From the lowest address up: cc, B, A, X, Y and the return address, with high bytes first.
    // Nine bytes take SP from $00FF to $00F6. The stacked cc is $C0, the value from before SWI
    // sets I.
    const uint8_t frame[9] = {0xC0, 0x22, 0x11, 0x33, 0x44, 0x55, 0x66, 0x40, 0x01};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.peek(uint16_t(0x00F7 + i)), frame[i]) << i;
    EXPECT_EQ(host.count(RecordingHost::Call::do_int), 1u);  // the simulated interrupt prompt
    EXPECT_EQ(m.cc & ccr::I, ccr::I);
    EXPECT_EQ(m.pc, 0x4001);  // SWI does not fetch its vector
    EXPECT_EQ(took(), 14);

    // The registers are wiped so that the values checked below can come from the frame alone. SP
    // is left at $00F6, where RTI expects the frame.
    m.a = m.b = 0, m.x = m.y = 0, m.cc = 0x10;  // X clear now: RTI cannot set it again
    run({0x3B}, 0x5000);
    EXPECT_EQ(m.sp, 0x00FF);
    EXPECT_EQ(m.a, 0x11);
    EXPECT_EQ(m.b, 0x22);
    EXPECT_EQ(m.x, 0x3344);
    EXPECT_EQ(m.y, 0x5566);
    EXPECT_EQ(m.pc, 0x4001);
    // The frame holds $C0, but its X bit ($40) is dropped because X is clear in the current cc,
    // which leaves $80.
    EXPECT_EQ(m.cc, 0x80);
    EXPECT_EQ(took(), 12);
}

TEST_F(Cpu, WaiEndsInThePromptWithoutStacking) {
    m.sp = 0x00FF, m.cc = 0x00;
    run({0x3E});
    EXPECT_EQ(m.sp, 0x00FF);
    EXPECT_EQ(m.pc, 0x4001);
    EXPECT_EQ(m.cc, ccr::I);
    EXPECT_EQ(host.count(RecordingHost::Call::do_int), 1u);
    EXPECT_FALSE(m.INT);
}

}  // namespace
}  // namespace korvu

namespace korvu {
namespace {

TEST(PulseAccumulatorKeys, CountAndRaiseTheInterruptsOnAWrapInEventCounting) {
    test::RecordingHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    m.pwr_reset();
    m.poke(0x1027, 0x00);
    // Counting down from $00 wraps to $FF, which is also the start value that makes the next count
    // up wrap.
    m.pacnt_down();
    EXPECT_EQ(m.peek(0x1027), 0xFF);

    m.poke(0x1026, 0x40);  // PAEN, event counting
    m.poke(0x1024, 0x30);  // PAOVI, PAII
    m.pacnt_up();
    EXPECT_EQ(m.peek(0x1027), 0x00);
    // One wrap raises both requests, queued in this order, and sets the two flags in $1025 at the
    // same bit positions as their enables in $1024.
    EXPECT_EQ(m.interrupt_queue[0], 0xFFDC);
    EXPECT_EQ(m.interrupt_queue[1], 0xFFDA);
    EXPECT_EQ(m.peek(0x1025), 0x30);

    // No step runs here to take the requests, so the queue is emptied by hand before checking that
    // nothing new arrives.
    m.interrupt_queue.fill(0);
    m.pacnt_up();  // no wrap: nothing requested
    EXPECT_EQ(m.interrupt_queue[0], 0);
}

}  // namespace
}  // namespace korvu

namespace korvu {
namespace {

// TFLG2 clears the flags written as 1, like TFLG1: the chip's way of acknowledging TOF and RTIF.
TEST(TimerFlags, WritingOneClearsATflg2Flag) {
    test::RecordingHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    m.pwr_reset();
    m.poke(0x1025, 0xC0);   // TOF and RTIF set
    // This write goes through mm, where a 1 clears its flag: $C0 without $40 leaves $80. The poke
    // above stores the byte as given, which is how both flags get set.
    m.mm(0x1025, 0x40, 1);  // the program acknowledges RTIF
    EXPECT_EQ(m.peek(0x1025), 0x80);
    m.mm(0x1025, 0x00, 1);  // writing 0 changes nothing
    EXPECT_EQ(m.peek(0x1025), 0x80);
}

}  // namespace
}  // namespace korvu
