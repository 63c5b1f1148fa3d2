// ELF programs as m68hc11-ld links them: segments, entry, symbols and the line table, the
// listing made from them, and the files refused with their reason.
#include "loader/elf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/loader/elf_build.h"
#include "loader/program_file.h"
#include "tests/recording_host.h"

namespace korvu {
namespace {

using test::ElfFolder;
using test::RecordingHost;

// Binary mode keeps the bytes as they are, which matters for ELF images that are patched at fixed
// offsets. A file that cannot be opened gives an empty string and no error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Overwrites four bytes in place, so `at` + 3 must lie inside the string. The highest byte goes
// first: 0xFFF8 is stored as 00 00 FF F8.
void put32(std::string& bytes, std::size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + std::size_t(i)] = char(v >> (24 - 8 * i));  // big-endian
}

TEST(Elf, ReadsSegmentsEntrySymbolsAndLineTable) {
    ElfFolder f;
    const std::string elf = f.build("sample", test::elf_sample_source);
    // build() returns an empty path when the assembler or linker fails, so the test stops here
    // instead of blaming the reader.
    ASSERT_FALSE(elf.empty());
    std::string error;
    const std::optional<ElfProgram> p = read_elf_file(elf, error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->entry, 0xE000);
    ASSERT_EQ(p->segments.size(), 2u);
    EXPECT_EQ(p->segments[0].address, 0xE000);
    // The eight instructions take 3+2+2+1+2+2+1+1 = 14 bytes and the table 3 more, 17 in all. The
    // later addresses rest on this, so a change to the sample source moves them too.
    EXPECT_EQ(p->segments[0].bytes.size(), 0x11u);
    EXPECT_EQ(p->segments[0].bytes[0], 0x8E);  // lds #
    EXPECT_EQ(p->segments[1].address, 0xFFD6);

    // The pointer leads into p->symbols, and a name that is not there gives null. Each name is
    // therefore asserted before its fields are read.
    auto symbol = [&](const std::string& name) -> const ElfSymbol* {
        for (const ElfSymbol& s : p->symbols)
            if (s.name == name) return &s;
        return nullptr;
    };
    ASSERT_TRUE(symbol("twice"));
    EXPECT_EQ(symbol("twice")->value, 0xE00C);
    EXPECT_FALSE(symbol("twice")->absolute);
    // REGS is set by an assignment in the source and belongs to no section, so it is absolute;
    // `twice` is a place in .text and is not.
    ASSERT_TRUE(symbol("REGS"));
    EXPECT_TRUE(symbol("REGS")->absolute);
    EXPECT_EQ(symbol("REGS")->value, 0x1000);
    for (const ElfSymbol& s : p->symbols)  // the assembler's own local labels are no names
        EXPECT_EQ(s.name.find('\001'), std::string::npos) << s.name;

    // The end row carries the address just past the section, $E000 + 0x11 = $E011, and so does not
    // stand for an instruction.
    bool line6 = false, end = false;
    for (const ElfLine& l : p->lines) {
        line6 = line6 || (l.line == 6 && l.address == 0xE005 && !l.end);
        end = end || (l.end && l.address == 0xE011);
    }
    EXPECT_TRUE(line6);
    EXPECT_TRUE(end);
}

TEST(Elf, TheLineTableBecomesAListingOfTheSourceWithAddressesBytesAndLabels) {
    ElfFolder f;
    const std::string elf = f.build("sample", test::elf_sample_source);
    ASSERT_FALSE(elf.empty());
    ListingIndex index;
    ASSERT_GT(map_elf(index, elf, true), 0u);
    EXPECT_EQ(index.size(), 8u);  // the eight instructions, data and directives not
    EXPECT_EQ(index.path(), elf);
    // The assembler was given only the relative name sample.s from inside the folder, yet the
    // index must hold the full path.
    EXPECT_EQ(index.source_name(), f.path("sample.s"));
    struct Case {
        uint16_t address;
        std::string line;
    };
    // The bytes follow from the layout: at $E005 the bsr is 8D 05, its offset counted from the
    // next instruction, $E007 + 5 = $E00C, which is `twice`.
    const Case cases[] = {
        {0xE000, "0004 E000 8E 00 FF           _start: lds   #0x00ff"},
        {0xE005, "0006 E005 8D 05              loop:   bsr   twice"},
        // The bytes of the data after it (a label of its own) are not the rts's.
        {0xE00D, "0013 E00D 39                         rts"},
    };
    for (const Case& c : cases) {
        const int n = index.search_for(c.address);
        // A negative result means no line was found; it has to stop the test before the cast to
        // size_t turns it into a huge index.
        ASSERT_GE(n, 0) << std::hex << c.address;
        EXPECT_EQ(index.line(std::size_t(n)), c.line);
    }
    EXPECT_LT(index.search_for(0xE00E), 0);  // the table's data
    // Lines without code keep their place (line 11's comment is the listing's eleventh line).
    std::istringstream lines(index.text());
    std::string l;
    for (int i = 0; i < 11; ++i) std::getline(lines, l);
    EXPECT_EQ(l, "0011                         ; doubles A");
    const ListingLabel* twice = index.find_label("twice");
    ASSERT_TRUE(twice);
    EXPECT_EQ(twice->address, 0xE00C);
    const ListingLabel* table = index.find_label("table");  // data: from the symbol table
    ASSERT_TRUE(table);
    EXPECT_EQ(table->address, 0xE00E);
    const ListingLabel* regs = index.find_label("REGS");
    ASSERT_TRUE(regs);
    EXPECT_TRUE(regs->equate);
}

TEST(Elf, WithoutALineTableOrListingTheSymbolsStillServe) {
    ElfFolder f;
    // Without -g there is no line table, so no line is mapped and the result is 0. The index still
    // opens, with its labels taken from the symbols.
    const std::string elf = f.build("plain", test::elf_sample_source, false);
    ASSERT_FALSE(elf.empty());
    RecordingHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    ListingIndex index;
    EXPECT_EQ(map_file(index, elf, false, loaded_image(m), host), 0u);
    EXPECT_TRUE(index.open());
    ASSERT_TRUE(index.find_label("twice"));
    EXPECT_EQ(index.find_label("twice")->address, 0xE00C);
}

TEST(Elf, AMissingSourceLeavesTheCodeLinesWithoutText) {
    ElfFolder f;
    const std::string elf = f.build("sample", test::elf_sample_source);
    ASSERT_FALSE(elf.empty());
    // The source may go only after the build has read it. Line numbers, addresses and bytes still
    // come from the ELF file; only the text column is left blank.
    std::filesystem::remove(f.path("sample.s"));
    ListingIndex index;
    ASSERT_EQ(map_elf(index, elf, true), 8u);
    EXPECT_EQ(index.source_name(), "");
    EXPECT_EQ(index.line(std::size_t(index.search_for(0xE005))), "0006 E005 8D 05              ");
}

TEST(Elf, LoadsIntoMemoryWithTheLoadMapAndEntry) {
    ElfFolder f;
    const std::string elf = f.build("sample", test::elf_sample_source);
    ASSERT_FALSE(elf.empty());
    RecordingHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    // The callback keeps the last figure it was told. It must end at the total program_count_lines
    // gives, here 2, as many as the program has segments.
    std::size_t progress = 0;
    const std::optional<ProgramLoad> load = load_program_file(m, elf, true, [&](std::size_t n) { progress = n; });
    ASSERT_TRUE(load);
    EXPECT_EQ(load->entry, 0xE000);
    // The vectors segment is 0x2A bytes long: .org skips 0x28 from $FFD6 to $FFFE, and the reset
    // vector's word adds 2.
    EXPECT_EQ(load->srec.bytes, 0x11u + 0x2Au);
    EXPECT_EQ(progress, 2u);
    EXPECT_EQ(program_count_lines(elf), 2u);
    EXPECT_EQ(m.peek(0xE005), 0x8D);
    // The reset vector holds _start, $E000, high byte first.
    EXPECT_EQ(m.peek(0xFFFE), 0xE0);
    EXPECT_EQ(m.peek(0xFFFF), 0x00);
    EXPECT_TRUE(m.map[0xE][0]);
    EXPECT_FALSE(m.map[0xD][0xF]);
}

TEST(Elf, FilesThatAreNoLinked68HC11ProgramAreRefusedWithTheirReason) {
    ElfFolder f;
    const std::string elf = f.build("sample", test::elf_sample_source);
    ASSERT_FALSE(elf.empty());
    const std::string good = slurp(elf);
    // The first program header (ELF32, big-endian): e_phoff at 0x1C, p_offset +4, p_paddr +12.
    const std::size_t ph = (uint8_t(good[0x1C]) << 24 | uint8_t(good[0x1D]) << 16 | uint8_t(good[0x1E]) << 8 | uint8_t(good[0x1F]));
    // Each copy starts from the good program and has one field changed, so the reason reported can
    // only come from that field.
    std::string past_end = good, outside = good, other_machine = good;
    // $FFF8 + 17 bytes would end at $10009, beyond the 64K address space.
    put32(past_end, ph + 12, 0xFFF8);      // 0x11 bytes from $FFF8
    put32(outside, ph + 4, 0x7FFFFFF0);    // far beyond the file's end
    other_machine[0x12] = 0, other_machine[0x13] = 3;  // EM_386
    struct Case {
        std::string name, bytes, reason;
    };
    // An ELF32 header is 52 bytes, so 40 cut it short. The object file is the sample.o that
    // build() left in the folder. The magic is written as two literals because E would otherwise
    // be read as a further digit of the \x7f escape.
    const Case cases[] = {
        {"S-records", "S1130000\n", "it is no ELF file"},
        {"the header cut short", good.substr(0, 40), "its ELF header is damaged"},
        {"magic alone", "\x7f" "ELF", "its ELF header is damaged"},
        {"another machine", other_machine, "it is no 68HC11 ELF program"},
        {"an object file", slurp(f.path("sample.o")), "it is an object file, not a linked program (link it with m68hc11-ld)"},
        {"a segment past $FFFF", past_end, "its segment 0 (at $FFF8, 17 bytes) runs past $FFFF"},
        {"a segment outside the file", outside, "its segment 0 lies outside the file"},
        {"cut after the headers", good.substr(0, 0x200), "its segment 0 lies outside the file"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(read_elf(c.bytes, error)) << c.name;
        EXPECT_EQ(error, c.reason) << c.name;
    }
    // Through the loader, the reason comes with the refusal and nothing is written.
    const std::string bad = f.write("bad.elf", past_end);
    RecordingHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    std::string reason;
    // The empty braces pass no progress callback; the reason is asked for through the last
    // argument.
    EXPECT_FALSE(load_program_file(m, bad, true, {}, &reason));
    EXPECT_EQ(reason, "its segment 0 (at $FFF8, 17 bytes) runs past $FFFF");
    EXPECT_FALSE(m.map[0xE][0]);
    EXPECT_FALSE(program_count_lines(bad, &reason));
}

}  // namespace
}  // namespace korvu
