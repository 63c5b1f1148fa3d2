// The disk log and the printer stream.
#include "session/printer.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace korvu {

// Tries the PATH entries in order and returns the first match: "/bin::/opt" means /bin, then the
// current directory for the empty entry, then /opt. With PATH unset nothing is found.
std::optional<std::string> find_on_path(std::string_view program) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest(path);
    while (true) {
        const std::size_t colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/" + std::string(program);
        struct stat st {};
        // access() alone would also accept a directory, whose execute bit only means it can be
        // searched.
        if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        // Must come before the step over the colon: npos + 1 wraps to 0, so nothing would be
        // removed and the loop would never end.
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

std::unique_ptr<DiskLog> DiskLog::create(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "w");
    if (!f) return nullptr;
    return std::unique_ptr<DiskLog>(new DiskLog(f));
}

DiskLog::~DiskLog() { close(); }

void DiskLog::failed() {
    // EIO stands in for an errno of 0, because ok() reads 0 as no failure.
    if (error_ == 0) error_ = errno != 0 ? errno : EIO;
}

void DiskLog::flush() {
    if (f_ && std::fflush(f_) != 0) failed();
}

// errno is cleared so that an older value is not taken for the reason. The result is ok(), so
// after one failure it stays false even when later text is accepted.
bool DiskLog::write(std::string_view text) {
    errno = 0;
    if (!f_ || std::fwrite(text.data(), 1, text.size(), f_) != text.size()) failed();
    return ok();
}

// Buffered text may fail only at this point. Clearing f_ lets the destructor call this again
// without closing the file twice.
bool DiskLog::close() {
    if (f_ && std::fclose(f_) != 0) failed();
    f_ = nullptr;
    return ok();
}

std::string DiskLog::error() const { return std::strerror(error_); }

PrinterStream::PrinterStream(std::optional<std::string> lp, std::string prn_path)
    : lp_(std::move(lp)), prn_path_(std::move(prn_path)) {}

PrinterStream::~PrinterStream() { close(); }

bool PrinterStream::open() {
    if (f_) return true;
    if (!lp_) {
        f_ = std::fopen(prn_path_.c_str(), "a");
        return f_ != nullptr;
    }
    // The spooler reads the job from a pipe; its own output would land on the screen.
    int fds[2];
    // The write end is marked close-on-exec: a spooler that inherited it would keep its own pipe
    // open and never see the end of the job.
    if (::pipe(fds) != 0) return false;
    ::fcntl(fds[1], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char arg0[] = "lp";
    char* argv[] = {arg0, nullptr};
    const int rc = posix_spawn(&child_, lp_->c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[0]);
    if (rc != 0) {
        ::close(fds[1]);
        child_ = -1;
        return false;
    }
    f_ = ::fdopen(fds[1], "w");
    return f_ != nullptr;
}

bool PrinterStream::write(std::string_view text) {
    errno = 0;
    if (open() && std::fwrite(text.data(), 1, text.size(), f_) == text.size()) return true;
    error_ = errno != 0 ? errno : EIO;
    return false;
}

std::string PrinterStream::error() const { return std::strerror(error_); }

void PrinterStream::close() {
    // The stream closes before the wait: the spooler reads until end of input, so waiting first
    // could block forever.
    if (f_) std::fclose(f_);
    f_ = nullptr;
    if (child_ > 0) {
        int status = 0;
        ::waitpid(child_, &status, 0);
    }
    child_ = -1;
}

}  // namespace korvu
