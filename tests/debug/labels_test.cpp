// The labels of a listing: the place of their line, or for a label alone on its line the place
// of the next line with code; in an m68hc11-as listing the symbol table, placed with its
// sections.
#include "debug/labels.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/loader/s19_image.h"

namespace korvu::debug {
namespace {

std::string standard_line(const std::string& number, const std::string& addr, const std::string& code,
                          const std::string& source) {
    std::string l = number + " " + addr + " " + code;
    l.resize(29, ' ');
    return l + source + "\n";
}

TEST(Labels, ALabelAloneOnItsLineNamesTheNextCode) {
    const std::string text = standard_line("0001", "    ", "", "* a comment") +
                             standard_line("0002", "    ", "", "REGS EQU $1000") +
                             standard_line("0003", "c000", "86 41", "first ldaa #$41") +
                             standard_line("0004", "    ", "", "alone") + standard_line("0005", "    ", "", "also:") +
                             standard_line("0006", "c002", "01", " nop") + standard_line("0007", "c003", "01", "last: nop") +
                             standard_line("0008", "c003", "01", "first nop");  // the first definition counts
    ListingIndex index;
    index.build(text, ListingLayout::standard);
    Labels labels;
    labels.build(index, text);
    std::vector<std::pair<std::string, int>> got;
    for (const Label& l : labels.all()) got.emplace_back(l.name, l.address);
    const std::vector<std::pair<std::string, int>> want = {
        {"REGS", 0x1000}, {"first", 0xC000}, {"alone", 0xC002}, {"also", 0xC002}, {"last", 0xC003}};
    EXPECT_EQ(got, want);
    EXPECT_EQ(labels.find("last"), 0xC003);
    ASSERT_NE(labels.containing(0xC002), nullptr);
    EXPECT_EQ(labels.containing(0xC002)->name, "alone");
}

// The symbol table knows a label that stands alone on its line, as one beside its instruction;
// a label of code that fits nowhere in memory has no address.
TEST(Labels, AGasListingsLabelsComeWithTheirSectionsPlace) {
    const std::string data = std::string(KORVU_SOURCE_DIR) + "/tests/loader/data/";
    test::S19Image image(data + "sections.s19", 0x41);
    LoadedImage li{[&](uint16_t a) { return image.mem[a]; }, [&](uint16_t a) { return image.loaded[a]; }};
    std::string text = test::read_text(data + "sections.lst");
    std::string alone = text;
    alone.replace(alone.find("show:   staa count"), 18, "        staa count");
    alone.insert(alone.find("  13 "), "  12                 \tshow:\n");
    for (const std::string& t : {text, alone}) {
        ListingIndex index;
        index.build(t, ListingLayout::standard, &li);
        ASSERT_TRUE(index.in_sync());
        Labels labels;
        labels.build(index, t);
        EXPECT_EQ(labels.find("_start"), 0xE000);
        EXPECT_EQ(labels.find("loop"), 0xE008);
        EXPECT_EQ(labels.find("show"), 0xE013);
        EXPECT_EQ(labels.find("table"), 0xE018);
    }
    std::string edited = text;
    edited[edited.find("000e 5A") + 5] = '4';  // decb became deca
    ListingIndex index;
    index.build(edited, ListingLayout::standard, &li);
    ASSERT_FALSE(index.in_sync());
    Labels labels;
    labels.build(index, edited);
    EXPECT_FALSE(labels.find("loop").has_value());
}

}  // namespace
}  // namespace korvu::debug
