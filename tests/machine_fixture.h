// A machine at power-on with CONFIG $0F (EEPROM at $B600-$B7FF), its memory allocated and the
// cycle count at 0, reporting to a recorder that starts empty.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>

#include "cpu/machine.h"
#include "tests/recording_host.h"

namespace korvu::test {

class MachineFixture : public ::testing::Test {
protected:
    MachineFixture() {
        m.mm(0, 0, 2);
        m.place_eeprom(0x0F);
        m.pwr_reset();
        m.cycles = 0;
        host.clear();
    }
    // The address of an on-chip register.
    uint16_t r(uint16_t offset) const { return uint16_t(m.reg_base + offset); }
    void poke16(uint16_t loc, uint16_t v) {
        m.poke(loc, uint8_t(v >> 8));
        m.poke(uint16_t(loc + 1), uint8_t(v));
    }
    // The word on the stack at `loc` (a stacked return address).
    uint16_t peek16(uint16_t loc) { return uint16_t(m.peek(loc) << 8 | m.peek(uint16_t(loc + 1))); }
    void code(uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) m.poke(at++, b);
    }
    // A program's store and load (LDAA #v, STAA loc; LDAA loc), run from $0100 with the
    // register rules; pc is left after it.
    void program_store(uint16_t loc, uint8_t v) {
        code(0x0100, {0x86, v, 0xB7, uint8_t(loc >> 8), uint8_t(loc)});
        m.pc = 0x0100;
        m.step();
        m.step();
    }
    uint8_t program_load(uint16_t loc) {
        code(0x0100, {0xB6, uint8_t(loc >> 8), uint8_t(loc)});
        m.pc = 0x0100;
        m.step();
        return m.a;
    }

    RecordingHost host;
    Machine m{host};
};

}  // namespace korvu::test
