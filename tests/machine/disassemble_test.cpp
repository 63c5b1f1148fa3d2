// The machine's disassembly: the texts and lengths the code window would show, read without any
// side effect on the register block.
#include <vector>

#include "tests/machine_fixture.h"

namespace korvu::test {
namespace {

struct Disassemble : MachineFixture {};

TEST_F(Disassemble, EachFormHasItsTextAndLength) {
    struct Case {
        std::vector<uint8_t> bytes;
        const char* text;
        unsigned length;
    } cases[] = {
        {{0x4C}, "INCA", 1},
        {{0x86, 0x41}, "LDAA      #$41", 2},
        {{0xBD, 0xE0, 0x14}, "JSR       $E014", 3},
        {{0x18, 0xCE, 0x12, 0x34}, "LDY       #$1234", 4},
        {{0x1E, 0x10, 0x80, 0xFC}, "BRSET     $10,X $80 $FC", 4},
        {{0xCD, 0xEE, 0x05}, "LDX       $05,Y", 3},
        {{0x1A, 0x01}, "ERROR: Bad Y operator", 2},  // no row of the $1A page
        {{0x41}, "ERROR: Unknown instruction $41", 1},
        {{0x18, 0x01}, "ERROR: Bad Y operator", 2},
    };
    for (const Case& c : cases) {
        for (std::size_t i = 0; i < c.bytes.size(); ++i) m.poke(uint16_t(0xC000 + i), c.bytes[i]);
        uint16_t next = 0;
        EXPECT_EQ(insn_string(m.disassemble(0xC000, next)), c.text);
        EXPECT_EQ(next, 0xC000 + c.length) << c.text;
    }
}

TEST_F(Disassemble, ReadingTheSerialStatusAndDataRegistersChangesNothing) {
    const uint16_t scsr = r(reg::SCSR);
    m.poke(scsr, 0xC0);
    uint16_t next = 0;
    m.disassemble(scsr, next);
    m.disassemble(r(reg::SCDR), next);
    EXPECT_EQ(m.peek(scsr), 0xC0);
    EXPECT_TRUE(host.events.empty());
}

}  // namespace
}  // namespace korvu::test
