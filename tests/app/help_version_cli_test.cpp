// Every program of KORVU answers --help with its usage on standard output and --version with its
// name and the version, both with exit status 0, without a terminal and touching no file; when
// standard output cannot take the text, it says so on standard error and fails.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "app/version.h"

namespace korvu::test {
namespace {

struct Ran {
    int status = -1;
    std::string out;
};

// Runs `command` and reads its standard output, or with `full_stdout` its standard error while
// standard output is a device that is always full.
Ran run(const std::string& command, bool full_stdout = false) {
    Ran r;
    FILE* p = popen((command + (full_stdout ? " </dev/null 2>&1 >/dev/full" : " </dev/null 2>/dev/null")).c_str(), "r");
    if (!p) return r;
    char buf[4096];
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) r.out.append(buf, n);
    const int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

struct Program {
    const char* name;
    const char* bin;
    const char* usage;  // a line of its --help
};

const Program programs[] = {
    {"korvu", KORVU_BIN, "KORVU command line options:"},
    {"korvu-run", KORVU_RUN_BIN, "usage: korvu-run"},
    {"korvu-trace", KORVU_TRACE_BIN, "usage: korvu-trace"},
    {"korvu-dap", KORVU_DAP_BIN, "usage: korvu-dap"},
    {"korvu-as", KORVU_AS_BIN, "usage: korvu-as"},
    {"korvu-mkhlp", KORVU_MKHLP_BIN, "usage: korvu-mkhlp"},
    {"korvu-mkcfg", KORVU_MKCFG_BIN, "usage: korvu-mkcfg"},
    {"addemo", KORVU_ADDEMO_BIN, "Usage: addemo"},
    {"iodemo", KORVU_IODEMO_BIN, "Usage: iodemo"},
};

TEST(ProgramInfo, EveryProgramAnswersHelpAndVersion) {
    for (const Program& p : programs) {
        SCOPED_TRACE(p.name);
        const Ran version = run(std::string(p.bin) + " --version");
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string(p.name) + " " + std::string(korvu_version) + "\n");
        const Ran help = run(std::string(p.bin) + " --help");
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find(p.usage), std::string::npos) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
    }
}

// A text that did not reach standard output is no answer: a full disk, for one, fails the run.
TEST(ProgramInfo, HelpAndVersionThatCannotBeWrittenFail) {
    for (const Program& p : programs) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(std::string(p.name) + " " + option);
            const Ran r = run(std::string(p.bin) + " " + option, true);
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.out.find("cannot write standard output: No space left on device"), std::string::npos)
                << r.out;
        }
    }
}

}  // namespace
}  // namespace korvu::test
