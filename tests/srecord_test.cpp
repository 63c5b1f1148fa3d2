// Reading S-record files: what loads, what is skipped, what is refused as invalid data, and that
// no line, however long or damaged, leaves part of a record in memory.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "loader/srecord.h"
#include "tests/machine_fixture.h"

namespace korvu {
namespace {

using test::Messages;
using test::RecordingHost;

// A valid record of the given type; the checksum makes all bytes sum to $FF.
std::string record(char type, uint16_t addr, const std::vector<uint8_t>& data) {
    // The count byte covers what follows it: two address bytes, the data and the checksum, hence
    // size + 3. It is one byte, so data may hold at most 252 bytes; one more would wrap the count
    // to 0.
    std::vector<uint8_t> bytes = {uint8_t(data.size() + 3), uint8_t(addr >> 8), uint8_t(addr)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    // The checksum is the complement of the sum's low byte. For an S9 at address 0 the bytes are
    // $03 $00 $00, the sum is 3 and the checksum $FC.
    bytes.push_back(uint8_t(~sum));
    std::string s = {'S', type};
    // Two digits and the terminating null that snprintf writes.
    char hex[3];
    for (uint8_t b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        s += hex;
    }
    return s;
}

// Loads text into the fixture's machine and looks at memory, page marks, counters and host
// messages. The tests take $41 as the sign of a byte nothing was loaded into, so data meant to
// show up must differ from it.
class Srecord : public test::MachineFixture {
protected:
    // With restore false the load goes through the register and EEPROM rules that
    // RegisterRulesApplyUnlessLoadingWithRestore checks.
    SrecResult load(const std::string& text, bool restore = true) {
        return load_srecord_text(m, text, restore);
    }
    // Each true entry of the map adds 1. The map is indexed by the top two hex digits of an
    // address, so $12FE belongs to map[1][2].
    int marked_pages() const {
        int n = 0;
        for (const auto& row : m.map)
            for (bool b : row) n += b;
        return n;
    }
    Messages invalid(std::size_t n) const { return Messages(n, std::string(srec_invalid_data)); }
};

TEST_F(Srecord, RecordHelperMatchesAnAssemblerRecord) {
    // The expected text is a literal, so the helper is checked without the loader. The count is
    // $13, 16 data bytes and 3 more; the bytes sum to $6FE, whose low byte $FE complements to $01.
    EXPECT_EQ(record('1', 0xE000, {0x8E, 0x00, 0xFF, 0xCE, 0xE1, 0x7C, 0x18, 0xCE, 0x00, 0x00,
                                   0xA6, 0x00, 0x18, 0xA7, 0x00, 0x08}),
              "S113E0008E00FFCEE17C18CE0000A60018A7000801");
}

TEST_F(Srecord, S1DataLoadsAndMarksItsPages) {
    std::vector<uint8_t> data;
    for (int i = 0; i < 16; ++i) data.push_back(uint8_t(0xA0 + i));
    std::string rec = record('1', 0x0000, data);
    ASSERT_EQ(rec.substr(0, 8), "S1130000");
    // The second record crosses a page boundary: $12FE and $12FF lie in one page, $1300 and $1301
    // in the next. With page 0 that makes three marked pages.
    SrecResult r = load(rec + "\n" + record('1', 0x12FE, {1, 2, 3, 4}) + "\n" +
                        record('9', 0x0000, {}) + "\n");
    for (int i = 0; i < 16; ++i) EXPECT_EQ(m.peek(uint16_t(i)), 0xA0 + i);
    EXPECT_EQ(m.peek(0x0010), 0x41);
    EXPECT_EQ(m.peek(0x12FE), 1);
    EXPECT_EQ(m.peek(0x1301), 4);
    EXPECT_TRUE(m.map[0][0]);
    EXPECT_TRUE(m.map[1][2]);
    EXPECT_TRUE(m.map[1][3]);
    EXPECT_EQ(marked_pages(), 3);
    // Only the two S1 records count here, with 16 + 4 bytes; the S9 still counts as a line.
    EXPECT_EQ(r.records, 2u);
    EXPECT_EQ(r.bytes, 20u);
    EXPECT_EQ(r.errors, 0u);
    EXPECT_EQ(r.lines, 3u);
    EXPECT_EQ(host.messages(), Messages{});
}

TEST_F(Srecord, RecordsWithoutDataLoadNothingAndAreAccepted) {
    // The second header names $2000 and carries real bytes, so a loader that took it for data
    // would leave 1 there. The S5 has a record count in its address field, not an address.
    const std::string lines[] = {
        record('0', 0x0000, {'l', 'o', 'o', 'p'}),  // a header: its "data" is not loaded
        record('0', 0x2000, {1, 2, 3}),
        record('5', 0x0003, {}),
        record('9', 0xE000, {}),
        record('1', 0x3000, {}),                     // an S1 with count $03
        "",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        SrecResult r = load(line + "\n");
        EXPECT_EQ(r.bytes, 0u);
        EXPECT_EQ(r.errors, 0u);
        EXPECT_EQ(host.messages(), Messages{});
    }
    // Checked once after all the lines, since nothing in the loop may have touched memory.
    EXPECT_EQ(m.peek(0x2000), 0x41);
    EXPECT_EQ(m.peek(0x0000), 0x41);
    EXPECT_EQ(marked_pages(), 0);
}

TEST_F(Srecord, WideRecordsAreSkippedWithOneWarningPerFile) {
    // S2 and S3 carry 24-bit and 32-bit addresses, S8 and S7 are their end records. The S1 among
    // them must still load, so the warning does not end the file.
    std::string file = "S2080120001122334475\n" + record('1', 0x0100, {0x5A}) + "\n" +
                       "S30900012000112233446F\nS804012000DA\nS70500012000D9\n" +
                       "S2080120001122334475\n";
    SrecResult r = load(file);
    EXPECT_EQ(host.panels(PanelKind::warning), Messages{std::string(srec_wide_records)});
    EXPECT_EQ(r.skipped, 5u);
    EXPECT_EQ(r.records, 1u);
    EXPECT_EQ(m.peek(0x0100), 0x5A);
    // The wide address $012000 cut to 16 bits would be $2000, so this byte shows that no such
    // record was loaded at a shortened address.
    EXPECT_EQ(m.peek(0x2000), 0x41);

    host.clear();
    // An end record alone is enough to warn, and the memory of having warned does not outlast one
    // load.
    load("S804012000DA\n");  // a second file warns again
    EXPECT_EQ(host.panels(PanelKind::warning), Messages{std::string(srec_wide_records)});
}

TEST_F(Srecord, MalformedRecordsLoadNothingOfThemselves) {
    const std::string good = record('1', 0x0200, {0x11, 0x22, 0x33, 0x44});  // S1070200...
    // The good record is S1, 07, 0200, 11223344 and its checksum, 18 characters, so index 10 is
    // the first digit of the second data byte. The last entry needs its explicit length of 18
    // because it holds a null character, and its literal is split so that the digits after \0 are
    // not read as part of the octal escape.
    const std::string lines[] = {
        good.substr(0, good.size() - 2) + "00",  // bad checksum
        good.substr(0, 10) + "G" + good.substr(11),  // bad hex digit in the data
        "S1072G0011223344" + good.substr(good.size() - 2),  // in the address
        "S1Z70200112233440A",                     // in the count
        good.substr(0, good.size() - 4),           // truncated
        good.substr(0, good.size() - 1),           // odd length
        good + "55",                               // overlong
        "S1000200",                                // counts below 3
        "S10202",
        "S101",
        "S1",
        "S4070200112233445B",                      // no such type
        "s1070200112233445B",
        "X1070200112233445B",
        " " + good,                                // leading blank
        record('1', 0xFFFE, {1, 2, 3, 4}),         // runs past $FFFF
        std::string("S107\0" "200112233445B", 18),
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(line);
        // Messages add up across loads, so they are cleared for each line to make the counts below
        // exact.
        host.clear();
        SrecResult r = load(line + "\n");
        EXPECT_EQ(host.panels(PanelKind::warning), invalid(1));
        EXPECT_EQ(host.messages().size(), 1u);
        EXPECT_EQ(r.errors, 1u);
        EXPECT_EQ(r.bytes, 0u);
        for (uint16_t a = 0x0200; a < 0x0204; ++a) EXPECT_EQ(m.peek(a), 0x41);
        // The record at $FFFE has room for two of its four bytes. Neither those nor the ones that
        // would wrap round to $0000 may be written.
        EXPECT_EQ(m.peek(0xFFFE), 0x41);
        EXPECT_EQ(m.peek(0x0000), 0x41);
    }
    EXPECT_EQ(marked_pages(), 0);
    // The good record itself loads.
    host.clear();
    load(good + "\n");
    EXPECT_EQ(m.peek(0x0203), 0x44);
    EXPECT_EQ(host.messages(), Messages{});
}

// Any one damaged character, and any cut, leaves memory untouched: the checksum and the length
// catch every change except writing a hex letter in the other case, which is the same value.
TEST_F(Srecord, NoSingleCorruptionLoadsAnything) {
    // The data includes $2A and $3B so that the record has hex letters, for which a change of case
    // is harmless.
    const std::string good = record('1', 0x0200, {0x11, 0x2A, 0x3B, 0x44});
    // The page marks are checked as well, so a load that happened to store $41 would still be
    // noticed.
    auto untouched = [&] {
        for (uint16_t a = 0x0200; a < 0x0204; ++a)
            if (m.peek(a) != 0x41) return false;
        return marked_pages() == 0;
    };
    // True for 'A' and 'a', false for two different digits. The casts matter because char may be
    // signed, and the character functions are undefined for negative values other than EOF.
    auto same_digit = [](char a, char b) {
        return a != b && std::isxdigit(static_cast<unsigned char>(a)) &&
               std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    };
    for (std::size_t pos = 0; pos < good.size(); ++pos) {
        // The type digit is outside the checksum, so '1' turned into '0' still gives a matching
        // sum; memory stays untouched there because a header loads nothing.
        for (int c = 0; c < 256; ++c) {
            std::string bad = good;
            bad[pos] = char(c);
            if (bad == good || same_digit(good[pos], bad[pos])) continue;
            host.clear();
            load(bad + "\n");
            ASSERT_TRUE(untouched()) << "position " << pos << " char " << c;
            // A line feed put inside the record splits it into two bad lines, so one load can give
            // more than one message.
            ASSERT_LE(host.messages().size(), 2u);
        }
    }
    // Starts with an empty line and ends with the record short of its last digit; the whole record
    // is left out.
    for (std::size_t len = 0; len < good.size(); ++len) {
        load(good.substr(0, len) + "\n");
        ASSERT_TRUE(untouched()) << "cut at " << len;
    }
}

TEST_F(Srecord, LinesOfAnyLengthAreReadSafely) {
    const std::string a = record('1', 0x0300, {0xAA});
    const std::string b = record('1', 0x0400, {0xBB});
    // A record of the largest count, then lines far past any buffer: hex, then noise.
    std::vector<uint8_t> big(252, 0x5C);
    std::string longest = record('1', 0x0500, big);
    // 252 data bytes give the count $FF. That is 256 bytes after the type with the count and
    // checksum included, so 2 + 512 characters.
    ASSERT_EQ(longest.size(), 514u);
    std::string file = a + "\n" + longest + "\n" + std::string(100000, 'F') + "\n" +
                       "S1" + std::string(1 << 20, '0') + "\n" + longest + std::string(3, 'x') +
                       "\n" + b + "\n";
    SrecResult r = load(file);
    EXPECT_EQ(m.peek(0x0300), 0xAA);
    EXPECT_EQ(m.peek(0x0400), 0xBB);
    EXPECT_EQ(m.peek(0x0500 + 251), 0x5C);
    // The three good records are a, longest and b. The three errors are the run of F, the S1
    // followed by zeros, and the longest record with three characters added; only the first raises
    // a panel, and the total comes as a status message.
    EXPECT_EQ(r.records, 3u);
    EXPECT_EQ(r.errors, 3u);
    EXPECT_EQ(host.panels(PanelKind::warning), invalid(1));
    EXPECT_EQ(host.status_messages(), Messages{srec_invalid_count_text(3)});
}

// A file of many bad records asks once, then loads the rest: the good records around and after
// the bad ones, the bad ones passed over and counted.
TEST_F(Srecord, ManyBadRecordsAskOnceForTheFile) {
    std::string file;
    for (int k = 0; k < 300; ++k) {
        std::string bad = record('1', uint16_t(0x2000 + k), {0x11});
        // Always a different digit, so the checksum cannot match by chance.
        bad[bad.size() - 1] = bad[bad.size() - 1] == '0' ? '1' : '0';  // a wrong checksum
        file += bad + "\n";
        // Happens at k = 0, 100 and 200, putting $A0 to $A2 at $0100 to $0102. With the record
        // after the loop, four good records load.
        if (k % 100 == 0) file += record('1', uint16_t(0x0100 + k / 100), {uint8_t(0xA0 + k / 100)}) + "\n";
    }
    file += record('1', 0x0200, {0x5A}) + "\n";
    // The first bad record carries $11 for this address, so $77 surviving shows it was not
    // written.
    m.poke(0x2000, 0x77);
    SrecResult r = load(file);
    EXPECT_EQ(host.panels(PanelKind::warning), invalid(1));
    EXPECT_EQ(host.status_messages(), Messages{"WARNING: 300 records of invalid data were not loaded"});
    EXPECT_EQ(r.errors, 300u);
    EXPECT_EQ(r.records, 4u);
    EXPECT_FALSE(r.abandoned);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(m.peek(uint16_t(0x0100 + k)), 0xA0 + k);
    EXPECT_EQ(m.peek(0x0200), 0x5A);
    EXPECT_EQ(m.peek(0x2000), 0x77) << "a bad record loads nothing";

    // "N" at the one question stops the load there.
    host.clear();
    host.answer = false;
    // The first load left $5A here; it is cleared so that a second load of the same record would
    // show.
    m.poke(0x0200, 0);
    r = load(file);
    EXPECT_TRUE(r.abandoned);
    // The file opens with a bad record, so the load ends before any good one is reached.
    EXPECT_EQ(r.errors, 1u);
    EXPECT_EQ(host.panels(PanelKind::warning), invalid(1));
    EXPECT_EQ(m.peek(0x0200), 0x00);
}

TEST_F(Srecord, LineEndsAndCase) {
    // CR LF, trailing blanks, a lower-case record, a last line without a line end, DOS end mark.
    std::string file = record('1', 0x0600, {0x01}) + "\r\n" + record('1', 0x0601, {0x02}) +
                       "  \t\n" + "S1040602ab48\n" + record('1', 0x0603, {0x04}) + "\r\n\x1a";
    SrecResult r = load(file);
    EXPECT_EQ(m.peek(0x0600), 0x01);
    EXPECT_EQ(m.peek(0x0601), 0x02);
    EXPECT_EQ(m.peek(0x0602), 0xAB);
    EXPECT_EQ(m.peek(0x0603), 0x04);
    EXPECT_EQ(r.records, 4u);
    // The end mark after the last line end must not count as a bad record.
    EXPECT_EQ(host.messages(), Messages{});

    load(record('1', 0x0700, {0x07}));  // no line end at all
    EXPECT_EQ(m.peek(0x0700), 0x07);
}

TEST_F(Srecord, RegisterRulesApplyUnlessLoadingWithRestore) {
    const std::string tcnt = record('1', 0x100E, {0x12, 0x34}) + "\n";
    m.poke(0x100E, 0);
    m.poke(0x100F, 0);
    load(tcnt, false);
    // One message per data byte, as the record covers both $100E and $100F.
    EXPECT_EQ(host.status_messages(), Messages(2, "TCNT is a R/O register, write ignored"));
    EXPECT_EQ(m.peek(0x100E), 0x00);
    // Checked after both kinds of load: the machine must not stay in restore mode, or later
    // program writes would skip the register rules.
    EXPECT_FALSE(m.restore);

    host.clear();
    load(tcnt, true);
    EXPECT_EQ(host.messages(), Messages{});
    EXPECT_EQ(m.peek(0x100E), 0x12);
    EXPECT_EQ(m.peek(0x100F), 0x34);
    EXPECT_FALSE(m.restore);

    // The EEPROM ignores a program's write while EELAT is clear and latches it while EELAT is
    // set, but takes a loaded image directly.
    load(record('1', 0xB600, {0x77}) + "\n", false);
    EXPECT_EQ(m.peek(0xB600), 0x41);
    EXPECT_FALSE(m.eeprom_info.occupied);
    // $02 is the EELAT bit, set by a direct poke. The load that follows is held in the latch,
    // shown by occupied, while the cell itself keeps $41.
    m.poke(0x103B, 0x02);
    load(record('1', 0xB600, {0x77}) + "\n", false);
    m.poke(0x103B, 0x00);
    EXPECT_EQ(m.peek(0xB600), 0x41);
    EXPECT_TRUE(m.eeprom_info.occupied);
    load(record('1', 0xB601, {0x66}) + "\n", true);
    EXPECT_EQ(m.peek(0xB601), 0x66);
}

TEST_F(Srecord, DecliningAtAWarningStopsTheLoad) {
    host.answer = false;
    SrecResult r = load(record('1', 0x0800, {1}) + "\nS1zz\n" + record('1', 0x0801, {2}) + "\n");
    EXPECT_TRUE(r.abandoned);
    EXPECT_EQ(m.peek(0x0800), 1);
    EXPECT_EQ(m.peek(0x0801), 0x41);
    // The bad line is counted, the one after it is never read, and what loaded before the question
    // stays in memory.
    EXPECT_EQ(r.lines, 2u);
}

TEST_F(Srecord, FilesProgressAndLineCount) {
    auto path = std::filesystem::temp_directory_path() /
                ("korvu_srec_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                 "_" + std::to_string(reinterpret_cast<uintptr_t>(this)) + ".s19");
    {
        // Binary mode keeps each CR LF as written. The enclosing block closes the stream, so the
        // file is complete before it is loaded.
        std::ofstream out(path, std::ios::binary);
        for (int i = 0; i < 14; ++i) out << record('1', uint16_t(0x0900 + i), {uint8_t(i)}) << "\r\n";
        out << record('9', 0x0900, {});  // the 15th line has no line end
    }
    std::vector<std::size_t> steps;
    // The callback gets the running line number, once for each line including the S9, so the steps
    // run from 1 to 15.
    auto r = load_srecord_file(m, path.string(), true, [&](std::size_t n) { steps.push_back(n); });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->lines, 15u);
    EXPECT_EQ(r->records, 14u);
    ASSERT_EQ(steps.size(), 15u);
    for (std::size_t i = 0; i < steps.size(); ++i) EXPECT_EQ(steps[i], i + 1);
    EXPECT_EQ(srec_count_lines(path.string()), std::optional<std::size_t>(15));
    EXPECT_EQ(m.peek(0x090D), 13);
    std::filesystem::remove(path);

    // With the file gone both functions return an empty result, and so does loading a folder.
    EXPECT_FALSE(load_srecord_file(m, path.string(), true));
    EXPECT_FALSE(srec_count_lines(path.string()));
    EXPECT_FALSE(load_srecord_file(m, std::filesystem::temp_directory_path().string(), true));
}

TEST_F(Srecord, SharedProgramsLoadWithoutWarnings) {
    const std::filesystem::path shared = KORVU_SHARED_DIR;
    // Counted so that a run that finds no programs is reported as skipped instead of passing with
    // nothing tested.
    int files = 0;
    for (const auto& dir : {shared / "conformance", shared / "bench"}) {
        if (!std::filesystem::is_directory(dir)) continue;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".s19") continue;
            SCOPED_TRACE(entry.path().string());
            ++files;
            host.clear();
            auto r = load_srecord_file(m, entry.path().string(), true);
            ASSERT_TRUE(r);
            EXPECT_GT(r->records, 0u);
            EXPECT_EQ(r->errors, 0u);
            EXPECT_EQ(host.messages(), Messages{});
        }
    }
    if (files == 0) GTEST_SKIP() << "no shared programs at " << shared;
}

TEST_F(Srecord, AnUnallocatedMachineIsLeftAlone) {
    RecordingHost h;
    Machine fresh(h);
    // The record is valid, so a count of 0 can only come from the state of the machine; the load
    // gives no message about it.
    SrecResult r = load_srecord_text(fresh, record('1', 0x0000, {1}) + "\n", true);
    EXPECT_EQ(r.records, 0u);
    EXPECT_EQ(h.messages(), Messages{});
}

}  // namespace
}  // namespace korvu
