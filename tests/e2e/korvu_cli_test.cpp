// korvu's command line before any screen: the usage text, the option errors and their exit
// statuses.
#include <string>

#include "../tmux_harness.h"

namespace korvu::test {
namespace {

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
        const std::string out =
            shell_output(std::string(KORVU_BIN) + " " + c.args + " </dev/null 2>&1; echo \"status=$?\"");
        EXPECT_NE(out.find(c.output), std::string::npos) << c.args << ":\n" << out;
        EXPECT_NE(out.find("status=" + std::to_string(c.status)), std::string::npos) << c.args << ":\n" << out;
    }
}

}  // namespace
}  // namespace korvu::test
