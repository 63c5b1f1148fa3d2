#include "loader/listing.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>

#include "loader/file_names.h"
#include "tests/loader/s19_image.h"
#include "tests/recording_host.h"

namespace korvu {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::S19Image;

const std::string conformance = std::string(KORVU_SHARED_DIR) + "/conformance/";
const std::string fixtures = std::string(KORVU_SOURCE_DIR) + "/tests/loader/data/";

std::string standard_line(const std::string& number, const std::string& addr,
                          const std::string& code, const std::string& source) {
    std::string l = number + " " + addr + " " + code;
    l.resize(29, ' ');
    return l + source + "\n";
}

TEST(ListingIndex, FixedLayoutsIndexOnlyCodeLines) {
    struct Case {
        std::string line;
        ListingLayout layout;
        int address;  // -1: not indexed
    };
    std::string long_comment(131, ' ');
    long_comment[0] = '*';
    const Case cases[] = {
        {standard_line("0012", "c010", "86 41", "loop ldaa #$41"), ListingLayout::standard, 0xC010},
        {standard_line("0013", "c012", "", "* comment"), ListingLayout::standard, -1},
        {standard_line("0014", "C0a2", "01", "nop"), ListingLayout::standard, 0xC0A2},
        {"0015 c014\n", ListingLayout::standard, -1},                // ends before the code column
        {"0016 cz14 86 41    bad digits\n", ListingLayout::standard, -1},
        {"                   title line\n", ListingLayout::standard, -1},
        // Whole lines are read: the tail of a long line is not a line of its own.
        {"*" + long_comment + standard_line("0017", "c020", "86 41", "x"), ListingLayout::standard, -1},
        {" C010 8641             LOOP LDAA #$41\n", ListingLayout::pe, 0xC010},
        {" C010    8641          no code at column 7\n", ListingLayout::pe, -1},
        {" c0Z0 8641             bad digits\n", ListingLayout::pe, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ListingIndex index;
        index.build(c.line, c.layout);
        EXPECT_EQ(index.layout(), c.layout);
        if (c.address < 0) {
            EXPECT_EQ(index.size(), 0u);
            for (uint16_t a : {0xC010, 0xC014, 0xC020}) EXPECT_EQ(index.search_for(a), -1);
        } else {
            ASSERT_EQ(index.size(), 1u);
            EXPECT_EQ(index.address(0), c.address);
            EXPECT_EQ(index.search_for(uint16_t(c.address)), 0);
            EXPECT_EQ(index.line(0), c.line.substr(0, c.line.size() - 1));
        }
    }
}

TEST(ListingIndex, FirstLineOfAnAddressWinsAndOthersAreAbsent) {
    std::string text = standard_line("0001", "c000", "86 41", "first ldaa #$41") +
                       standard_line("0002", "c002", "01", "nop") +
                       standard_line("0003", "c000", "86 42", "again ldaa #$42");
    ListingIndex index;
    ASSERT_EQ(index.build(text, ListingLayout::standard), 3u);
    EXPECT_EQ(index.search_for(0xC000), 0);
    EXPECT_EQ(index.search_for(0xC002), 1);
    EXPECT_EQ(index.search_for(0xC001), -1);
    EXPECT_EQ(index.search_for(0x0000), -1);
    EXPECT_EQ(index.search_for(0xFFFF), -1);
    EXPECT_NE(index.line(0).find("first"), std::string_view::npos);
}

// A label followed by an operand that begins with a comma (an empty first word) is a label of
// its own line, and reading it stays inside the text.
TEST(ListingIndex, ALabelBeforeACommaOperand) {
    ListingIndex index;
    index.build(standard_line("0001", "c000", "a6 00", "odd ,x") + standard_line("0002", "c002", "01", " nop"),
                ListingLayout::standard);
    ASSERT_EQ(index.labels().size(), 1u);
    EXPECT_EQ(index.labels()[0].name, "odd");
    EXPECT_EQ(index.labels()[0].address, 0xC000) << "not alone: its own line's address";
}

// A label names the address of its line, or, alone on its line, of the next line with code.
TEST(ListingIndex, LabelsOfTheFixedLayouts) {
    std::string text = standard_line("0001", "    ", "", "* a comment") + standard_line("0002", "    ", "", "REGS EQU $1000") +
                       standard_line("0003", "c000", "86 41", "first ldaa #$41") + standard_line("0004", "c002", "", "alone") +
                       standard_line("0005", "    ", "", "also: * two labels for one place") +
                       standard_line("0006", "c002", "01", " nop") + standard_line("0007", "c003", "01", "last: nop") +
                       standard_line("0008", "c003", "01", "first nop") +  // the first definition counts
                       standard_line("0009", "    ", "", ",x") + standard_line("0010", "    ", "", "odd ,x");  // no names
    ListingIndex index;
    index.build(text, ListingLayout::standard);
    std::vector<std::pair<std::string, int>> labels;
    for (const ListingLabel& l : index.labels()) labels.emplace_back(l.name, l.address);
    const std::vector<std::pair<std::string, int>> want = {{"first", 0xC000}, {"alone", 0xC002}, {"also", 0xC002}, {"last", 0xC003}};
    EXPECT_EQ(labels, want);
    ASSERT_NE(index.find_label("last:"), nullptr);
    EXPECT_EQ(index.find_label("last:")->address, 0xC003);
    EXPECT_EQ(index.find_label("REGS"), nullptr);  // a value, not a place
    EXPECT_EQ(index.find_label("Last"), nullptr);  // spelt exactly
    index.release();
    EXPECT_TRUE(index.labels().empty());
}

TEST(ListingIndex, TablesGrowByBlocksOf1280) {
    for (std::size_t lines : {1279u, 1280u, 2560u}) {
        SCOPED_TRACE(lines);
        std::string text;
        for (std::size_t n = 0; n < lines; ++n) {
            char addr[24];
            std::snprintf(addr, sizeof addr, "%04zx", n);
            text += standard_line("0001", addr, "01", "nop");
        }
        ListingIndex index;
        ASSERT_EQ(index.build(text, ListingLayout::standard), lines);
        int want_pass = int(lines / ListingIndex::block) + 1;
        EXPECT_EQ(index.pass(), want_pass);
        EXPECT_GE(index.capacity(), std::size_t(want_pass) * ListingIndex::block);
        EXPECT_EQ(index.search_for(uint16_t(lines - 1)), int(lines - 1));
        EXPECT_EQ(index.search_for(uint16_t(lines)), -1);  // never past the indexed lines
    }
}

TEST(ListingIndex, ReleaseIsSafeTwice) {
    ListingIndex index;
    index.build(standard_line("0001", "c000", "01", "nop"), ListingLayout::standard);
    EXPECT_TRUE(index.open());
    index.release();
    index.release();
    EXPECT_FALSE(index.open());
    EXPECT_EQ(index.size(), 0u);
    EXPECT_EQ(index.search_for(0xC000), -1);
}

TEST(ListingIndex, RecognisesTheGasLayoutByItsShape) {
    std::string gas = "M68HC11 GAS  t.s \t\t\tpage 1\n\n\n   1                 \t        .sect .text\n"
                      "   3 0000 8E 00 FF    \t_start: lds  #0x00ff\n";
    EXPECT_EQ(detect_layout(gas, ListingLayout::standard), ListingLayout::debian);
    EXPECT_EQ(detect_layout(gas, ListingLayout::pe), ListingLayout::debian);
    std::string fixed = standard_line("0012", "c010", "86 41", "\tldaa #$41");  // a tab in the source
    EXPECT_EQ(detect_layout(fixed, ListingLayout::standard), ListingLayout::standard);
    EXPECT_EQ(detect_layout(" C010 8641             LOOP\tLDAA\n", ListingLayout::pe), ListingLayout::pe);
}

// The stop address and every instruction that each conformance program executes from its loaded
// code has its listing line, at the section offset the listing gives plus $E000, where the code was loaded.
TEST(ListingIndex, GasListingsOfTheConformanceProgramsAreRelocatedToTheirLoadAddress) {
    std::size_t programs = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(conformance)) {
        if (e.path().extension() != ".lst") continue;
        std::string base = conformance + e.path().stem().string();
        SCOPED_TRACE(base);
        ++programs;
        for (uint8_t fill : {0x00, 0x41}) {
            S19Image image(base + ".s19", fill);
            LoadedImage li{[&](uint16_t a) { return image.mem[a]; },
                           [&](uint16_t a) { return image.page_loaded(a); }};
            ListingIndex index;
            std::string text = read_text(base + ".lst");
            index.build(text, ListingLayout::standard, &li);
            ASSERT_EQ(index.layout(), ListingLayout::debian);
            ASSERT_TRUE(index.in_sync());
            ASSERT_GT(index.size(), 0u);
            for (const SectionPlacement& p : index.sections())
                if (p.name == ".text") {
                    EXPECT_EQ(p.base, 0xE000);
                }

            static const std::regex code_line(R"(^ *\d+ ([0-9a-f]{4}) ([0-9A-F]{2}))");
            for (std::size_t n = 0; n < index.size(); ++n) {
                std::string line(index.line(n));
                std::smatch m;
                ASSERT_TRUE(std::regex_search(line, m, code_line)) << line;
                EXPECT_EQ(index.address(n), 0xE000 + std::stoul(m[1], nullptr, 16)) << line;
                EXPECT_EQ(image.mem[index.address(n)], std::stoul(m[2], nullptr, 16)) << line;
            }
            std::ifstream trace(base + ".trace");
            std::string row;
            std::size_t steps = 0;
            while (std::getline(trace, row)) {
                if (row.empty() || row[0] == '#') continue;
                uint16_t pc = uint16_t(std::stoul(row.substr(0, 4), nullptr, 16));
                if (!image.loaded[pc]) continue;  // code the program wrote into RAM itself
                ASSERT_GE(index.search_for(pc), 0) << row;
                ++steps;
            }
            EXPECT_GT(steps, 1u);
        }
    }
    EXPECT_GE(programs, 10u);
}

struct SectionsFixture : ::testing::Test {
    S19Image image{fixtures + "sections.s19", 0x41};
    std::string text = read_text(fixtures + "sections.lst");

    const SectionPlacement* section(const ListingIndex& index, const std::string& name) {
        for (const SectionPlacement& p : index.sections())
            if (p.name == name) return &p;
        return nullptr;
    }
};

TEST_F(SectionsFixture, EachSectionGoesWhereItsBytesWereLoaded) {
    const std::pair<const char*, std::function<bool(uint16_t)>> masks[] = {
        {"per byte", [&](uint16_t a) { return image.loaded[a]; }},
        {"per page", [&](uint16_t a) { return image.page_loaded(a); }},
    };
    for (const auto& [what, mask] : masks) {
        SCOPED_TRACE(what);
        LoadedImage li{[&](uint16_t a) { return image.mem[a]; }, mask};
        ListingIndex index;
        index.build(text, ListingLayout::standard, &li);
        ASSERT_TRUE(index.in_sync());
        ASSERT_NE(section(index, ".text"), nullptr);
        EXPECT_EQ(section(index, ".text")->base, 0xE000);
        EXPECT_EQ(section(index, ".data")->base, 0xE018);
        EXPECT_TRUE(section(index, ".vectors")->placed);
        EXPECT_EQ(section(index, ".vectors")->base, 0xFFFE);

        // jsr show: BD 00 00 in the listing, BD E0 13 in memory.
        int n = index.search_for(0xE00A);
        ASSERT_GE(n, 0);
        std::optional<SourceFields> f = parse(index.line(std::size_t(n)), index.layout());
        ASSERT_TRUE(f);
        EXPECT_EQ(f->opcode, "jsr");
        EXPECT_EQ(f->operand, "show");
        n = index.search_for(0xE016);
        ASSERT_GE(n, 0);
        f = parse(index.line(std::size_t(n)), index.layout());
        EXPECT_EQ(f->opcode, "abx");
        EXPECT_EQ(f->operand, std::string(8, ' '));
        EXPECT_GE(index.search_for(0xFFFE), 0);
        n = index.search_for(0xE018);
        ASSERT_GE(n, 0);
        EXPECT_EQ(parse(index.line(std::size_t(n)), index.layout())->label, "table:");
        EXPECT_EQ(index.search_for(0xE001), -1);  // inside an instruction
    }
}

// The vector's ".word _start" reads 00 00 in the listing; the symbol table says where _start is,
// so once the code is placed the word is known (E0 00) and found even without a load map.
// In an m68hc11-as listing a label ends in a colon; the symbol table has the last word, and
// without it the source lines tell, a label alone on its line naming the next instruction.
TEST_F(SectionsFixture, LabelsOfAGasListing) {
    LoadedImage li{[&](uint16_t a) { return image.mem[a]; }, [&](uint16_t a) { return image.loaded[a]; }};
    std::string alone = text;
    alone.replace(alone.find("show:   staa count"), 18, "        staa count");
    alone.insert(alone.find("  13 "), "  12                 \tshow:\n");
    for (const std::string& t : {text, alone, alone.substr(0, alone.find("DEFINED SYMBOLS"))}) {
        ListingIndex index;
        index.build(t, ListingLayout::standard, &li);
        ASSERT_TRUE(index.in_sync());
        const std::pair<const char*, int> want[] = {{"_start", 0xE000}, {"loop", 0xE008}, {"show", 0xE013}, {"table", 0xE018}};
        for (const auto& [name, addr] : want) {
            SCOPED_TRACE(name);
            const ListingLabel* l = index.find_label(name);
            ASSERT_NE(l, nullptr);
            EXPECT_EQ(l->address, addr);
            EXPECT_TRUE(l->placed);
        }
    }
    // Code that fits nowhere: its labels are known, but not placed.
    std::string edited = text;
    edited[edited.find("000e 5A") + 5] = '4';
    ListingIndex index;
    index.build(edited, ListingLayout::standard, &li);
    ASSERT_FALSE(index.in_sync());
    ASSERT_NE(index.find_label("loop"), nullptr);
    EXPECT_FALSE(index.find_label("loop")->placed);
}

TEST_F(SectionsFixture, AddressWordsAreWorkedOutFromTheSymbolTable) {
    S19Image zeros(fixtures + "sections.s19", 0x00);
    LoadedImage li{[&](uint16_t a) { return zeros.mem[a]; }, {}};
    // Addends count modulo 2^16 like the word itself, however large.
    for (const char* operand : {"_start", "_start-2147483648", "_start+4294967296", "_start-65536"}) {
        SCOPED_TRACE(operand);
        std::string edited = text;
        edited.replace(edited.find(".word _start"), 12, std::string(".word ") + operand);
        ListingIndex index;
        index.build(edited, ListingLayout::standard, &li);
        EXPECT_TRUE(index.in_sync());
        EXPECT_EQ(section(index, ".vectors")->base, 0xFFFE);
        EXPECT_EQ(section(index, ".vectors")->agreeing, 2u);
        EXPECT_GE(index.search_for(0xFFFE), 0);
    }
}

TEST_F(SectionsFixture, DataThatFitsManyPlacesIsLeftOutAndCodeStillShown) {
    // Without the symbol table and a load map, "00 00" fits wherever memory holds zeros.
    std::string no_symbols = text.substr(0, text.find("DEFINED SYMBOLS"));
    S19Image zeros(fixtures + "sections.s19", 0x00);
    LoadedImage li{[&](uint16_t a) { return zeros.mem[a]; }, {}};
    ListingIndex index;
    index.build(no_symbols, ListingLayout::standard, &li);
    EXPECT_TRUE(index.in_sync());
    EXPECT_FALSE(section(index, ".vectors")->placed);
    EXPECT_EQ(index.search_for(0xFFFE), -1);
    EXPECT_GE(index.search_for(0xE000), 0);
}

TEST_F(SectionsFixture, CodeThatFitsNowhereIsOutOfSyncAndNotShown) {
    // The listing of an edited program: decb (5A) became deca (4A).
    std::string edited = text;
    std::size_t at = edited.find("000e 5A");
    ASSERT_NE(at, std::string::npos);
    edited[at + 5] = '4';
    LoadedImage li{[&](uint16_t a) { return image.mem[a]; }, [&](uint16_t a) { return image.loaded[a]; }};
    ListingIndex index;
    index.build(edited, ListingLayout::standard, &li);
    EXPECT_FALSE(index.in_sync());
    EXPECT_FALSE(section(index, ".text")->placed);
    for (uint16_t a = 0xE000; a < 0xE018; ++a) EXPECT_EQ(index.search_for(a), -1);
}

// Listing lines of m68hc11-as: "   4 0000 8E 00 FF    <TAB>_start: lds #0x00ff".
std::string gas_line(int number, const std::string& offset, const std::string& code, const std::string& source) {
    char head[16];
    std::snprintf(head, sizeof head, "%4d ", number);
    return head + offset + " " + code + "\t" + source + "\n";
}

// Lines the parser met only in fuzzed listings: an offset whose bytes run past 32 bits, an
// operand field that starts with a comma.
TEST(ListingIndex, GasLinesAtTheEdgesOfTheirFields) {
    std::vector<uint8_t> mem(0x10000, 0x01);
    LoadedImage li{[&](uint16_t a) { return mem[a]; }, {}};
    ListingIndex index;
    index.build(gas_line(1, "0000", "01", "nop") + gas_line(2, "ffffffff", "01 01", "nop"),
                ListingLayout::standard, &li);
    EXPECT_EQ(index.layout(), ListingLayout::debian);
    EXPECT_FALSE(index.in_sync());  // the section does not fit 64 K
    EXPECT_EQ(index.size(), 0u);

    mem[0x4000] = 0x6E;
    index.build(gas_line(1, "0000", "6E 00", ",x"), ListingLayout::standard, &li);
    ASSERT_TRUE(index.in_sync());
    EXPECT_EQ(index.search_for(0x4000), 0);  // an instruction: its opcode placed it
}

// Memory that repeats itself keeps many bases alive: a run of NOPs fits wherever memory holds
// NOPs, and only the bytes that are not opcodes tell the places apart.
TEST(ListingIndex, SectionsInMemoryThatRepeatsItself) {
    std::vector<uint8_t> mem(0x10000, 0x01);
    LoadedImage li{[&](uint16_t a) { return mem[a]; }, {}};
    auto offset = [](int k) {
        char text[8];
        std::snprintf(text, sizeof text, "%04x", k);
        return std::string(text);
    };
    // `count` NOPs, then a ".byte" line with `tail` when there is one.
    auto listing = [&](int count, const std::string& tail) {
        std::string text;
        for (int k = 0; k < count; ++k) text += gas_line(k + 1, offset(k), "01", "nop");
        return tail.empty() ? text : text + gas_line(count + 1, offset(count), tail, ".byte 0");
    };
    ListingIndex index;
    index.build(listing(300, ""), ListingLayout::standard, &li);
    EXPECT_FALSE(index.in_sync());  // fits everywhere alike

    // The data after the NOPs is in memory once; elsewhere only the NOPs agree.
    std::string tail;
    for (uint32_t a = 0x9000; a < 0x9010; ++a) {
        mem[a] = uint8_t(0x80 + a);
        char byte[4];
        std::snprintf(byte, sizeof byte, "%s%02X", tail.empty() ? "" : " ", mem[a]);
        tail += byte;
    }
    index.build(listing(300, tail), ListingLayout::standard, &li);
    ASSERT_TRUE(index.in_sync());
    ASSERT_EQ(index.sections().size(), 1u);
    EXPECT_EQ(index.sections()[0].base, 0x9000 - 300);
    EXPECT_EQ(index.sections()[0].agreeing, 316u);

    // An opcode that memory holds in one place decides at once.
    mem[0x2000 + 299] = 0x39;
    std::string text = listing(299, "") + gas_line(300, offset(299), "39", "rts");
    index.build(text, ListingLayout::standard, &li);
    ASSERT_TRUE(index.in_sync());
    EXPECT_EQ(index.sections()[0].base, 0x2000);
}

// map_file: the listing beside the program, found in any case, its stamps compared.
struct MapFileFixture : ::testing::Test {
    // The process in the name: test runs of other build folders on the machine use the same
    // seed and test names at the same time.
    fs::path dir = fs::temp_directory_path() /
                   ("korvu_listing_" + std::to_string(::getpid()) + "_" +
                    std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    test::RecordingHost host;
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    void write(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
};

TEST_F(MapFileFixture, FixedLayoutStampsDecideTheWarning) {
    write("PROG.S19", "S9030000FC\n");
    write("prog.lst", standard_line("0001", "c000", "01", "nop"));
    auto t = fs::last_write_time(dir / "PROG.S19");
    for (int delta : {0, 1}) {
        SCOPED_TRACE(delta);
        host.clear();
        fs::last_write_time(dir / "prog.lst", t + std::chrono::seconds(delta));
        ListingIndex index;
        EXPECT_EQ(map_file(index, (dir / "PROG.S19").string(), false, {}, host), 1u);
        EXPECT_EQ(index.search_for(0xC000), 0);
        if (delta == 0)
            EXPECT_TRUE(host.messages().empty());
        else
            EXPECT_EQ(host.panels(PanelKind::warning), test::Messages{std::string(listing_out_of_sync)});
    }
}

TEST_F(MapFileFixture, NoListingMeansNoIndex) {
    write("prog.s19", "S9030000FC\n");
    ListingIndex index;
    EXPECT_EQ(map_file(index, (dir / "prog.s19").string(), false, {}, host), 0u);
    EXPECT_FALSE(index.open());
    EXPECT_TRUE(host.messages().empty());
}

TEST_F(MapFileFixture, GasListingIsJudgedByItsContentNotItsStamp) {
    std::string s19 = read_text(fixtures + "sections.s19");
    write("sections.s19", s19);
    std::string lst = read_text(fixtures + "sections.lst");
    write("SECTIONS.LST", lst);
    fs::last_write_time(dir / "SECTIONS.LST", fs::last_write_time(dir / "sections.s19") - std::chrono::seconds(5));
    S19Image image(fixtures + "sections.s19", 0x41);
    LoadedImage li{[&](uint16_t a) { return image.mem[a]; }, [&](uint16_t a) { return image.loaded[a]; }};
    ListingIndex index;
    EXPECT_GT(map_file(index, (dir / "sections.s19").string(), false, li, host), 0u);
    EXPECT_TRUE(host.messages().empty());

    image.mem[0xE00E] = 0x4A;  // memory no longer holds the listed program
    map_file(index, (dir / "sections.s19").string(), false, li, host);
    EXPECT_TRUE(index.open());
    EXPECT_EQ(index.search_for(0xE000), -1);
    EXPECT_EQ(host.panels(PanelKind::warning), test::Messages{std::string(listing_out_of_sync)});
}

TEST_F(MapFileFixture, GasListingBeyond64KIsOutOfSync) {
    write("prog.s19", "S104000001FA\nS9030000FC\n");
    write("prog.lst", gas_line(1, "0000", "01", "nop") + gas_line(2, "ffffffff", "01", "nop"));
    S19Image image((dir / "prog.s19").string(), 0x01);
    LoadedImage li{[&](uint16_t a) { return image.mem[a]; }, {}};
    ListingIndex index;
    EXPECT_EQ(map_file(index, (dir / "prog.s19").string(), false, li, host), 0u);
    EXPECT_EQ(host.panels(PanelKind::warning), test::Messages{std::string(listing_out_of_sync)});
}

TEST(FileNames, ListingAndBaseNames) {
    EXPECT_EQ(listing_name("prog.s19"), "prog.lst");
    EXPECT_EQ(listing_name("dir/PROG.S19"), "dir/PROG.lst");
    EXPECT_EQ(listing_name("prog"), "prog.lst");
    EXPECT_EQ(listing_name("prog.s"), "prog.s.lst");
    EXPECT_EQ(base_name("dir.v2/prog.s19"), "dir.v2/prog");
    EXPECT_EQ(base_name("my.prog.s19"), "my.prog");
    EXPECT_EQ(base_name("dir.v2/prog"), "dir.v2/prog");
    EXPECT_EQ(base_name(".hidden"), ".hidden");
    EXPECT_TRUE(has_extension("a/b.sav"));
    EXPECT_FALSE(has_extension("a.b/test"));
}

}  // namespace
}  // namespace korvu
