#include "runner/serial_input.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvu::run {

SerialInput::~SerialInput() {
    if (fd_ >= 0 && !stdin_) ::close(fd_);
}

bool SerialInput::open(const std::string& path, std::string& error) {
    auto fail = [&](int err) {
        error = "cannot read " + path + ": " + std::strerror(err);
        if (fd_ >= 0 && !stdin_) ::close(fd_);
        fd_ = -1;
        return false;
    };
    if (path == "-") {
        fd_ = STDIN_FILENO;
        stdin_ = true;
    } else {
        // Without O_NONBLOCK, opening a FIFO waits for a writer.
        fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd_ < 0) return fail(errno);
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) return fail(errno);
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    // A named device is taken when it is a terminal; standard input is taken as it comes.
    const bool terminal = S_ISCHR(st.st_mode) && (stdin_ || ::isatty(fd_));
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) && !terminal) {
        fail(0);
        error = "cannot read " + path + ": not a file or a pipe";
        return false;
    }
    regular_ = S_ISREG(st.st_mode);
    named_fifo_ = S_ISFIFO(st.st_mode) && !stdin_;
    if (regular_) {
        // A file can be read as it is; a read of it must not come back EAGAIN.
        int flags = ::fcntl(fd_, F_GETFL);
        if (flags >= 0 && !stdin_) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    }
    return true;
}

bool SerialInput::fill() {
    if (fd_ < 0 || ended_) return false;
    if (!regular_) {
        pollfd p{fd_, POLLIN, 0};
        int r = ::poll(&p, 1, 0);
        if (r <= 0 || !(p.revents & (POLLIN | POLLHUP | POLLERR))) return false;
        // A FIFO without a writer reports a hang-up at once: nothing to read, the line is quiet.
        if (named_fifo_ && !(p.revents & POLLIN)) return false;
    }
    ssize_t n;
    do n = ::read(fd_, buffer_, sizeof buffer_);
    while (n < 0 && errno == EINTR);
    if (n < 0) return false;  // EAGAIN: nothing after all
    if (n == 0) {
        // The end. Another writer may open a FIFO later; a file or a pipe is done.
        if (!named_fifo_) ended_ = true;
        return false;
    }
    have_ = std::size_t(n);
    used_ = 0;
    return true;
}

bool SerialInput::next(uint8_t& byte) {
    if (used_ == have_ && !fill()) return false;
    byte = buffer_[used_++];
    return true;
}

}  // namespace korvu::run
