// korvu-run's coverage tracefile and cycle profile: their contents for a known program, the
// Debian tools that read them (genhtml, lcov -a), and the disassembly without source lines.
#include <filesystem>

#include "tests/loader/elf_build.h"
#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

TEST_F(RunCli, CoverageGivesEachLinesRunsAndEachBranchTakenAndNot) {
    ElfFolder f;
    const std::string elf = f.build("sample", elf_sample_source);
    ASSERT_FALSE(elf.empty());
    const std::string info = file("run.info");
    Outcome r = run({elf, "--until", "done", "--coverage", info});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(info),
              "TN:\nSF:" + f.path("sample.s") +
                  "\n"
                  "DA:4,1\nDA:5,1\nDA:6,3\nDA:7,3\nDA:8,3\nDA:9,0\nDA:12,3\nDA:13,3\n"
                  "BRDA:8,0,0,2\nBRDA:8,0,1,1\n"  // bne loop: taken twice, not once
                  "BRF:2\nBRH:2\nLF:8\nLH:7\nend_of_record\n");

    // genhtml makes the report of it; lcov adds two runs' counts.
    const std::string html = file("html");
    // The tool's output is discarded, so a genhtml that is not installed and one that rejects the
    // tracefile look alike here: a status other than 0.
    const std::string genhtml = "genhtml --quiet --branch-coverage -o " + quote(html) + " " + quote(info) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(genhtml.c_str()), 0) << genhtml;
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(html) / "index.html"));
    const std::string early = file("early.info");
    ASSERT_EQ(run({elf, "--until", "twice", "--coverage", early}).code, 0);
    const std::string merged = file("merged.info");
    // lcov leaves branch records out unless the rc setting turns them on, and the BRDA check below
    // needs them.
    const std::string lcov = "lcov --quiet --rc lcov_branch_coverage=1 -a " + quote(info) + " -a " + quote(early) + " -o " +
                             quote(merged) + " >/dev/null 2>&1";
    ASSERT_EQ(std::system(lcov.c_str()), 0) << lcov;
    const std::string sum = slurp(merged);
    EXPECT_NE(sum.find("DA:6,4\n"), std::string::npos) << sum;  // 3 + 1
    EXPECT_NE(sum.find("DA:12,3\n"), std::string::npos) << sum;  // 3 + 0
    EXPECT_NE(sum.find("BRDA:8,0,0,2\n"), std::string::npos) << sum;
}

TEST_F(RunCli, TheProfilesTotalsAreTheRunsCycles) {
    ElfFolder f;
    const std::string elf = f.build("sample", elf_sample_source);
    ASSERT_FALSE(elf.empty());
    const std::string table = file("prof.txt"), json = file("prof.json"), report = file("report.json");
    // One run writes all three files, so their cycle and instruction counts can be compared
    // exactly.
    Outcome r = run({elf, "--until", "done", "--profile", table, "--profile-json", json, "--json", report});
    ASSERT_EQ(r.code, 0) << r.err;
    const nlohmann::json p = nlohmann::json::parse(slurp(json));
    const nlohmann::json run_report = nlohmann::json::parse(slurp(report));
    EXPECT_EQ(p["cycles"], run_report["cycles"]);
    EXPECT_EQ(p["instructions"], run_report["instructions"]);
    // Own cycles are summed because they split the run without overlap: 38 + 21 = 59. Totals
    // include the callees, so adding those would count `twice` again: 59 + 21 = 80.
    uint64_t self = 0, lines = 0;
    for (const auto& x : p["routines"]) self += x["self"].get<uint64_t>();
    for (const auto& x : p["lines"]) lines += x["self"].get<uint64_t>();
    EXPECT_EQ(self, p["cycles"].get<uint64_t>());
    EXPECT_EQ(lines, p["cycles"].get<uint64_t>());  // every instruction has its line here
    // By their own cycles: the start's 38, then twice's 21 in 3 calls.
    ASSERT_EQ(p["routines"].size(), 2u);
    EXPECT_EQ(p["routines"][0]["name"], "_start");
    EXPECT_EQ(p["routines"][0]["total"], 59);
    EXPECT_EQ(p["routines"][1]["name"], "twice");
    EXPECT_EQ(p["routines"][1]["self"], 21);
    EXPECT_EQ(p["routines"][1]["calls"], 3);
    EXPECT_EQ(p["lines"][0]["line"], 6);  // bsr twice: 18 of its own, 39 with the calls
    EXPECT_EQ(p["lines"][0]["self"], 18);
    EXPECT_EQ(p["lines"][0]["total"], 39);
    // Lines come in falling order of own cycles; equal neighbours are allowed.
    for (std::size_t i = 1; i < p["lines"].size(); ++i)
        EXPECT_GE(p["lines"][i - 1]["self"].get<uint64_t>(), p["lines"][i]["self"].get<uint64_t>());
    const std::string text = slurp(table);
    EXPECT_NE(text.find("Cycle profile of sample.elf: 59 E-cycles, 17 instructions\n"), std::string::npos) << text;
    EXPECT_NE(text.find("            38   64.4%             59  100.0%          0  _start\n"), std::string::npos) << text;
    EXPECT_NE(text.find("            18   30.5%             39          3  sample.s:6  loop:   bsr   twice\n"), std::string::npos)
        << text;
}

// The stop is given as an address because the copy has no listing to supply label names.
TEST_F(RunCli, WithoutSourceLinesTheCoverageIsOfTheDisassemblyOfWhatRan) {
    const std::string program = file("bare.s19", slurp(hello));  // no listing beside it
    const std::string info = file("bare.info");
    Outcome r = run({program, "--until", "E023", "--sci-out", file("sci"), "--coverage", info, "--profile", file("p.txt")});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string dis = slurp(dir_ / "bare.dis");
    // The 36 characters are the first line with its newline (24) and the start of the second (12).
    EXPECT_EQ(dis.substr(0, 36), "$E000  LDS       #$00FF\n$E003  LDX  ");
    const std::string t = slurp(info);
    // Cuts the tracefile at the end of its SF line, which must name the disassembly written in the
    // test's folder.
    EXPECT_EQ(t.substr(0, t.find('\n', t.find("SF:"))), "TN:\nSF:" + (dir_ / "bare.dis").string());
    EXPECT_NE(t.find("DA:1,1\n"), std::string::npos);
    // The branch at $E017 (beq flush), the 10th instruction: taken once, not 23 times.
    EXPECT_NE(dis.find("$E017  BEQ"), std::string::npos) << dis;
    // BRDA's line number counts lines of the disassembly, one per instruction. The branch ran 24
    // times: 23 falling through, as many as the greeting has bytes with its CR and LF, then once
    // taken.
    EXPECT_NE(t.find("BRDA:10,0,0,1\nBRDA:10,0,1,23\n"), std::string::npos) << t;
    // The profile table also falls back on address and disassembly where it has no source line to
    // show.
    EXPECT_NE(slurp(dir_ / "p.txt").find("$E025  BRCLR"), std::string::npos);
}

}  // namespace
}  // namespace korvu::test
