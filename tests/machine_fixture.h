// A machine at power-on with CONFIG $0F (EEPROM at $B600-$B7FF), its memory allocated and the
// cycle count at 0, reporting to a recorder that starts empty.
#pragma once

#include <gtest/gtest.h>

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

    RecordingHost host;
    Machine m{host};
};

}  // namespace korvu::test
