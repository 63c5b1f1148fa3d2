/*
 * Passes bytes between the program and whoever opens the slave end, through a master descriptor
 * opened non-blocking. open() comes first, since link() points at the name it stores. Input is
 * fetched in blocks into in_ and handed out byte by byte; output gathers in pending_ until flush()
 * finds the slave open.
 */
#include "platform/serial_pty.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace korvu::platform {

namespace {
constexpr std::size_t kPendingLimit = 1 << 16;  // bytes held for a host that does not read
}  // namespace

SerialPty::~SerialPty() {
    // link_ is set only after symlink() succeeds, so a path that link() refused is not removed
    // here.
    if (!link_.empty()) ::unlink(link_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

bool SerialPty::open(std::string& error) {
    auto fail = [&](const char* what) {
        // The message is built before close(), which could overwrite errno.
        error = std::string("cannot open a pseudo-terminal: ") + what + ": " + std::strerror(errno);
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        return false;
    };
    fd_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return fail("posix_openpt");
    if (::grantpt(fd_) != 0) return fail("grantpt");
    if (::unlockpt(fd_) != 0) return fail("unlockpt");
    char buffer[128];
    if (::ptsname_r(fd_, buffer, sizeof buffer) != 0) return fail("ptsname");
    name_ = buffer;
    // Raw: no echo, no line editing, no CR/LF translation, 8 bits, as a serial line carries bytes.
    termios t{};
    if (::tcgetattr(fd_, &t) != 0) return fail("tcgetattr");
    ::cfmakeraw(&t);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return fail("tcsetattr");
    return true;
}

bool SerialPty::link(const std::string& path, std::string& error) {
    struct stat st;
    // lstat() looks at the link itself, so one left dangling by a closed terminal is still found.
    if (::lstat(path.c_str(), &st) == 0) {
        char target[256];
        // Anything but a link gives -1 and is refused by the same test as a failed readlink().
        const ssize_t n = S_ISLNK(st.st_mode) ? ::readlink(path.c_str(), target, sizeof target - 1) : -1;
        if (n < 0 || std::string(target, std::size_t(n)).rfind("/dev/pts/", 0) != 0) {
            error = "will not replace " + path + ": it is not a link to a pseudo-terminal";
            return false;
        }
        if (::unlink(path.c_str()) != 0) {
            error = "cannot replace " + path + ": " + std::strerror(errno);
            return false;
        }
    }
    if (::symlink(name_.c_str(), path.c_str()) != 0) {
        error = "cannot make the link " + path + ": " + std::strerror(errno);
        return false;
    }
    link_ = path;
    return true;
}

bool SerialPty::read(uint8_t& byte) {
    if (used_ == have_) {
        if (fd_ < 0) return false;
        ssize_t n;
        do n = ::read(fd_, in_, sizeof in_);
        while (n < 0 && errno == EINTR);
        if (n <= 0) return false;  // nothing yet, or no host (EIO): a quiet line
        // Bytes received prove a host was there, even if it closed again before peer_open()
        // looked.
        was_open_ = true;
        have_ = std::size_t(n);
        used_ = 0;
    }
    byte = in_[used_++];
    return true;
}

void SerialPty::write(uint8_t byte) {
    // When full, the new byte is dropped and the older ones keep their order.
    if (pending_.size() < kPendingLimit) pending_.push_back(char(byte));
    // Shorter output stays until flush() is called.
    if (pending_.size() >= 256) flush();
}

void SerialPty::flush() {
    if (fd_ < 0 || pending_.empty() || !peer_open()) return;
    ssize_t n;
    do n = ::write(fd_, pending_.data(), pending_.size());
    while (n < 0 && errno == EINTR);
    // After a partial write the rest stays: of 300 bytes with 100 taken, 200 wait. An error keeps
    // them all.
    if (n > 0) pending_.erase(0, std::size_t(n));
}

bool SerialPty::peer_open() {
    if (fd_ < 0) return false;
    // While no one has the slave open, the master reports a hang-up.
    pollfd p{fd_, POLLOUT, 0};
    // poll() reports POLLHUP without being asked for it, and the zero timeout makes it return at
    // once.
    const bool open = ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLHUP);
    was_open_ = was_open_ || open;
    return open;
}

}  // namespace korvu::platform
