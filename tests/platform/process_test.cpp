// Child processes: the argument vector, the exit status, the errors of a program that does not
// start, the signals while KORVU waits.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/headless.h"
#include "platform/process.h"

namespace korvu::platform {
namespace {

namespace fs = std::filesystem;

TEST(SplitOptions, WordsAndQuotes) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    };
    // Quoted and bare pieces that touch form one word, so -D"A B"C gives "-DA BC". A pair of
    // quotes with nothing inside still makes an empty word, while blanks alone make none.
    const Case cases[] = {
        {"", {}},
        {"   ", {}},
        {"demo.s", {"demo.s"}},
        {"-a  -l demo.s", {"-a", "-l", "demo.s"}},
        {"\t-o out.s19\t", {"-o", "out.s19"}},
        {"\"my file.s\" -l", {"my file.s", "-l"}},
        {"'it''s' x", {"its", "x"}},
        {"-D\"A B\"C", {"-DA BC"}},
        {"\"\"", {""}},
        {"a\\ b c", {"a b", "c"}},
        {"\"unclosed words", {"unclosed words"}},
        {"$(rm -rf x); `y` | z", {"$(rm", "-rf", "x);", "`y`", "|", "z"}},  // nothing of a shell
    };
    for (const Case& c : cases) EXPECT_EQ(split_options(c.line), c.words) << c.line;
}

TEST(ExecErrorCode, ErrnoToTheNumbersShown) {
    EXPECT_EQ(exec_error_code(ENOENT), 2);
    EXPECT_EQ(exec_error_code(ENOMEM), 8);
    EXPECT_EQ(exec_error_code(E2BIG), 20);
    EXPECT_EQ(exec_error_code(ENOEXEC), 21);
    EXPECT_EQ(exec_error_code(EACCES), 19);
}

TEST(ShellProgram, ShellElseBinSh) {
    const char* old = std::getenv("SHELL");
    // Copied at once, because setenv may invalidate the pointer from getenv. The pointer itself is
    // used later only to tell whether SHELL was set.
    const std::string saved = old ? old : "";
    ::setenv("SHELL", "/usr/bin/zsh", 1);
    EXPECT_EQ(shell_program(), "/usr/bin/zsh");
    ::setenv("SHELL", "", 1);
    // An empty SHELL counts as none.
    EXPECT_EQ(shell_program(), "/bin/sh");
    ::unsetenv("SHELL");
    EXPECT_EQ(shell_program(), "/bin/sh");
    if (old) ::setenv("SHELL", saved.c_str(), 1);
}

struct ChildTest : ::testing::Test {
    // The process id and the test's name keep tests that run at the same time out of each other's
    // directories.
    fs::path dir = fs::temp_directory_path() /
                   ("korvu-child-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    HeadlessBackend be;
    ChildTest() {
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    ~ChildTest() override { fs::remove_all(dir); }
    std::string script(const std::string& name, const std::string& body, bool executable = true) {
        const fs::path p = dir / name;
        // The temporary stream closes at the end of this statement. The script is then written
        // out, and no longer open for writing when it is run, which Linux would refuse.
        std::ofstream(p) << "#!/bin/sh\n" << body;
        ::chmod(p.c_str(), executable ? 0755 : 0644);
        return p.string();
    }
    // A file that does not exist reads as an empty string.
    std::string read(const std::string& name) {
        std::ifstream in(dir / name);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST_F(ChildTest, ArgumentsAreTheVectorGiven) {
    // The brackets make empty arguments and spaces inside arguments visible in the output.
    const std::string prog = script("args", "for a in \"$0\" \"$@\"; do printf '[%s]' \"$a\"; done > " +
                                                (dir / "out").string() + "\n");
    const ChildResult r = run_child(be, prog, {"asm", "my file.s", "", "$HOME;x"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.status, 0);
    // The first item is the script's path, not "asm": for a #! script the kernel hands the
    // interpreter the path in place of argv[0].
    EXPECT_EQ(read("out"), "[" + prog + "][my file.s][][$HOME;x]");
    EXPECT_EQ(be.suspended, 1);
    EXPECT_EQ(be.resumed, 1);
}

TEST_F(ChildTest, ExitStatusAndSignals) {
    EXPECT_EQ(run_child(be, script("three", "exit 3\n"), {"three"}).status, 3);
    // A child ended by a signal reports 128 plus the signal's number, so SIGTERM (15) gives 143.
    EXPECT_EQ(run_child(be, script("killed", "kill -TERM $$\n"), {"killed"}).status, 128 + SIGTERM);
}

TEST_F(ChildTest, ProgramsThatDoNotStart) {
    struct Case {
        const char* what;
        std::string file;
        int code;
    };
    // Covers a path with a slash, a bare name looked up on the PATH, a file without the execute
    // bit and a directory. The last two both fail with EACCES, hence the same 19.
    const Case cases[] = {
        {"missing", (dir / "nothere").string(), 2},
        {"not on the PATH", "korvu-no-such-program-anywhere", 2},
        {"not executable", script("plain", "exit 0\n", false), 19},
        {"a directory", dir.string(), 19},
    };
    for (const Case& c : cases) {
        const ChildResult r = run_child(be, c.file, {"x"});
        EXPECT_FALSE(r.started) << c.what;
        EXPECT_EQ(exec_error_code(r.error), c.code) << c.what;
    }
    EXPECT_EQ(be.suspended, be.resumed) << "the terminal is always taken back";
}

TEST_F(ChildTest, InterruptsReachTheChildButNotKorvu) {
    // The child interrupts its parent (here: this test) and reports what it ignores itself.
    const std::string prog =
        script("intr", "kill -INT $PPID; kill -QUIT $PPID; grep SigIgn /proc/$$/status > " + (dir / "ign").string() + "\n");
    // SIGINT and SIGQUIT arrive during this call; with their default handling they would end the
    // test program itself.
    const ChildResult r = run_child(be, prog, {"intr"});
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.status, 0);
    // SIGINT (2), SIGQUIT (3) and SIGPIPE (13) are not ignored in the child.
    const std::string ign = read("ign");
    // "SigIgn:" and the tab take 8 characters, so a longer text has digits for stoul, which throws
    // when it finds none.
    ASSERT_GT(ign.size(), 8u);
    const unsigned long mask = std::stoul(ign.substr(ign.find(':') + 1), nullptr, 16);
    // Signal n is bit n - 1 of the mask. The check matters because ignored signals stay ignored
    // across exec, so the child would inherit them from KORVU.
    EXPECT_EQ(mask & ((1ul << 1) | (1ul << 2) | (1ul << 12)), 0ul);
    // And this process handles SIGINT as before again.
    struct sigaction now {};
    // With a null new action, sigaction only reads the current one.
    sigaction(SIGINT, nullptr, &now);
    EXPECT_NE(now.sa_handler, SIG_IGN);
}

TEST(FreeMemory, IsReported) { EXPECT_GT(free_memory(), 0u); }

}  // namespace
}  // namespace korvu::platform
