// A chip after reset with its program at $E000 and a wiring for the devices a test attaches by
// their NAME@WHERE form.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>

#include "cpu/machine.h"
#include "devices/device_option.h"
#include "memory/wiring.h"
#include "tests/recording_host.h"

namespace korvu::devices {

struct DeviceBench {
    explicit DeviceBench(ExecMode mode = ExecMode::exact) {
        m.mm(0, 0, 2);
        m.place_eeprom(0x0F);
        m.set_mode(mode);
        m.pwr_reset();
        m.pc = 0xE000;
    }
    void code(uint16_t at, std::initializer_list<uint8_t> bytes) {
        for (uint8_t b : bytes) m.poke(at++, b);
    }
    // The part the form made (a test failure and nullptr when it could not be attached).
    Part* attach(const std::string& text) {
        DeviceOption o;
        std::string error;
        EXPECT_TRUE(parse_device_option(text, o, error)) << error;
        if (!attach_device(o, wiring, error)) {
            ADD_FAILURE() << text << ": " << error;
            return nullptr;
        }
        return wiring.parts().back();
    }
    // Why the form's device cannot be attached; empty when it was.
    std::string refusal(const std::string& text) {
        DeviceOption o;
        std::string error;
        EXPECT_TRUE(parse_device_option(text, o, error)) << text;
        return attach_device(o, wiring, error) ? std::string() : error;
    }
    void run_to(uint16_t end) {
        m.run(2'000'000, [end](uint16_t pc) { return pc == end; });
        ASSERT_EQ(m.pc, end);
    }
    test::RecordingHost host;
    Machine m{host};
    Wiring wiring{m};
};

}  // namespace korvu::devices
