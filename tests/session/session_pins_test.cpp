// The pins' section of the session file: written only when something was given, read back the
// same, older files without it read as before, a damaged one refused.
#include <gtest/gtest.h>

#include "cpu/machine.h"
#include "session/session_file.h"
#include "session/session_pins.h"
#include "tests/recording_host.h"

namespace korvu {
namespace {

// The least that makes a complete file: three images of the right size and no pins given.
SessionState a_state() {
    SessionState st;
    st.base_name = "analog";
    st.ram.assign(session_ram_bytes, 0x11);
    st.registers.assign(session_register_bytes, 0x22);
    st.eeprom.assign(session_eeprom_bytes, 0xFF);
    return st;
}

TEST(SessionPinsFile, WrittenOnlyWhenGivenAndReadBackTheSame) {
    test::RecordingHost host;
    SessionState st = a_state();
    // With nothing given, not even the heading is written.
    EXPECT_EQ(format_session(st).find("Pins"), std::string::npos);
    st.pins.level = {0x87, 0, 0x3C, 0x01, 0x4C};
    st.pins.driven = {0x87, 0, 0xFF, 0x3F, 0xFF};
    // These voltages are exact both in binary and in three decimals, so they read back equal.
    st.pins.volts = {2.5f, 1.25f, 0, 0, 5.0f, 0, 0, 0.125f};
    st.pins.vrh = 4.5f;
    st.pins.stimulus = "examples/analog.stim";
    st.pins.played = 12;
    const std::string text = format_session(st);
    EXPECT_NE(text.find("\nPins\nLevels= 87 00 3C 01 4C\nDriven= 87 00 FF 3F FF\n"), std::string::npos) << text;
    SessionRead r = parse_session(text, {}, host);
    ASSERT_EQ(r.status, SessionRead::ok) << r.message;
    EXPECT_EQ(r.state, st);

    // A file of before: no section, nothing driven.
    const std::string old = format_session(a_state());
    r = parse_session(old, {}, host);
    ASSERT_EQ(r.status, SessionRead::ok) << r.message;
    EXPECT_FALSE(r.state.pins.given());
    // Both reads share this host, so neither gave a warning.
    EXPECT_TRUE(host.messages().empty());
}

TEST(SessionPinsFile, ADamagedSectionIsRefused) {
    test::RecordingHost host;
    SessionState st = a_state();
    // One voltage is enough to bring the section into the file; the rest keeps the defaults that
    // the edits below look for.
    st.pins.volts[0] = 1.0f;
    const std::string good = format_session(st);
    // The 7.000 is a well-formed number, yet it refuses the file, where an odd header value would
    // just take its default.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"Volts= 1.000", "Volts= 7.000"}, {"Levels= 00", "Levels= 100"}, {"VRH=5.000", "VRH=x"},
             {"Played=0", "Played=-1"}, {"Driven=", "Driven"}}) {
        std::string text = good;
        // If the expected text is not found, replace throws and the test fails.
        text.replace(text.find(from), from.size(), to);
        SessionRead r = parse_session(text, {}, host);
        EXPECT_EQ(r.status, SessionRead::bad_file) << to;
        EXPECT_EQ(r.message, "Session file read error at 'Pins'") << to;
    }
    // Ends the file inside the section, before the VRL line: once begun, it must be complete.
    std::string cut = good.substr(0, good.find("VRL="));
    EXPECT_EQ(parse_session(cut, {}, host).status, SessionRead::bad_file);
}

// A stimulus name with a NUL in it is written whole and read back the same, and refused when it
// is set: the system would open the name only up to the NUL.
TEST(SessionPinsFile, ANameWithANulIsKeptWholeAndRefusedWhenSet) {
    test::RecordingHost host;
    SessionState st = a_state();
    st.pins.stimulus = std::string("a\0b.stim", 8);
    SessionRead r = parse_session(format_session(st), {}, host);
    ASSERT_EQ(r.status, SessionRead::ok) << r.message;
    EXPECT_EQ(r.state.pins.stimulus, st.pins.stimulus);

    Machine m(host);
    m.mm(0, 0, 2);
    m.pwr_reset();
    EXPECT_EQ(load_stimulus_file(m, st.pins.stimulus), "The stimulus file name \"a\\x00b.stim\" holds a NUL byte");
    EXPECT_EQ(m.stimulus.name, "");
    restore_pins(m, r.state.pins, host);
    EXPECT_EQ(m.stimulus.name, "");
    ASSERT_FALSE(host.messages().empty());
    EXPECT_NE(host.messages().back().find("holds a NUL byte"), std::string::npos);
}

}  // namespace
}  // namespace korvu
