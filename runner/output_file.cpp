/*
 * Collects bytes in a fixed buffer and passes them to a file descriptor when the buffer is full,
 * on flush or on close. The first error is remembered and later bytes are discarded, so callers
 * may keep writing and ask for the result afterwards. The destructor closes too, but only an
 * explicit close() tells the caller how it went.
 */
#include "runner/output_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace korvu::run {

OutputFile::~OutputFile() { close(); }

bool OutputFile::open(const std::string& path) {
    if (path == "-") {
        fd_ = STDOUT_FILENO;
        name_ = "standard output";
        return true;
    }
    name_ = path;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) {
        fail(errno);
        return false;
    }
    own_ = true;
    return true;
}

void OutputFile::write(std::string_view s) {
    while (!s.empty()) {
        if (used_ == sizeof buffer_) drain();
        std::size_t n = std::min(s.size(), sizeof buffer_ - used_);
        std::memcpy(buffer_ + used_, s.data(), n);
        used_ += n;
        s.remove_prefix(n);
    }
}

void OutputFile::drain() {
    const char* p = buffer_;
    std::size_t left = used_;
    used_ = 0;  // what cannot be written is dropped: the failure is what counts then
    while (left > 0 && !failed() && fd_ >= 0) {
        ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        // A return of zero counts as an I/O error, since retrying it could loop forever.
        if (n <= 0) {
            fail(n < 0 ? errno : EIO);
            return;
        }
        p += n;
        left -= std::size_t(n);
    }
}

bool OutputFile::flush() {
    drain();
    return !failed();
}

bool OutputFile::close() {
    if (fd_ < 0) return !failed();
    drain();
    // A file system may report a late write error only at close, so this result counts too.
    if (own_ && ::close(fd_) != 0 && !failed()) fail(errno);
    fd_ = -1;
    own_ = false;
    return !failed();
}

void OutputFile::fail(int err) {
    if (error_.empty()) error_ = "cannot write " + name_ + ": " + std::strerror(err);
}

}  // namespace korvu::run
