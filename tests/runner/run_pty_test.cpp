// korvu-run --sci-pty end to end: BUFFALO (chip-exact, the EVB board) on a pseudo-terminal,
// driven as a host program drives a board: its banner, HELP, MD, and an S-record download by
// LOAD T read back with MD; the host closing the terminal ends the run. And the link's rules.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

const std::string buffalo = std::string(KORVU_SHARED_DIR) + "/programs/buffalo/buf34.s19";

// korvu-run started in the background, its standard error in a file.
struct Background {
    pid_t pid = -1;
    Background(const std::vector<std::string>& args, const std::string& err) {
        pid = ::fork();
        if (pid == 0) {
            const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int null = ::open("/dev/null", O_RDWR);
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(e, 2);
            std::vector<char*> argv{const_cast<char*>(KORVU_RUN_BIN)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(KORVU_RUN_BIN, argv.data());
            ::_exit(127);
        }
    }
    // Its exit status, waiting at most `seconds`; -1 when it had to be killed.
    int wait(int seconds) {
        for (int i = 0; i < seconds * 100; ++i) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }
    ~Background() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// The host's end: the terminal opened raw, text sent, and what comes read until it holds a text.
struct Host {
    int fd = -1;
    std::string seen;
    explicit Host(const std::string& path) {
        fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        if (fd < 0) return;
        termios t{};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
    ~Host() {
        if (fd >= 0) ::close(fd);
    }
    void send(const std::string& text) { ASSERT_EQ(::write(fd, text.data(), text.size()), ssize_t(text.size())); }
    // Reads until what came since the last expect holds `text` (within `seconds`); what came
    // is kept in `seen` for the next look.
    bool expect(const std::string& text, int seconds = 20) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            if (const std::size_t at = seen.find(text); at != std::string::npos) {
                last = seen.substr(0, at + text.size());
                seen.erase(0, at + text.size());
                return true;
            }
            if (std::chrono::steady_clock::now() > until) return false;
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) > 0) {
                char b[512];
                const ssize_t n = ::read(fd, b, sizeof b);
                if (n > 0) seen.append(b, std::size_t(n));
            }
        }
    }
    std::string last;  // what the last expect read, up to its text
};

bool wait_for_link(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST_F(RunCli, BuffaloOnAPseudoTerminalTalksToAHostProgram) {
    const std::string link = file("port"), err = file("err.txt"), report = file("report.json");
    Background run({"--board", "evb", "--fill", "00", "--sci-pty-link", link, "--json", report, buffalo}, err);
    ASSERT_TRUE(wait_for_link(link)) << slurp(err);
    {
        Host h(link);
        ASSERT_GE(h.fd, 0);
        // What it sent before the host came waits for it.
        ASSERT_TRUE(h.expect("Logical Operation")) << h.seen;
        h.send("\r");
        ASSERT_TRUE(h.expect(std::string("\0>", 2))) << h.seen;
        h.send("HELP\r");
        ASSERT_TRUE(h.expect("LOAD, VERIFY [T] <host dwnld command>")) << h.seen;
        ASSERT_TRUE(h.expect(std::string("\0>", 2))) << h.seen;
        h.send("MD E000 E00F\r");
        ASSERT_TRUE(h.expect(std::string("\0>", 2))) << h.seen;
        EXPECT_NE(h.last.find("E000"), std::string::npos) << h.last;
        // Four bytes at $0100 by S-record, then read back.
        h.send("LOAD T\r");
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        h.send("S1070100DEADBEEFBF\r\nS9030000FC\r\n");
        ASSERT_TRUE(h.expect(std::string("\0>", 2))) << h.seen;
        h.send("MD 0100 0103\r");
        ASSERT_TRUE(h.expect(std::string("\0>", 2))) << h.seen;
        EXPECT_NE(h.last.find("DE AD BE EF"), std::string::npos) << h.last;
    }
    // The host closed the terminal: the run ends, its report written, the link gone.
    EXPECT_EQ(run.wait(30), 0) << slurp(err);
    EXPECT_NE(slurp(err).find("korvu-run: serial port on /dev/pts/"), std::string::npos) << slurp(err);
    EXPECT_NE(slurp(report).find("\"stop\":\"closed\""), std::string::npos) << slurp(report);
    struct stat st;
    EXPECT_NE(::lstat(link.c_str(), &st), 0) << "the link is removed";
}

TEST_F(RunCli, TheLinkReplacesOnlyALinkToAPseudoTerminal) {
    const std::string stale = file("stale");
    ASSERT_EQ(::symlink("/dev/pts/999", stale.c_str()), 0);
    const std::string kept = file("kept.txt", "precious\n");
    const std::string other = file("other");
    ASSERT_EQ(::symlink(kept.c_str(), other.c_str()), 0);
    for (const std::string& path : {kept, other, dir_.string()}) {
        SCOPED_TRACE(path);
        const Outcome r = run({hello, "--sci-pty-link", path, "--until", "done"});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("will not replace " + path + ": it is not a link to a pseudo-terminal"), std::string::npos)
            << r.err;
    }
    EXPECT_EQ(slurp(kept), "precious\n");
    // A stale link is ours: replaced, and the run (to its stop, with nobody on the line) ends.
    const Outcome r = run({hello, "--sci-pty-link", stale, "--until", "done"});
    EXPECT_EQ(r.code, 0) << r.err;
    struct stat st;
    EXPECT_NE(::lstat(stale.c_str(), &st), 0);
}

TEST_F(RunCli, APseudoTerminalIsTheReceiversOnlyFeed) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{hello, "--sci-pty", "--sci-in", "-"},
          std::vector<std::string>{hello, "--sci-pty", "--sci-script", file("s.chat", "expect x\n")}}) {
        const Outcome r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find("--sci-pty and --sci-in or --sci-script all feed the serial receiver"), std::string::npos)
            << r.err;
    }
}

}  // namespace
}  // namespace korvu::test
