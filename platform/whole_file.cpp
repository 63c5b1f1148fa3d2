#include "platform/whole_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvu::platform {

namespace {

std::string size_text(std::size_t limit) {
    return limit >= (std::size_t(1) << 20) && limit % (std::size_t(1) << 20) == 0
               ? std::to_string(limit >> 20) + " MiB"
               : std::to_string(limit) + " bytes";
}

class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() {
        if (fd_ >= 0) ::close(fd_);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

WholeRead read_bounded(const std::string& path, std::string& out, std::string& reason, Accept accept,
                       std::size_t limit) {
    out.clear();
    auto fail = [&](std::string why) {
        out.clear();
        reason = std::move(why);
        return WholeRead::unreadable;
    };
    if (path.find('\0') != std::string::npos) return fail("a file name holds no NUL byte");
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (fd.get() < 0) return fail(std::strerror(errno));
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return fail(std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return fail(std::strerror(EISDIR));
    const bool regular = S_ISREG(st.st_mode);
    if (!regular && accept == Accept::regular) return fail("not a regular file");
    if (!regular && !S_ISFIFO(st.st_mode) && !S_ISCHR(st.st_mode)) return fail("not a file or a pipe");
    if (regular && std::size_t(st.st_size) > limit) {
        reason = "larger than " + size_text(limit);
        return WholeRead::too_big;
    }
    const bool fifo = S_ISFIFO(st.st_mode);
    // Only a FIFO is read without waiting; a device (a terminal a user types into) waits.
    if (!fifo) ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);
    bool writer_seen = false;  // a FIFO reads as ended until a writer has opened it
    char chunk[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd.get(), chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) {
            writer_seen = true;
        } else if (n < 0) {
            return fail(std::strerror(errno));
        } else if (n == 0 && (!fifo || writer_seen)) {
            break;
        } else if (n > 0) {
            writer_seen = true;
            if (out.size() + std::size_t(n) > limit) {
                out.clear();
                reason = "larger than " + size_text(limit);
                return WholeRead::too_big;
            }
            out.append(chunk, std::size_t(n));
            continue;
        }
        // Nothing there yet: wait for the writer, not for ever.
        pollfd p{fd.get(), POLLIN, 0};
        int r = ::poll(&p, 1, pipe_silence_seconds * 1000);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return fail(std::strerror(errno));
        if (r == 0)
            return fail(writer_seen ? "nothing came from it for " + std::to_string(pipe_silence_seconds) + " s"
                                    : "no writer opened it within " + std::to_string(pipe_silence_seconds) + " s");
        if (p.revents & POLLHUP) writer_seen = true;  // the writer came and went: what is left, then the end
    }
    return WholeRead::ok;
}

}  // namespace korvu::platform
