/*
 * Checks the text form of a saved session: format_session turns a SessionState into lines,
 * parse_session turns them back, and the images of RAM, registers and EEPROM are taken from memory
 * and laid over it again. Most tests start from one filled-in state, change a field or a piece of
 * its text, and compare the whole state or the exact message that comes back. A value that cannot
 * be read refuses the file, while one that reads but is out of range warns through the host and
 * takes a default. The tests on real files work in a folder of their own and cover replacing a
 * file and failing to open or write one.
 */
#include "session/session_file.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <unistd.h>

#include "tests/recording_host.h"

namespace korvu {
namespace {

namespace fs = std::filesystem;

// Builds a state whose fields mostly differ from each other and from their defaults, so a field
// lost or swapped on the way shows in a comparison. The clock 1.5 survives the six decimals of the
// file exactly. The images start with bytes the error tests search for: RAM 00, registers C0,
// EEPROM 01. The registers run from C0 to FF without wrapping, since 0xC0 + 63 is 0xFF.
SessionState sample(std::size_t eeprom_bytes) {
    SessionState st;
    st.base_name = "dir.v2/my.prog";
    st.start_text = "e000";
    st.start_add = 0;
    st.clock_freq = 1.5f;
    st.reg_base = 0x2000;
    st.ram_base = 0x3000;
    st.pc = 0xE123, st.sp = 0x00FF, st.a = 0x12, st.b = 0xAB, st.x = 0x1234, st.y = 0xFEDC, st.cc = 0xD5;
    st.cycles = 5'000'000'000LL;  // past 32 bits
    st.prescaler = 16;
    // The loops go by the arrays' own sizes, but LayoutIsLineForLine counts on 11 breakpoints and
    // 26 watches: another size moves each line after them.
    for (std::size_t k = 0; k < st.breakpoints.size(); ++k) st.breakpoints[k] = uint16_t(0xC000 + k);
    for (std::size_t k = 0; k < st.watch.size(); ++k) st.watch[k] = {uint16_t(0x100 + k), int(k % 2)};
    st.printer = 1, st.disk_log = 0, st.cycle_start = 64, st.cycle_end = 5'000'000'100LL;
    st.run_mode = 0, st.show_instructions = 1;
    for (std::size_t k = 0; k < session_ram_bytes; ++k) st.ram.push_back(uint8_t(k * 7));
    for (std::size_t k = 0; k < session_register_bytes; ++k) st.registers.push_back(uint8_t(0xC0 + k));
    for (std::size_t k = 0; k < eeprom_bytes; ++k) st.eeprom.push_back(uint8_t(k * 13 + 1));
    return st;
}

// Splits at line feeds, so element n - 1 is line n of the file. A line feed at the very end adds
// no empty element, while an empty line in the middle is kept, and the layout tests count on both.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The clock limits passed are the highest clock, 4.0, and the default, 2.0. The sample's 1.5 lies
// below the one and differs from the other, so a clock that fell back to the default would fail
// the comparison. The host has to stay silent, as a warning would mean a value had been replaced.
TEST(SessionFile, RoundTripKeepsEverythingIncludingA2KEeprom) {
    for (std::size_t eeprom : {session_eeprom_bytes, session_eeprom_max_bytes}) {
        SCOPED_TRACE(eeprom);
        test::RecordingHost host;
        SessionState st = sample(eeprom);
        SessionRead r = parse_session(format_session(st), {4.0f, 2.0f}, host);
        ASSERT_EQ(r.status, SessionRead::ok) << r.message;
        EXPECT_EQ(r.state, st);
        EXPECT_TRUE(host.messages().empty());
    }
}

// Pins the text itself, which a round trip cannot: a change made alike in writer and reader would
// still read back, but would no longer read files saved before. The 132 lines are 58 of header, a
// blank and a heading, 32 of RAM, a blank and a heading, 4 of registers, a blank and a heading,
// and 32 of EEPROM, at 16 bytes a line.
TEST(SessionFile, LayoutIsLineForLine) {
    SessionState st = sample(session_eeprom_bytes);
    st.base_name = "PROG";
    st.clock_freq = 2.0f;
    // Bytes 0, 1 and 15 of the first RAM line are set to show the two-digit upper-case form. Byte
    // 2 keeps the sample's 2 * 7 = 14, written 0E.
    st.ram[0] = 0x00, st.ram[1] = 0x0A, st.ram[15] = 0xFF;
    std::vector<std::string> l = lines_of(format_session(st));
    ASSERT_EQ(l.size(), 132u);
    const std::pair<std::size_t, std::string> expected[] = {
        {1, "Basename: PROG"}, {2, "Start=e000"}, {3, "SA=0000"}, {4, "Clock=2.000000"},
        {5, "RegBase=2000"}, {6, "RamBase=3000"}, {7, "PC=E123"}, {8, "SP=00FF"}, {9, "A=12"},
        {10, "B=AB"}, {11, "X=1234"}, {12, "Y=FEDC"}, {13, "CC=D5"}, {14, "Cycles=5000000000"},
        {15, "Prescaler=16"}, {16, "Brkpt -> C000"}, {26, "Brkpt -> C00A"}, {27, "Watch -> 0100 0"},
        {28, "Watch -> 0101 1"}, {52, "Watch -> 0119 1"}, {53, "Printer=1"}, {54, "Disk_log=0"},
        {55, "C_start=64"}, {56, "C_end=5000000100"}, {57, "RM=0"}, {58, "SI=1"}, {59, ""},
        {60, "On-chip RAM"}, {93, ""}, {94, "Registers"}, {95, "C0 C1 C2 C3 C4 C5 C6 C7 C8 C9 CA CB CC CD CE CF "},
        {99, ""}, {100, "On-chip EEPROM"},
    };
    // The table counts lines from 1 as an editor does, the vector from 0.
    for (const auto& [n, text] : expected) EXPECT_EQ(l[n - 1], text) << "line " << n;
    EXPECT_EQ(l[60].substr(0, 9), "00 0A 0E ");
    // Each byte takes three characters, two digits and a space, so byte 15 starts at column 15 * 3
    // = 45. The space after the last byte of a line is part of the layout.
    EXPECT_EQ(l[60].substr(45), "FF ");

    // A 2 K EEPROM has 2048 - 512 = 1536 bytes more than the small one, which at 16 a line makes
    // 96 further lines and no new heading.
    std::vector<std::string> big = lines_of(format_session(sample(session_eeprom_max_bytes)));
    EXPECT_EQ(big.size(), 132u + 96u);  // the rest of a 2 K EEPROM follows as further image lines
}

// A file as the older layout has it: 512 EEPROM bytes, lower-case digits, looser white space.
TEST(SessionFile, ReadsFilesOfTheOlderLayout) {
    // Written out by hand rather than by format_session, so that the reader is held to the old
    // form even when the writer changes. It mixes CR LF and bare LF line ends, puts two spaces
    // before one breakpoint, separates RAM bytes with tabs and has the 64 register bytes on a
    // single line.
    std::string text = "Basename: PROG\r\nStart=fffe\r\nSA=0000\r\nClock=2.000000\r\nRegBase=1000\r\n"
                       "RamBase=0000\r\nPC=e000\r\nSP=00ff\r\nA=0a\r\nB=0b\r\nX=abcd\r\nY=0000\r\nCC=d0\r\n"
                       "Cycles=77\r\nPrescaler=1\r\n";
    // Only the fourth breakpoint is set, so the check on breakpoints[3] also shows that the reader
    // keeps their order.
    for (int k = 0; k < 11; ++k) text += k == 3 ? "Brkpt ->  e010\r\n" : "Brkpt -> 0000\r\n";
    for (int k = 0; k < 26; ++k) text += "Watch -> 0000 0\n";
    text += "Printer=0\nDisk_log=1\nC_start=0\nC_end=0\nRM=0\nSI=1\n\nOn-chip RAM\n";
    for (int k = 0; k < 512; ++k) text += "ab" + std::string(k % 16 == 15 ? "\n" : "\t");
    text += "\nRegisters\n";
    for (int k = 0; k < 64; ++k) text += "01 ";
    text += "\nOn-chip EEPROM\n";
    for (int k = 0; k < 512; ++k) text += "ff ";
    test::RecordingHost host;
    SessionRead r = parse_session(text, {2.0f, 2.0f}, host);
    ASSERT_EQ(r.status, SessionRead::ok) << r.message;
    EXPECT_EQ(r.state.s19_name(), "PROG.s19");
    EXPECT_EQ(r.state.start_text, "fffe");
    EXPECT_EQ(r.state.pc, 0xE000);
    EXPECT_EQ(r.state.x, 0xABCD);
    EXPECT_EQ(r.state.cc, 0xD0);
    EXPECT_EQ(r.state.breakpoints[3], 0xE010);
    EXPECT_EQ(r.state.disk_log, 1);
    EXPECT_EQ(r.state.ram, std::vector<uint8_t>(512, 0xAB));
    EXPECT_EQ(r.state.eeprom, std::vector<uint8_t>(512, 0xFF));
    EXPECT_TRUE(host.messages().empty());
}

// The execution mode: a line after SI= in exact mode only, so classic files are as they always
// were, and files without it (older ones) restore classic mode.
TEST(SessionFile, TheModeIsRecordedAndRestored) {
    for (auto [exact, evb, line] : {std::tuple{false, false, ""}, {true, false, "Mode=exact"}, {true, true, "Mode=exact evb"}}) {
        SessionState st = sample(session_eeprom_bytes);
        st.exact = exact, st.board_evb = evb;
        const std::string text = format_session(st);
        EXPECT_EQ(lines_of(text)[58], *line ? line : "") << line;
        test::RecordingHost host;
        SessionRead r = parse_session(text, {2.0f, 2.0f}, host);
        ASSERT_EQ(r.status, SessionRead::ok) << r.message;
        EXPECT_EQ(r.state, st);
    }
    std::string bad = format_session(sample(session_eeprom_bytes));
    // The text found begins with the line feed of the blank line above the heading. Inserting
    // there puts the new line directly after SI= and leaves the blank line in place, so the
    // unknown mode is the only thing wrong with the file.
    bad.insert(bad.find("\nOn-chip RAM"), "Mode=turbo\n");
    test::RecordingHost host;
    SessionRead r = parse_session(bad, {2.0f, 2.0f}, host);
    EXPECT_EQ(r.status, SessionRead::bad_file);
    EXPECT_EQ(r.message, "Session file read error at 'Mode'");
}

// The exact CPU's state between instructions: a "Chip=" line after the mode's, with the words of
// what is set, only in exact mode and only when something is; anything else on it refuses the file.
TEST(SessionFile, TheChipLineHoldsWhatIsSetAndNothingElse) {
    // Makes a default SessionChip and lets the given function set fields in it, so each case below
    // names just what differs from the default.
    auto with = [](auto set) {
        SessionChip c;
        set(c);
        return c;
    };
    // Each case fixes the words and their order on the line. Flags stand as bare words, byte
    // values as two hex digits and cycles in decimal, one of them past 32 bits. A config_cell of 0
    // is written as config=00 though the default state writes nothing, so zero is a value here and
    // not the mark for unset.
    const std::pair<SessionChip, const char*> cases[] = {
        {SessionChip{}, ""},
        {with([](SessionChip& c) { c.waiting = true; }), "Chip=wai"},
        {with([](SessionChip& c) { c.stopped = true, c.xirq_low = true, c.irq_latch = true; }),
         "Chip=stop xirq-low irq-edge"},
        {with([](SessionChip& c) { c.mask_delay = true, c.irq_held = true, c.xirq_held = true; }),
         "Chip=delay irq-held xirq-held"},
        {with([](SessionChip& c) { c.irq_low = true, c.protect_written = 0x06, c.xirq_seen_from = 5000000002; }),
         "Chip=irq-low protected=06 xirq-from=5000000002"},
        // The watchdog: armed by $55, its divider started by a reset at cycle 131072, its count
        // from the divider's fifth tick.
        {with([](SessionChip& c) { c.cop_armed = true, c.cop_start = 131072, c.cop_count_from = 5; }),
         "Chip=cop-armed cop-start=131072 cop-from=5"},
        // A CONFIG programmed for the next reset; the RTI's divider started by a reset at 40000.
        {with([](SessionChip& c) { c.config_cell = 0x0D, c.rti_origin = 40000; }), "Chip=config=0D rti-from=40000"},
        {with([](SessionChip& c) { c.config_cell = 0x00; }), "Chip=config=00"},
        // The handshake: STRA high, PIOC read with STAF set, data not yet acknowledged, a pulse
        // on STRB up to cycle 9000.
        {with([](SessionChip& c) { c.stra_high = c.staf_read = c.data_ready = true, c.strb_until = 9000; }),
         "Chip=stra-high staf-read data-ready strb-until=9000"},
    };
    for (const auto& [chip, line] : cases) {
        SCOPED_TRACE(line);
        SessionState st = sample(session_eeprom_bytes);
        st.exact = true;
        st.chip = chip;
        const std::string text = format_session(st);
        EXPECT_EQ(lines_of(text)[59], *line ? line : "");
        test::RecordingHost host;
        SessionRead r = parse_session(text, {2.0f, 2.0f}, host);
        ASSERT_EQ(r.status, SessionRead::ok) << r.message;
        EXPECT_EQ(r.state, st);
        // Classic mode has none of it.
        st.exact = false;
        // The chip state is still set in st here; leaving exact mode alone has to keep it out of
        // the file.
        EXPECT_EQ(format_session(st).find("Chip="), std::string::npos);
    }
    // The mode pins and the expanded bus's map follow, in exact mode only.
    {
        SessionState st = sample(session_eeprom_bytes);
        st.exact = true;
        st.chip_mode = ChipMode::test;
        st.external = {{0x4000, 0x7FFF, false, ""}, {0xE000, 0xFFFF, true, "monitor.bin"}};
        const std::string text = format_session(st);
        // The leading line feed ties ChipMode= to the start of a line, and the one long string
        // checks the order of the lines as well as their words. A range without ROM ends in ram,
        // one with ROM carries its image's file name after rom:.
        EXPECT_NE(text.find("\nChipMode=test\nMap=4000-7FFF=ram\nMap=E000-FFFF=rom:monitor.bin\n"), std::string::npos);
        test::RecordingHost host;
        SessionRead r = parse_session(text, {2.0f, 2.0f}, host);
        ASSERT_EQ(r.status, SessionRead::ok) << r.message;
        EXPECT_EQ(r.state, st);
        st.exact = false;
        EXPECT_EQ(format_session(st).find("ChipMode="), std::string::npos);
        EXPECT_EQ(format_session(st).find("Map="), std::string::npos);
    }
    // The board and the devices wired come last, in exact mode only.
    {
        SessionState st = sample(session_eeprom_bytes);
        st.exact = true;
        st.chip_mode = ChipMode::expanded;
        st.external = {{0x8000, 0xFFFF, false, ""}};
        // A path with a space in it and a device with further equals signs, colons and commas:
        // each value has to come back whole to the end of its line, not cut at the next separator.
        st.board = "/home/me/my board.board";
        st.devices = {"lcd20x4@B5F0", "keypad4x4@pins:rows=PD2-PD5,cols=PE0-PE3,pull=down"};
        const std::string text = format_session(st);
        EXPECT_NE(text.find("\nMap=8000-FFFF=ram\nBoard=/home/me/my board.board\nDevice=lcd20x4@B5F0\n"
                            "Device=keypad4x4@pins:rows=PD2-PD5,cols=PE0-PE3,pull=down\n"),
                  std::string::npos) << text;
        test::RecordingHost host;
        SessionRead r = parse_session(text, {2.0f, 2.0f}, host);
        ASSERT_EQ(r.status, SessionRead::ok) << r.message;
        EXPECT_EQ(r.state, st);
        st.exact = false;
        EXPECT_EQ(format_session(st).find("Board="), std::string::npos);
        EXPECT_EQ(format_session(st).find("Device="), std::string::npos);
    }
    SessionState st = sample(session_eeprom_bytes);
    st.exact = true;
    const std::string good = format_session(st);
    // The refusals cover an unknown word beside a good one, byte values above FF, negative cycles,
    // a value on a plain flag, a missing value, an unknown mode, a range that ends before it
    // starts, an empty board name and a device with no @ part. Each is put alone into a file that
    // is otherwise good.
    for (const char* bad : {"Chip=wai wait", "Chip=protected=100", "Chip=irq-from=-1", "Chip=wai=1", "Chip=protected=",
                            "Chip=config=1FF", "Chip=rti-from=-5", "Chip=strb-until=-2", "Chip=stra-high=1",
                            "ChipMode=special", "Map=4000-3000=ram", "Board=", "Device=lcd16x2"}) {
        SCOPED_TRACE(bad);
        std::string text = good;
        text.insert(text.find("\nOn-chip RAM"), std::string(bad) + "\n");
        test::RecordingHost host;
        SessionRead r = parse_session(text, {2.0f, 2.0f}, host);
        EXPECT_EQ(r.status, SessionRead::bad_file);
        // The message names the line's key, the text before the first equals sign: for
        // Chip=protected=100 that is Chip, not protected.
        const std::string word = std::string(bad).substr(0, std::string(bad).find('='));
        EXPECT_EQ(r.message, "Session file read error at '" + word + "'");
    }
    // A classic file with the line is not one this program wrote.
    std::string classic = format_session(sample(session_eeprom_bytes));
    classic.insert(classic.find("\nOn-chip RAM"), "Chip=wai\n");
    test::RecordingHost host;
    EXPECT_EQ(parse_session(classic, {2.0f, 2.0f}, host).status, SessionRead::bad_file);
}

TEST(SessionFile, EmptyBaseNameMeansNoProgram) {
    SessionState st = sample(session_eeprom_bytes);
    // Both texts are empty, so the file has a Basename: and a Start= with nothing after them, the
    // case where a reader that skips white space would run on into the next line.
    st.base_name.clear();
    st.start_text.clear();
    test::RecordingHost host;
    SessionRead r = parse_session(format_session(st), {2.0f, 2.0f}, host);
    ASSERT_EQ(r.status, SessionRead::ok) << r.message;
    EXPECT_FALSE(r.state.has_program());
    EXPECT_EQ(r.state.pc, st.pc);  // the next line was not taken for the name
}

// Replaces the first occurrence of `from` in the text of the sample session.
std::string edited(std::string_view from, std::string_view to, std::size_t eeprom = session_eeprom_bytes) {
    // A text that is not found fails the test and comes back unchanged, so a case cannot pass
    // unnoticed once the layout moves on. As only the first match is replaced, the text searched
    // for has to be specific: A=12 passes over the earlier SA=0000.
    std::string text = format_session(sample(eeprom));
    std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(SessionFile, EachReadErrorHasItsMessage) {
    std::string ram = format_session(sample(session_eeprom_bytes));
    // The message of the image, and what stands where a byte should.
    auto what = [](std::string_view image, std::string_view found) { return std::string(image).append(found); };
    // Each case damages one place and expects the message of the section it lies in. In RAM and
    // EEPROM a number above FF has a message of its own, while the registers use one message for
    // both kinds of bad byte. The header cases are values too wide for their field (1E123 for 16
    // bits, 123 for 8), a word for a number, a missing second value and a missing key. The 2 K
    // image is cut 100 characters past the length of a 512-byte file: an image that goes on after
    // 512 bytes may not stop partway.
    const std::pair<std::string, std::string> cases[] = {
        {edited("On-chip RAM\n00 ", "On-chip RAM\n1FF "), what(session_ram_value, session_above_ff)},
        {edited("On-chip RAM\n00 ", "On-chip RAM\nzz "), what(session_ram_sync, session_not_hex)},
        {edited("On-chip RAM", "On-chip ROM"), what(session_ram_sync, ": no \"On-chip RAM\" heading")},
        {edited("Registers\nC0 ", "Registers\nG0 "), what(session_register_sync, session_not_hex)},
        {edited("Registers\nC0 ", "Registers\n100 "), what(session_register_sync, session_above_ff)},
        {edited("On-chip EEPROM\n01 ", "On-chip EEPROM\n-1 "), what(session_eeprom_sync, session_not_hex)},
        {edited("On-chip EEPROM\n01 ", "On-chip EEPROM\n101 "), what(session_eeprom_value, session_above_ff)},
        {ram.substr(0, ram.size() - 30), what(session_eeprom_sync, session_ends_early)},  // cut short
        // Cut within the RAM image, and just before its heading.
        {ram.substr(0, 1500), what(session_ram_sync, session_ends_early)},
        {ram.substr(0, ram.find("On-chip RAM")), what(session_ram_sync, session_ends_early)},
        {ram.substr(0, ram.find("Registers") + 4), what(session_register_sync, session_ends_early)},
        {edited("Registers", "Regs"), what(session_register_sync, ": no \"Registers\" heading")},
        // A 2 K image cut within its further lines.
        {format_session(sample(session_eeprom_max_bytes)).substr(0, ram.size() + 100),
         what(session_eeprom_sync, session_ends_early)},
        {edited("PC=E123", "PC=1E123"), session_header_error_text("PC")},
        {edited("A=12", "A=123"), session_header_error_text("A")},
        {edited("Cycles=5000000000", "Cycles=99999999999999999999999"), session_header_error_text("Cycles")},
        {edited("Clock=1.500000", "Clock=fast"), session_header_error_text("Clock")},
        {edited("Watch -> 0105 1", "Watch -> 0105"), session_header_error_text("Watch")},
        {edited("Basename:", "Name:"), session_header_error_text("Basename")},
        {"", session_header_error_text("Basename")},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(message);
        test::RecordingHost host;
        SessionRead r = parse_session(text, {4.0f, 2.0f}, host);
        EXPECT_EQ(r.status, SessionRead::bad_file);
        EXPECT_EQ(r.message, message);
        EXPECT_EQ(r.state, SessionState{});  // nothing half-read is handed on
    }
}

// These values read well as numbers but are out of range, so the file is still accepted: the
// status is ok, one warning is shown and the default is taken.
TEST(SessionFile, HeaderValuesThatCannotBeRightWarnAndTakeTheDefault) {
    struct Case {
        std::string from, to;
        std::string warning;
        std::function<bool(const SessionState&)> defaulted;
    };
    // The default clock 3.0 is neither the sample's 1.5 nor the limit 4.0, so finding it proves
    // the default was used. The nan case needs its own care in the reader, as comparisons such as
    // nan <= 0 and nan > 4 are both false. The cycle count 9007199254740993 is one above
    // session_max_cycles, the first value refused.
    const Case cases[] = {
        {"Clock=1.500000", "Clock=0.000000", session_bad_clock_text(4.0f), [](auto& s) { return s.clock_freq == 3.0f; }},
        {"Clock=1.500000", "Clock=-2", session_bad_clock_text(4.0f), [](auto& s) { return s.clock_freq == 3.0f; }},
        {"Clock=1.500000", "Clock=4.5", session_bad_clock_text(4.0f), [](auto& s) { return s.clock_freq == 3.0f; }},
        {"Clock=1.500000", "Clock=nan", session_bad_clock_text(4.0f), [](auto& s) { return s.clock_freq == 3.0f; }},
        {"RegBase=2000", "RegBase=1234", std::string(session_bad_reg_base), [](auto& s) { return s.reg_base == 0x1000; }},
        {"RamBase=3000", "RamBase=0100", std::string(session_bad_ram_base), [](auto& s) { return s.ram_base == 0x0000; }},
        {"Prescaler=16", "Prescaler=0", std::string(session_bad_prescaler), [](auto& s) { return s.prescaler == 1; }},
        {"Cycles=5000000000", "Cycles=-5", std::string(session_bad_cycles), [](auto& s) { return s.cycles == 0; }},
        {"Cycles=5000000000", "Cycles=9223372036854775807", std::string(session_bad_cycles), [](auto& s) { return s.cycles == 0; }},
        {"Cycles=5000000000", "Cycles=9007199254740993", std::string(session_bad_cycles), [](auto& s) { return s.cycles == 0; }},
        {"C_start=64", "C_start=-9223372036854775807", std::string(session_bad_cycle_start), [](auto& s) { return s.cycle_start == 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        test::RecordingHost host;
        SessionRead r = parse_session(edited(c.from, c.to), {4.0f, 3.0f}, host);
        ASSERT_EQ(r.status, SessionRead::ok) << r.message;
        // Compares the whole list of warnings, so a second one for the same value would fail too.
        EXPECT_EQ(host.panels(PanelKind::warning), test::Messages{c.warning});
        EXPECT_TRUE(c.defaulted(r.state));
    }
    test::RecordingHost host;  // the highest clock itself is fine
    EXPECT_EQ(parse_session(edited("Clock=1.500000", "Clock=4.000000"), {4.0f, 3.0f}, host).state.clock_freq, 4.0f);
    EXPECT_EQ(parse_session(edited("Cycles=5000000000", "Cycles=9007199254740992"), {4.0f, 3.0f}, host).state.cycles,
              session_max_cycles);
    EXPECT_TRUE(host.messages().empty());
}

// Gives each test a folder named after the test and the process, so runs side by side do not meet.
// TearDown first gives the owner all rights back, because a test here takes the write right away
// and remove_all could not empty the folder without it.
struct SessionDir : ::testing::Test {
    fs::path dir = fs::temp_directory_path() /
                   ("korvu_session_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                    "_" + std::to_string(::getpid()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override {
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir);
    }
};

TEST_F(SessionDir, WritesThroughATemporaryFileAndReadsBack) {
    std::string path = (dir / "test.sav").string();
    // A file is already there, so the write has to replace it and not just create one.
    std::ofstream(path) << "old contents";
    SessionState st = sample(session_eeprom_max_bytes);
    ASSERT_TRUE(write_session(path, st));
    test::RecordingHost host;
    SessionRead r = read_session(path, {4.0f, 2.0f}, host);
    ASSERT_EQ(r.status, SessionRead::ok) << r.message;
    EXPECT_EQ(r.state, st);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);  // no temp left
}

TEST_F(SessionDir, AFolderThatCannotBeWrittenFailsAndLeavesTheOldFile) {
    if (::geteuid() == 0) {
        // root writes anywhere; a missing folder cannot be written by anyone
        EXPECT_FALSE(write_session((dir / "no such dir" / "x.sav").string(), sample(512)));
        return;
    }
    std::string path = (dir / "test.sav").string();
    std::ofstream(path) << "old contents";
    // Only the folder loses its write right; the old file could still be opened and overwritten in
    // place. The write has to fail all the same, since the new contents go to a temporary file in
    // that folder first, and that is what keeps the old contents whole.
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::remove);
    std::string error;
    EXPECT_FALSE(write_session(path, sample(512), &error));
    EXPECT_FALSE(error.empty());
    std::ifstream in(path);
    std::string old((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(old, "old contents");
}

TEST_F(SessionDir, AMissingFileCannotBeOpened) {
    test::RecordingHost host;
    std::string path = (dir / "none.sav").string();
    SessionRead r = read_session(path, {2.0f, 2.0f}, host);
    EXPECT_EQ(r.status, SessionRead::open_failed);
    // The texts are the system's own for a missing file and for reading a folder, handed on
    // unchanged.
    EXPECT_EQ(r.message, "No such file or directory");
    // A folder opens, and is refused at its first read.
    r = read_session(dir.string(), {2.0f, 2.0f}, host);
    EXPECT_EQ(r.status, SessionRead::open_failed);
    EXPECT_EQ(r.message, "Is a directory");
}

// A name that has an extension keeps it. Only a dot after the last slash counts as one, so
// a.b/test still gets .sav.
TEST(SessionFile, SaveNames) {
    EXPECT_EQ(save_file_name(""), "korvu.sav");
    EXPECT_EQ(save_file_name("test"), "test.sav");
    EXPECT_EQ(save_file_name("test.ses"), "test.ses");
    EXPECT_EQ(save_file_name("a.b/test"), "a.b/test.sav");
}

// The images are taken without rules and put back after the program has been reloaded, so the
// saved bytes win over those of the S-record file.
TEST(SessionFile, ImagesGoBackOverTheReloadedProgram) {
    struct Case {
        EepromPlace eeprom;
        std::size_t image;
    };
    // The cases are a 512-byte EEPROM, a 2 K one that ends at the top of memory, and none. Without
    // an EEPROM the image still has 512 bytes, as the file has that section in any case.
    const Case cases[] = {{{true, 0xB600, 0xB7FF}, 512}, {{true, 0xF800, 0xFFFF}, 2048}, {{false, 0, 0}, 512}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.eeprom.base);
        std::array<uint8_t, 65536> saved{};
        // Mixing the high byte in makes the pages differ: address 0x0000 holds 00 and 0xB600 holds
        // B6, so an image put back at the wrong base shows.
        for (std::size_t k = 0; k < saved.size(); ++k) saved[k] = uint8_t(k ^ (k >> 8));
        SessionState st;
        st.ram_base = 0x0000;
        st.reg_base = 0x1000;
        capture_images(st, c.eeprom, [&](uint16_t a) { return saved[a]; });
        ASSERT_EQ(st.eeprom.size(), c.image);

        std::array<uint8_t, 65536> memory;
        memory.fill(0x41);  // what the reload left
        std::vector<uint16_t> order;
        // Records each write, so the count below catches bytes written outside the three images or
        // written twice, which the memory checks alone could miss.
        apply_images(st, c.eeprom, [&](uint16_t a, uint8_t v) {
            memory[a] = v;
            order.push_back(a);
        });
        for (uint32_t a = 0; a < 0x200; ++a) EXPECT_EQ(memory[a], saved[a]);
        for (uint32_t a = 0x1000; a < 0x1040; ++a) EXPECT_EQ(memory[a], saved[a]);
        // The first address after the 64 registers keeps the fill. The saved byte there is 0x40 ^
        // 0x10 = 0x50, so one write too many would show.
        EXPECT_EQ(memory[0x1040], 0x41);
        if (c.eeprom.present) {
            // The index is wider than 16 bits on purpose: with a top of 0xFFFF a uint16_t would
            // wrap to 0 and the loop would not end.
            for (uint32_t a = c.eeprom.base; a <= c.eeprom.top; ++a) EXPECT_EQ(memory[a], saved[a]);
            EXPECT_EQ(order.size(), 512u + 64u + c.image);
        } else {
            EXPECT_EQ(order.size(), 512u + 64u);  // an image of address 0 is not EEPROM
        }
    }
}

// The fuzzers start from tests/fuzz/seeds/full.sav: it must hold every section and element the
// file has and read without a warning, or they would not reach the sections it lacks.
TEST(SessionFile, TheFuzzSeedHoldsEverySection) {
    // Opened as binary so that the last check compares the exact bytes. If the file cannot be
    // opened the text is empty, and parse_session refuses that at Basename.
    std::ifstream in(std::string(KORVU_SOURCE_DIR) + "/tests/fuzz/seeds/full.sav", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    test::RecordingHost host;
    SessionRead r = parse_session(text.str(), {}, host);
    ASSERT_EQ(r.status, SessionRead::ok) << r.message;
    EXPECT_TRUE(host.messages().empty());
    const SessionState& st = r.state;
    EXPECT_TRUE(st.exact && st.board_evb);
    EXPECT_EQ(st.chip_mode, ChipMode::expanded);
    EXPECT_EQ(st.external.size(), 2u);
    // Every flag and cycle of the Chip= line, the pins and each kind of watch stop.
    EXPECT_TRUE(st.chip.waiting && st.chip.mask_delay && st.chip.irq_held && st.chip.xirq_held && st.chip.irq_low &&
                st.chip.xirq_low && st.chip.irq_latch && st.chip.cop_armed && st.chip.stopped == false);
    EXPECT_TRUE(st.chip.protect_written && st.chip.config_cell >= 0 && st.chip.irq_seen_from && st.chip.xirq_seen_from &&
                st.chip.cop_start && st.chip.cop_count_from && st.chip.rti_origin);
    EXPECT_TRUE(st.pins.given());
    EXPECT_EQ(st.pins.stimulus, "analog.stim");
    EXPECT_EQ(st.watch[0].condition, debug::DataCondition::changed);
    EXPECT_EQ(st.watch[1].condition, debug::DataCondition::written);
    EXPECT_EQ(st.watch[2].condition, debug::DataCondition::equals);
    // And it is what the writer writes for that state.
    EXPECT_EQ(format_session(st), text.str());
}

}  // namespace
}  // namespace korvu
