/*
 * Runs another program to completion on the user's terminal and supplies the small helpers around
 * that. The launch suspends the backend, forks, and learns through a close-on-exec pipe whether
 * the exec worked; it then waits for the child and resumes the backend, also when the fork or exec
 * failed. The helpers split an option line into arguments, pick the shell, translate errno values
 * and read the free memory from the system.
 */
#include "platform/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace korvu::platform {

namespace {

// SIGINT and SIGQUIT ignored for the life of this object, put back as they were after.
class IgnoreInterrupts {
public:
    IgnoreInterrupts() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGINT, &ignore, &int_);
        sigaction(SIGQUIT, &ignore, &quit_);
    }
    ~IgnoreInterrupts() {
        sigaction(SIGINT, &int_, nullptr);
        sigaction(SIGQUIT, &quit_, nullptr);
    }
    IgnoreInterrupts(const IgnoreInterrupts&) = delete;
    IgnoreInterrupts& operator=(const IgnoreInterrupts&) = delete;

private:
    struct sigaction int_ {}, quit_ {};
};

// A write may take only part of the text, so the rest is sent in further rounds; an interrupted
// call is repeated, and any other failure drops what remains without a report.
void write_all(int fd, std::string_view s) {
    while (!s.empty()) {
        const ssize_t n = ::write(fd, s.data(), s.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        s.remove_prefix(std::size_t(n));
    }
}

// In the child after fork: only async-signal-safe calls until exec.
[[noreturn]] void exec_child(const char* file, char* const* argv, int report_fd) {
    // Ignored signals stay ignored across exec: give the program the default handling.
    for (int sig : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGTSTP, SIGTTIN, SIGTTOU})
        ::signal(sig, SIG_DFL);
    // The signal mask also survives exec, so it is emptied here; a signal left blocked would never
    // reach the new program.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    ::execvp(file, argv);
    const int err = errno;
    (void)!::write(report_fd, &err, sizeof err);
    ::_exit(127);
}

}  // namespace

ChildResult run_child(Backend& backend, const std::string& file, const std::vector<std::string>& argv,
                      std::string_view banner, std::string_view after) {
    ChildResult result;
    std::vector<std::string> args = argv;
    if (args.empty()) args.push_back(file);
    std::vector<char*> cargs;
    // These pointers lead into the strings of `args`, which therefore must not grow or change
    // until the fork has copied them.
    for (std::string& a : args) cargs.push_back(a.data());
    cargs.push_back(nullptr);

    // The child writes its exec error here; a successful exec closes it unwritten.
    int report[2];
    // Made before the terminal is handed over, so a failure here can return with nothing to take
    // back.
    if (::pipe2(report, O_CLOEXEC) != 0) {
        result.error = errno;
        return result;
    }
    const IgnoreInterrupts quiet;
    backend.suspend();
    if (!banner.empty() && ::isatty(STDOUT_FILENO)) write_all(STDOUT_FILENO, banner);
    const pid_t pid = ::fork();
    if (pid == 0) exec_child(file.c_str(), cargs.data(), report[1]);
    ::close(report[1]);
    if (pid < 0) {
        result.error = errno;
        ::close(report[0]);
        backend.resume();
        return result;
    }
    int err = 0;
    ssize_t n;
    // Blocks until the child's exec is decided: end of file (0) means it succeeded, a whole int
    // means it failed. The parent's own write end has to be closed first, or end of file would
    // never come.
    while ((n = ::read(report[0], &err, sizeof err)) < 0 && errno == EINTR) {
    }
    ::close(report[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    const bool ran = n != ssize_t(sizeof err);
    // The key is awaited before resume, which would otherwise draw over the program's last output.
    if (ran && !after.empty()) backend.await_key(after);
    backend.resume();
    if (!ran) {
        result.error = err;
        return result;
    }
    result.started = true;
    // An exit with 3 gives 3; an end by SIGKILL (9) gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : 0;
    return result;
}

std::vector<std::string> split_options(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted word from no word at all: `a "" b` gives three words, the middle one
    // empty.
    bool in_word = false;
    char quote = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Inside quotes a backslash and the other kind of quote are plain characters; a quote left
        // open runs to the end of the text.
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
            continue;
        }
        if (c == ' ' || c == '\t') {
            if (in_word) words.push_back(std::move(word));
            word.clear();
            in_word = false;
            continue;
        }
        in_word = true;
        if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '\\' && i + 1 < text.size()) {
            word += text[++i];
        } else {
            word += c;
        }
    }
    if (in_word) words.push_back(std::move(word));
    return words;
}

std::string shell_program() {
    const char* s = std::getenv("SHELL");
    return s && *s ? std::string(s) : std::string("/bin/sh");
}

int exec_error_code(int err) {
    switch (err) {
    case ENOENT: return 2;
    case ENOMEM: return 8;
    case E2BIG: return 20;
    case ENOEXEC: return 21;
    default: return 19;
    }
}

uint64_t free_memory() {
    std::ifstream in("/proc/meminfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("MemAvailable:", 0) != 0) continue;
        // Skips the 13 characters of the label; the figure is in kB, so 2048 becomes 2097152
        // bytes.
        std::istringstream fields(line.substr(13));
        uint64_t kb = 0;
        fields >> kb;
        return kb * 1024;
    }
    return 0;
}

}  // namespace korvu::platform
