// korvu-run on ELF programs: the entry point as the start, --until a symbol without a listing,
// and a damaged file refused with its reason.
#include "tests/loader/elf_build.h"
#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

TEST_F(RunCli, AnElfProgramRunsFromItsEntryToALabelOfItsSymbolTable) {
    ElfFolder f;
    const std::string elf = f.build("sample", elf_sample_source);
    ASSERT_FALSE(elf.empty());
    Outcome r = run({elf, "--until", "done", "--expect", "b=00", "--expect", "a=00", "--json", file("report.json")});
    EXPECT_EQ(r.code, 0) << r.err;
    const nlohmann::json j = nlohmann::json::parse(slurp(dir_ / "report.json"));
    EXPECT_EQ(j["registers"]["pc"], "E00A");
    EXPECT_EQ(j["stop"], "until");
    // From the entry: lds, ldab, then three rounds of bsr, asla, rts, decb, bne.
    EXPECT_EQ(j["instructions"], 2 + 3 * 5);
    // Without the line table the symbols still name the stops.
    const std::string plain = f.build("plain", elf_sample_source, false);
    r = run({plain, "--until", "twice", "--json", file("plain.json")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(nlohmann::json::parse(slurp(dir_ / "plain.json"))["registers"]["pc"], "E00C");
}

TEST_F(RunCli, AFileThatIsNo68HC11ElfIsRefusedWithItsReason) {
    ElfFolder f;
    const std::string elf = f.build("sample", elf_sample_source);
    ASSERT_FALSE(elf.empty());
    std::string bytes = slurp(elf);
    bytes[0x12] = 0, bytes[0x13] = 3;  // e_machine: EM_386
    const std::string other = file("other.elf", bytes);
    Outcome r = run({other, "--steps", "1"});
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err, "korvu-run: cannot read " + other + ": it is no 68HC11 ELF program\n");
}

}  // namespace
}  // namespace korvu::test
