// The VS Code extension's problem matcher for korvu-as reads the file, line, column, severity
// and message of the assembler's own diagnostics, paths with colons and blanks included.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

#include "assembler/source_assembler.h"

namespace korvu::test {
namespace {

// The regular expression and its group numbers both come from package.json and run against text
// the assembler really formats, so a change on either side that breaks the match fails here.
TEST(VscodeProblemMatcher, ReadsKorvuAsDiagnostics) {
    std::ifstream in(std::filesystem::path(KORVU_SOURCE_DIR) / "editors/vscode/package.json");
    const nlohmann::json package = nlohmann::json::parse(in);
    const nlohmann::json* matcher = nullptr;
    for (const auto& m : package["contributes"]["problemMatchers"])
        if (m["name"] == "korvu-as") matcher = &m;
    // Stops the test before the null pointer is dereferenced when no matcher has this name.
    ASSERT_NE(matcher, nullptr);
    const nlohmann::json& p = (*matcher)["pattern"];
    const std::regex re(p["regexp"].get<std::string>());

    // Columns count from 1: in " LDAA #COUNT" the blank is 1 and the # is 7, so the symbol starts
    // at 8; in the third line NOWHERE fills 8 to 14, which puts the colon at 15.
    const assembler::SourceResult r =
        assembler::assemble_text("/work/my labs/lab 1.asm", "Count EQU 1\n LDAA #COUNT\n LDAA #NOWHERE:1\n");
    ASSERT_EQ(r.diagnostics.size(), 2u);
    struct Want {
        const char* severity;
        int line, column;
        const char* message;
    } want[] = {{"warning", 2, 8, "symbol 'COUNT' taken as 'Count' (the case differs)"},
                {"error", 3, 15, "unexpected ':' in expression"}};
    for (std::size_t i = 0; i < 2; ++i) {
        std::smatch m;
        // The match results hold iterators into this string, so it must outlive them.
        const std::string line = r.diagnostics[i].format();
        ASSERT_TRUE(std::regex_match(line, m, re)) << line;
        EXPECT_EQ(m[p["file"].get<int>()], "/work/my labs/lab 1.asm");
        EXPECT_EQ(std::stoi(m[p["line"].get<int>()]), want[i].line);
        EXPECT_EQ(std::stoi(m[p["column"].get<int>()]), want[i].column);
        EXPECT_EQ(m[p["severity"].get<int>()], want[i].severity);
        EXPECT_EQ(m[p["message"].get<int>()], want[i].message);
    }
}

}  // namespace
}  // namespace korvu::test
