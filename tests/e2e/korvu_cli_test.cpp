// korvu's command line before any screen: the usage text, the option errors and their exit
// statuses.
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>

#include "../tmux_harness.h"

namespace korvu::test {
namespace {

// Runs the korvu binary through the shell, with no keys to read, and judges it by its text alone.
// A table of cases pairs arguments with an exit status and a piece of the output; a second test
// takes the options out of the help text and looks each up among the words of the README's usage
// lines.
struct Case {
    const char* args;
    int status;
    const char* output;  // a part of what korvu prints
};

TEST(KorvuCli, UsageAndOptionErrorsEndBeforeTheScreenWithTheirStatus) {
    for (const Case& c : {
             Case{"-?", 0, "KORVU command line options:"},
             Case{"?", 0, "\t-s <file>\tload the .S19 file specified by <file>"},
             Case{"-k", 2, ", Error: Unrecognised command line option <-K>"},
             Case{"-s", 2, "Error:\n\tA filename must be specified with the -s option"},
             Case{"-r -q", 2, "Error:\n\tA filename must be specified with the -r option"},
             Case{"-b", 2, "Error:\n\tA starting address must be specified with the -b option"},
         }) {
        // The echo follows in the same shell, so $? is korvu's status and ends up in the same
        // string as its output and errors.
        const std::string out =
            shell_output(std::string(KORVU_BIN) + " " + c.args + " </dev/null 2>&1; echo \"status=$?\"");
        EXPECT_NE(out.find(c.output), std::string::npos) << c.args << ":\n" << out;
        EXPECT_NE(out.find("status=" + std::to_string(c.status)), std::string::npos) << c.args << ":\n" << out;
    }
}

// The README's usage lines name every option `korvu --help` lists.
TEST(KorvuCli, TheReadmesUsageLinesHoldEveryOptionOfHelp) {
    std::ifstream in(std::string(KORVU_SOURCE_DIR) + "/README.md");
    const std::string readme((std::istreambuf_iterator<char>(in)), {});
    const std::size_t from = readme.find("## Using korvu\n");
    ASSERT_NE(from, std::string::npos);
    const std::size_t first = readme.find("\n    korvu ", from);
    ASSERT_NE(first, std::string::npos);
    std::string usage;  // the indented lines that follow the heading, and their continuations
    // Ten characters decide: four blanks and "korvu ", or ten blanks for a continuation. Any other
    // line ends the usage.
    for (std::size_t at = first + 1; readme.compare(at, 10, "    korvu ") == 0 || readme.compare(at, 10, "          ") == 0;) {
        const std::size_t end = readme.find('\n', at);
        // The added blank keeps words of adjoining lines apart.
        usage += readme.substr(at, end - at) + " ";
        at = end + 1;
    }
    // "[-a|-b]" would split into -a and -b.
    for (char& c : usage)
        if (c == '[' || c == ']' || c == '|') c = ' ';
    std::set<std::string> words;
    std::istringstream split(usage);
    for (std::string w; split >> w;) words.insert(w);
    const std::string help = shell_output(std::string(KORVU_BIN) + " --help </dev/null 2>&1");
    std::istringstream lines(help);
    int options = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.size() < 2 || line[0] != '\t' || line[1] != '-') continue;
        const std::string option = line.substr(1, line.find_first_of(",\t ", 1) - 1);
        ++options;
        EXPECT_TRUE(words.contains(option)) << option << " is not in the usage: " << usage;
    }
    // Without this, help with no option lines would pass unchecked.
    EXPECT_GT(options, 15) << help;
}

}  // namespace
}  // namespace korvu::test
