/*
 * Reads whole files into memory under a size limit and decides whether two paths lead to one file.
 * Reading goes on in chunks until end of file or the limit, so it needs no size beforehand. The
 * comparison goes by device and inode, and by resolved name only when neither path can be looked
 * up.
 */
#include "runner/input_files.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace korvu::run {

ReadResult read_input(const std::string& path, std::string& out, std::string& error, std::size_t limit) {
    auto fail = [&](int err) {
        error = "cannot read " + path + ": " + std::strerror(err);
        return ReadResult::unreadable;
    };
    out.clear();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return fail(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        ::close(fd);
        return fail(err);
    }
    char chunk[1 << 16];
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // close() may change errno, so the reason is saved first; `out` keeps the bytes read
            // so far.
            int err = errno;
            ::close(fd);
            return fail(err);
        }
        if (n == 0) break;
        // Tested before appending, so `out` never grows past the limit: a file of exactly 16 MiB
        // passes, one byte more is refused.
        if (out.size() + std::size_t(n) > limit) {
            ::close(fd);
            out.clear();
            error = path + " is larger than " + std::to_string(limit >> 20) + " MiB";
            return ReadResult::too_big;
        }
        out.append(chunk, std::size_t(n));
    }
    ::close(fd);
    return ReadResult::ok;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    bool ea = ::stat(a.c_str(), &sa) == 0, eb = ::stat(b.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && !S_ISCHR(sa.st_mode);
    if (ea != eb) return false;
    std::error_code e1, e2;
    // Existing leading folders are resolved before the names are compared, so out/x and
    // out/../out/x are equal once out exists.
    auto ca = std::filesystem::weakly_canonical(a, e1), cb = std::filesystem::weakly_canonical(b, e2);
    return !e1 && !e2 && ca == cb;
}

}  // namespace korvu::run
