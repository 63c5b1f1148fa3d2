// The listing index on a machine the program was really loaded into: the S-record loader writes
// memory and the load map, and the index places the sections of the example's listing there.
#include <gtest/gtest.h>

#include "cpu/machine.h"
#include "loader/listing.h"
#include "loader/srecord.h"
#include "tests/recording_host.h"

namespace korvu {
namespace {

TEST(ListingOnMachine, TheExampleShowsASourceLineForItsCodeAndVectors) {
    test::RecordingHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    m.place_eeprom(0x0F);
    m.pwr_reset();
    std::string s19 = std::string(KORVU_SOURCE_DIR) + "/examples/demo.s19";
    ASSERT_TRUE(load_srecord_file(m, s19, true));
    host.clear();

    LoadedImage image{[&](uint16_t a) { return m.peek(a); },
                      [&](uint16_t a) { return m.map[a >> 12][(a >> 8) & 0xF]; }};
    ListingIndex index;
    ASSERT_GT(map_file(index, s19, false, image, host), 0u);
    EXPECT_TRUE(host.messages().empty());
    EXPECT_EQ(index.layout(), ListingLayout::debian);
    for (const SectionPlacement& p : index.sections()) {
        SCOPED_TRACE(p.name);
        EXPECT_TRUE(p.placed);
        if (p.name == ".text") {
            EXPECT_EQ(p.base, 0xE000);
        }
        if (p.name == ".vectors") {
            EXPECT_EQ(p.base, 0xFFD6);
        }
    }
    int n = index.search_for(0xE000);
    ASSERT_GE(n, 0);
    std::optional<SourceFields> f = parse(index.line(std::size_t(n)), index.layout());
    ASSERT_TRUE(f);
    EXPECT_EQ(f->label, "_start:");
    EXPECT_EQ(f->opcode, "lds");
    EXPECT_GE(index.search_for(0xFFFE), 0);  // the reset vector's line
}

}  // namespace
}  // namespace korvu
