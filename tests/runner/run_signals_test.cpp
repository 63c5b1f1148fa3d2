// korvu-run and korvu-trace when the world ends them: a reader that has gone away is a write
// error with a message (not a silent death by SIGPIPE), and SIGINT, SIGTERM or SIGHUP during a
// run stop it with its report written whole.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/runner/run_fixture.h"

extern char** environ;

namespace korvu::test {
namespace {

using nlohmann::json;

// Starts `binary` with `args`, standard output on `out_fd`, standard error into `err_path`.
pid_t spawn(const std::string& binary, const std::vector<std::string>& args, int out_fd, const std::string& err_path) {
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa, out_fd, 1);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, binary.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// The exit status, or 1000 + the signal that ended it.
int wait_status(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
}

// True once the process catches `sig` (its handler is in place), from /proc; false when it
// ended or 20 s passed.
bool catches(pid_t pid, int sig) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        bool alive = false;
        while (std::getline(status, line)) {
            alive = true;
            if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (sig - 1) & 1)) return true;
        }
        if (!alive) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

TEST_F(RunCli, AReaderGoneAwayIsAWriteErrorWithTheReportWritten) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    ::close(p[0]);  // nobody will read
    const std::string err = (dir_ / "err").string(), report_file = file("report.json");
    pid_t run = spawn(KORVU_RUN_BIN, {hello, "--until", "done", "--json", report_file}, p[1], err);
    ASSERT_GT(run, 0);
    EXPECT_EQ(wait_status(run), 1);
    EXPECT_NE(slurp(err).find("korvu-run: cannot write standard output: Broken pipe"), std::string::npos) << slurp(err);
    const json j = json::parse(slurp(report_file));
    EXPECT_EQ(j["status"], 1);
    EXPECT_EQ(j["sci_bytes"], hello_text.size());

    pid_t trace = spawn(KORVU_TRACE_BIN, {"--steps", "1000", hello}, p[1], err);
    ASSERT_GT(trace, 0);
    EXPECT_EQ(wait_status(trace), 1);
    EXPECT_NE(slurp(err).find("korvu-trace: cannot write standard output: Broken pipe"), std::string::npos) << slurp(err);
    ::close(p[1]);
}

// demo.s19 runs for ever: each signal stops it where it is, with every file whole.
TEST_F(RunCli, AStopSignalEndsTheRunWithItsReport) {
    for (auto [sig, name] : {std::pair{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}}) {
        SCOPED_TRACE(name);
        const std::string err = (dir_ / "err").string(), report_file = (dir_ / "report.json").string(),
                          trace_file = (dir_ / "trace.jsonl").string();
        fs::remove(report_file);
        std::vector<std::string> args = {demo, "--cycles", "1000000000000", "--sci-out", file("sci.txt"), "--json", report_file};
        if (sig == SIGHUP) args.insert(args.end(), {"--trace", trace_file});  // stopped between two lines
        int out = ::open("/dev/null", O_WRONLY);
        pid_t pid = spawn(KORVU_RUN_BIN, args, out, err);
        ::close(out);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(catches(pid, sig));
        ::kill(pid, sig);
        EXPECT_EQ(wait_status(pid), 128 + sig);
        const std::string said = slurp(err);
        EXPECT_NE(said.find(std::string("korvu-run: stopped by ") + name), std::string::npos) << said;
        const json j = json::parse(slurp(report_file));
        EXPECT_EQ(j["stop"], "signal");
        EXPECT_EQ(j["status"], 128 + sig);
        EXPECT_GT(j["cycles"].get<int64_t>(), 0);
        if (sig == SIGHUP) {
            const std::string lines = slurp(trace_file);
            ASSERT_FALSE(lines.empty());
            EXPECT_EQ(lines.back(), '\n');  // no line cut
            EXPECT_TRUE(json::accept(lines.substr(lines.rfind('\n', lines.size() - 2) + 1)));
        }
    }
}

}  // namespace
}  // namespace korvu::test
