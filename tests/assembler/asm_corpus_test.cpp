// Every program of the shared corpus of others' Motorola-syntax sources assembles to the memory
// image of the S-records its author's assembler made, byte for byte and address for address;
// its S-records load through KORVU's loader to the same image; and its listing, read by the
// listing index, puts each code line at the address of its bytes and each label at its value.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "assembler/source_assembler.h"
#include "assembler/source_listing.h"
#include "loader/listing.h"
#include "loader/srecord.h"
#include "tests/loader/s19_image.h"
#include "tests/recording_host.h"

namespace korvu::test {
namespace {

namespace fs = std::filesystem;

const fs::path corpus_dir = fs::path(KORVU_SHARED_DIR) / "asm-corpus";

struct Program {
    std::string name;
    fs::path source;
    fs::path srecords;
};

void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

std::string lower_extension(const fs::path& p) {
    std::string e = p.extension().string();
    std::transform(e.begin(), e.end(), e.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return e;
}

std::vector<Program> programs() {
    std::vector<Program> out;
    if (!fs::is_directory(corpus_dir)) return out;
    for (const auto& dir : fs::directory_iterator(corpus_dir)) {
        if (!dir.is_directory()) continue;
        Program p{dir.path().filename().string(), {}, {}};
        for (const auto& f : fs::directory_iterator(dir.path())) {
            if (lower_extension(f.path()) == ".asm") p.source = f.path();
            if (lower_extension(f.path()) == ".s19") p.srecords = f.path();
        }
        if (!p.source.empty() && !p.srecords.empty()) out.push_back(p);
    }
    std::sort(out.begin(), out.end(), [](const Program& a, const Program& b) { return a.name < b.name; });
    return out;
}

// The image korvu-as made: address -> byte, a later byte over an earlier one as a loader writes.
std::map<uint16_t, uint8_t> image_of(const assembler::SourceResult& r) {
    std::map<uint16_t, uint8_t> m;
    for (const assembler::ImageChunk& c : r.image)
        for (std::size_t i = 0; i < c.bytes.size(); ++i) m[uint16_t(c.address + i)] = c.bytes[i];
    return m;
}

std::map<uint16_t, uint8_t> image_of(const S19Image& s) {
    std::map<uint16_t, uint8_t> m;
    for (uint32_t a = 0; a < 0x10000; ++a)
        if (s.loaded[a]) m[uint16_t(a)] = s.mem[a];
    return m;
}

TEST(AsmCorpus, IsPresent) {
    ASSERT_TRUE(fs::is_directory(corpus_dir)) << corpus_dir << " is missing";
    EXPECT_GE(programs().size(), 20u);
}

class AsmCorpus : public ::testing::TestWithParam<Program> {};

TEST_P(AsmCorpus, AssemblesToTheOriginalImage) {
    const Program& p = GetParam();
    const assembler::SourceResult r = assembler::assemble_file(p.source.string());
    for (const assembler::Diagnostic& d : r.diagnostics)
        if (!d.warning) ADD_FAILURE() << d.format();
    ASSERT_TRUE(r.ok());
    const std::map<uint16_t, uint8_t> ours = image_of(r);
    const std::map<uint16_t, uint8_t> theirs = image_of(S19Image(p.srecords.string(), 0));
    ASSERT_FALSE(theirs.empty());
    for (const auto& [a, v] : theirs) {
        auto it = ours.find(a);
        ASSERT_NE(it, ours.end()) << "no byte at $" << std::hex << a;
        ASSERT_EQ(int(it->second), int(v)) << "at $" << std::hex << a;
    }
    EXPECT_EQ(ours.size(), theirs.size()) << "bytes at addresses the original leaves alone";

    // The S-records written load through the project's loader, every record accepted.
    RecordingHost host;
    Machine m(host);
    m.mm(0, 0, 2);
    const SrecResult load = load_srecord_text(m, assembler::srecords(r.image, r.start.value_or(0)), true);
    EXPECT_EQ(load.errors, 0u);
    EXPECT_EQ(load.bytes, ours.size());
    for (const auto& [a, v] : ours) ASSERT_EQ(int(m.peek(a)), int(v)) << "loaded at $" << std::hex << a;
}

TEST_P(AsmCorpus, ListingPlacesLinesAndLabels) {
    const assembler::SourceResult r = assembler::assemble_file(GetParam().source.string());
    ASSERT_TRUE(r.ok());
    const std::map<uint16_t, uint8_t> ours = image_of(r);
    ListingIndex index;
    ASSERT_GT(index.build(r.listing + assembler::symbol_table(r.symbols), ListingLayout::standard), 0u);
    for (std::size_t n = 0; n < index.size(); ++n) {
        // The first object byte (columns 10-11) is memory's byte at the line's address.
        const std::string_view line = index.line(n);
        ASSERT_GE(line.size(), 12u) << line;
        const auto byte = uint8_t(std::stoul(std::string(line.substr(10, 2)), nullptr, 16));
        auto it = ours.find(index.address(n));
        ASSERT_NE(it, ours.end()) << line;
        EXPECT_EQ(int(it->second), int(byte)) << line;
    }
    std::size_t labels = 0;
    for (const ListingLabel& l : index.labels()) {
        auto s = std::find_if(r.symbols.begin(), r.symbols.end(), [&](const assembler::AsmSymbol& x) { return x.name == l.name; });
        ASSERT_NE(s, r.symbols.end()) << l.name;
        EXPECT_EQ(int(l.address), s->value & 0xFFFF) << l.name;
        labels += s->label;
    }
    EXPECT_GT(labels, 0u);
}

INSTANTIATE_TEST_SUITE_P(Programs, AsmCorpus, ::testing::ValuesIn(programs()),
                         [](const ::testing::TestParamInfo<Program>& i) {
                             std::string n;
                             for (char c : i.param.name) n += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return n;
                         });

}  // namespace
}  // namespace korvu::test
