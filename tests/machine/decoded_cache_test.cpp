// Code that changes under the running program: an instruction decoded once and run again must
// run as memory holds it now, whichever path wrote the bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "loader/srecord.h"
#include "tests/machine_fixture.h"

namespace korvu {
namespace {

struct CodeChange : test::MachineFixture {
    CodeChange() {
        m.set_cycles(100);  // past the first 64 cycles
        m.sp = 0x01FF;
    }
    void put(uint16_t at, std::vector<uint8_t> bytes) {
        for (uint8_t b : bytes) m.poke(at++, b);
    }
    std::string line() const {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04X %02X %02X %04X %04X %04X %02X", m.pc, m.a, m.b, m.x, m.y,
                      m.sp, m.cc);
        return buf;
    }
    // Steps from `from` until pc reaches `until`, recording pc and the text of every step.
    std::vector<std::string> trace(uint16_t from, uint16_t until, int limit = 200) {
        std::vector<std::string> steps;
        m.pc = from;
        for (int i = 0; i < limit && m.pc != until; ++i) {
            char at[8];
            std::snprintf(at, sizeof at, "%04X ", m.pc);
            m.step();
            steps.push_back(at + m.string());
        }
        return steps;
    }
};

// A loop whose store rewrites the operand of the instruction it runs next, every pass.
TEST_F(CodeChange, AStoreOverTheNextInstructionsOperandRunsTheNewValue) {
    put(0x0100, {0x4F,              // 0100 CLRA
                 0xC6, 0x03,        // 0101 LDAB #3
                 0xF7, 0x01, 0x07,  // 0103 STAB $0107   the operand of the ADDA below
                 0x8B, 0x00,        // 0106 ADDA #$00
                 0x5A,              // 0108 DECB
                 0x26, 0xF8,        // 0109 BNE  $0103
                 0x01});            // 010B NOP
    const std::vector<std::string> expected = {
        "0100 CLRA",           "0101 LDAB      #$03", "0103 STAB      $0107", "0106 ADDA      #$03",
        "0108 DECB",           "0109 BNE       $F8",  "0103 STAB      $0107", "0106 ADDA      #$02",
        "0108 DECB",           "0109 BNE       $F8",  "0103 STAB      $0107", "0106 ADDA      #$01",
        "0108 DECB",           "0109 BNE       $F8",
    };
    EXPECT_EQ(trace(0x0100, 0x010B), expected);
    EXPECT_EQ(m.a, 3 + 2 + 1);
}

// The opcode itself replaced just before it runs: INCA on the first pass, then DECA.
TEST_F(CodeChange, AStoreOverTheNextOpcodeRunsTheNewInstruction) {
    put(0x0200, {0x4F,              // 0200 CLRA
                 0xC6, 0x4C,        // 0201 LDAB #$4C    INCA
                 0xF7, 0x02, 0x06,  // 0203 STAB $0206
                 0x4C,              // 0206 INCA or DECA
                 0xC6, 0x4A,        // 0207 LDAB #$4A    DECA
                 0x81, 0x01,        // 0209 CMPA #1
                 0x27, 0xF6,        // 020B BEQ  $0203
                 0x01});            // 020D NOP
    std::vector<std::string> steps = trace(0x0200, 0x020D);
    ASSERT_EQ(steps.size(), 12u);
    EXPECT_EQ(steps[3], "0206 INCA");
    EXPECT_EQ(steps[8], "0206 DECA");
    EXPECT_EQ(m.a, 0);
    EXPECT_EQ(line(), "020D 00 4A 0000 0000 01FF 59");
}

// A routine copied into RAM by a loop and called, then a second routine copied over it and
// called: the second call runs the second routine.
TEST_F(CodeChange, CodeCopiedByALoopOverCodeAlreadyRunRunsAsCopied) {
    put(0x8000, {0x3C,              // 8000 PSHX           X: source of the routine
                 0x18, 0xCE, 0x01, 0x80,  // LDY #$0180
                 0xC6, 0x03,        // 8005 LDAB #3        routine length
                 0xA6, 0x00,        // 8007 LDAA 0,X
                 0x18, 0xA7, 0x00,  // 8009 STAA 0,Y
                 0x08,              // 800C INX
                 0x18, 0x08,        // 800D INY
                 0x5A,              // 800F DECB
                 0x26, 0xF5,        // 8010 BNE  $8007
                 0x38,              // 8012 PULX
                 0xBD, 0x01, 0x80,  // 8013 JSR  $0180
                 0x39});            // 8016 RTS
    put(0x8100, {0x86, 0x11, 0x39});  // LDAA #$11; RTS
    put(0x8110, {0xC6, 0x22, 0x39});  // LDAB #$22; RTS
    put(0x9000, {0xCE, 0x81, 0x00,   // 9000 LDX #$8100
                 0xBD, 0x80, 0x00,   // 9003 JSR $8000
                 0xCE, 0x81, 0x10,   // 9006 LDX #$8110
                 0xBD, 0x80, 0x00,   // 9009 JSR $8000
                 0x01});             // 900C NOP
    m.a = m.b = 0;
    std::vector<std::string> steps = trace(0x9000, 0x900C, 500);
    std::vector<std::string> routine;
    for (const std::string& s : steps)
        if (s.rfind("0180 ", 0) == 0) routine.push_back(s);
    EXPECT_EQ(routine, (std::vector<std::string>{"0180 LDAA      #$11", "0180 LDAB      #$22"}));
    EXPECT_EQ(m.a, 0x39);  // the last byte the second copy loaded
    EXPECT_EQ(m.b, 0x22);
}

// Every way into memory from outside the program: the dialogs' pokes, the memory manager's
// write, the loader, and moving the register block over the code.
TEST_F(CodeChange, EveryWritePathReachesCodeAlreadyRun) {
    struct Case {
        const char* path;
        std::function<void(Machine&)> write;  // puts LDAA #$77 at $3000
    };
    const std::vector<Case> cases = {
        {"poke", [](Machine& mm) { mm.poke(0x3001, 0x77); }},
        {"mm write", [](Machine& mm) { mm.mm(0x3001, 0x77, 1); }},
        {"loader", [](Machine& mm) { load_srecord_text(mm, "S10430017753\n", true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        put(0x3000, {0x86, 0x55, 0x01});  // LDAA #$55; NOP
        trace(0x3000, 0x3002);
        trace(0x3000, 0x3002);  // run from the cache
        ASSERT_EQ(m.a, 0x55);
        c.write(m);
        EXPECT_EQ(trace(0x3000, 0x3002), std::vector<std::string>{"3000 LDAA      #$77"});
        EXPECT_EQ(m.a, 0x77);
    }
}

// Code run from plain memory, then the register block moved over it: the opcode at TMSK2 now
// reads through the register's mask ($86 as $82).
TEST_F(CodeChange, TheRegisterBlockMovedOverCodeAlreadyRunIsReadAsRegisters) {
    put(0x2024, {0x86, 0x55, 0x01});  // LDAA #$55; NOP
    trace(0x2024, 0x2026);
    trace(0x2024, 0x2026);
    m.set_bases(0x2000, 0x0000);  // as a restored session places it
    EXPECT_EQ(trace(0x2024, 0x2026), std::vector<std::string>{"2024 SBCA      #$50"});
}

// A run of n steps leaves what n single steps leave: registers, cycles, the address and text of
// the last instruction, whether it ran from the cache or not (STOP, an unknown $1A second byte
// that keeps the text before it, code in the register block).
TEST(RunLoop, EndsAsTheSameStepsOneByOne) {
    auto restart = [](Machine& m) {
        m.pwr_reset();
        m.set_cycles(100);
        const std::vector<uint8_t> bytes = {
            0x4F,              // 0100 CLRA
            0xC6, 0x03,        // 0101 LDAB #3
            0xF7, 0x01, 0x07,  // 0103 STAB $0107
            0x8B, 0x00,        // 0106 ADDA #$00
            0xCF,              // 0108 STOP
            0x1A, 0x4C,        // 0109 an unknown $1A second byte: INCA runs on its own
            0x5A,              // 010B DECB
            0x26, 0xF5,        // 010C BNE  $0103
            0x7E, 0x10, 0x30,  // 010E JMP  $1030 (the register block)
        };
        for (size_t i = 0; i < bytes.size(); ++i) m.poke(uint16_t(0x0100 + i), bytes[i]);
        m.poke(0x1030, 0x01);  // NOP in ADCTL
        m.pc = 0x0100;
        m.sp = 0x01FF;
    };
    auto program = [&restart](Machine& m) {
        m.mm(0, 0, 2);
        restart(m);
    };
    auto state = [](const Machine& m) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%04X %02X %02X %04X %04X %02X %lld qq %04X br %d ", m.pc, m.a, m.b, m.x,
                      m.sp, m.cc, static_cast<long long>(m.cycles), m.qq, m.branch_code);
        return buf + m.string();
    };
    for (uint64_t n = 1; n <= 24; ++n) {
        SCOPED_TRACE(n);
        test::RecordingHost host_a, host_b;
        Machine stepped(host_a), run(host_b);
        program(stepped);
        program(run);
        for (uint64_t i = 0; i < n; ++i) stepped.step();
        for (int pass = 0; pass < 2; ++pass) {  // decoding, then from the cache
            restart(run);
            EXPECT_EQ(run.run(n, [](uint16_t) { return false; }), n);
            EXPECT_EQ(state(run), state(stepped));
        }
    }
}

// Random programs, run and stepped side by side: a run executes the common instructions with
// copies of their handlers inlined in its loop, so every one of them, and every way out of the
// cache (the register block, the EEPROM, the vectors, a store over code), must leave exactly
// the state that stepping leaves. Each program runs twice from the same registers, the second
// time mostly from the cache; the bytes are drawn from the inlined opcodes and from every
// opcode, with short branches so that loops form.
TEST(RunLoop, RandomProgramsRunAsTheyStep) {
    struct Case {
        ExecMode mode;
        bool common_only;  // only opcodes a run inlines, and their operands
        uint32_t seed;
    };
    // Opcodes the run loop inlines (with the register block, EEPROM and vector addresses that
    // their random operands reach now and then).
    static constexpr uint8_t common[] = {
        0x20, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x2F, 0x08, 0x09, 0x4C,
        0x4A, 0x5C, 0x5A, 0x4F, 0x5F, 0x4D, 0x5D, 0x86, 0x96, 0xA6, 0xB6, 0xC6, 0xD6, 0xE6, 0xF6, 0x97,
        0xA7, 0xB7, 0xD7, 0xE7, 0xF7, 0xCC, 0xDC, 0xFC, 0xCE, 0xDE, 0xFE, 0xDD, 0xFD, 0x81, 0xC1, 0x8B,
        0xCB, 0x80, 0x84, 0x8C, 0xC3, 0x12, 0x13, 0x14, 0x15, 0x7E, 0xBD, 0x8D, 0x39, 0x01};
    const Case cases[] = {
        {ExecMode::classic, true, 1},  {ExecMode::classic, true, 2},   {ExecMode::classic, true, 3},
        {ExecMode::classic, false, 4}, {ExecMode::classic, false, 5},  {ExecMode::exact, true, 6},
        {ExecMode::exact, false, 7},   {ExecMode::exact, false, 8},
    };
    constexpr uint64_t kSteps = 3000;
    auto state = [](const Machine& m) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "pc %04X a %02X b %02X x %04X y %04X sp %04X cc %02X cycles %lld qq %04X br %d",
                      m.pc, m.a, m.b, m.x, m.y, m.sp, m.cc, static_cast<long long>(m.cycles), m.qq, m.branch_code);
        return std::string(buf);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed << (c.mode == ExecMode::exact ? " exact" : " classic"));
        uint32_t rng = c.seed * 2654435761u;
        auto next = [&rng] {
            rng = rng * 1664525u + 1013904223u;
            return uint8_t(rng >> 24);
        };
        std::vector<uint8_t> image(0x10000);
        for (uint32_t at = 0; at < 0x10000;) {
            if (!c.common_only) {
                image[at++] = next();
                continue;
            }
            image[at++] = common[next() % std::size(common)];
            // Operands small enough that direct and extended ones stay near the code now and
            // then, and branches short enough to loop.
            for (int k = 0; k < 3 && at < 0x10000; ++k) image[at++] = uint8_t(next() & (k == 0 ? 0xFF : 0x0F));
        }
        test::RecordingHost host_a, host_b;
        Machine stepped(host_a), run(host_b);
        for (Machine* m : {&stepped, &run}) {
            m->set_mode(c.mode);
            m->mm(0, 0, 2);
            m->pwr_reset();
            for (uint32_t at = 0; at < 0x10000; ++at)
                if (!m->in_regs(uint16_t(at))) m->poke(uint16_t(at), image[at]);
            m->set_cycles(100);
        }
        const uint16_t start = uint16_t(0x0100 + next());
        const uint8_t a = next(), b = next(), cc = uint8_t((next() & 0xC0) | 0x10);  // I set
        const uint16_t x = uint16_t(next() << 8 | next()), y = uint16_t(next() << 8 | next());
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass);
            for (Machine* m : {&stepped, &run}) {
                m->pc = start, m->a = a, m->b = b, m->x = x, m->y = y, m->sp = 0x01FF, m->cc = cc;
            }
            for (uint64_t i = 0; i < kSteps; ++i) stepped.step();
            EXPECT_EQ(run.run(kSteps, [](uint16_t) { return false; }), kSteps);
            EXPECT_EQ(state(run), state(stepped));
            EXPECT_EQ(run.string(), stepped.string());
            EXPECT_EQ(host_b.events, host_a.events);
            run.sync_timer();
            stepped.sync_timer();
            int differing = 0;
            for (uint32_t at = 0; at < 0x10000; ++at) differing += run.peek(uint16_t(at)) != stepped.peek(uint16_t(at));
            EXPECT_EQ(differing, 0) << "bytes of memory differ";
        }
    }
}

}  // namespace
}  // namespace korvu
