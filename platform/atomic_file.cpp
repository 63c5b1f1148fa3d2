#include "platform/atomic_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvu {

namespace {

std::string dir_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names once every symbolic link on the way is followed; errno on failure.
bool follow_links(std::string path, std::string& target) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno != ENOENT) return false;
            target = path;  // a new file (also the target of a dangling link)
            return true;
        }
        if (!S_ISLNK(st.st_mode)) {
            target = path;
            return true;
        }
        std::string link(std::size_t(st.st_size > 0 ? st.st_size : 256) + 1, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return false;
        link.resize(std::size_t(n));
        path = !link.empty() && link[0] == '/' ? link : dir_of(path) + "/" + link;
    }
    errno = ELOOP;
    return false;
}

bool write_all(int fd, std::string_view contents) {
    const char* p = contents.data();
    std::size_t left = contents.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

// The name of this writer's temporaries for `name`, less mkstemp's six characters:
// "<name>.korvu-tmp.". Where that would not fit in a folder's `name_max` bytes, the name's first
// bytes (cut on a character) and a hash of the whole name stand for it:
// "<start of name>.korvu-tmp.<16 hex digits>.". Hex digits before the last dot are never
// ".korvu-tmp", so no name's stem is the start of another name's temporaries.
std::string temporary_stem(const std::string& name, std::size_t name_max) {
    const std::size_t mkstemp_chars = 6;
    std::string plain = name + std::string(temporary_infix);
    if (plain.size() + mkstemp_chars <= name_max) return plain;
    std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 0x100000001b3u;
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    const std::size_t tail = temporary_infix.size() + 16 + 1 + mkstemp_chars;
    std::size_t cut = std::min(name.size(), name_max > tail ? name_max - tail : 0);
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // on a UTF-8 lead byte
    return name.substr(0, cut) + std::string(temporary_infix) + hex + ".";
}

std::size_t name_max_of(const std::string& dir) {
    long n = ::pathconf(dir.c_str(), _PC_NAME_MAX);
    return n > 0 ? std::size_t(n) : 255;
}

// "<stem>XXXXXX" of a killed writer: a regular file of ours with mkstemp's six characters at
// the end.
void remove_stale_temporaries(const std::string& dir, const std::string& stem) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        std::string_view n = e->d_name;
        if (n.size() != stem.size() + 6 || n.substr(0, stem.size()) != stem) continue;
        bool six = true;
        for (char c : n.substr(stem.size())) six = six && ((c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'));
        std::string path = dir + "/" + std::string(n);
        struct stat st;
        if (six && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
            ::unlink(path.c_str());
    }
    ::closedir(d);
}

}  // namespace

bool write_file_atomically(const std::string& path, std::string_view contents, std::string* error,
                           SpecialFile special) {
    auto fail = [&](int err) {
        if (error) *error = std::strerror(err);
        return false;
    };
    std::string target;
    if (!follow_links(path, target)) return fail(errno);

    struct stat st;
    bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists && !S_ISREG(st.st_mode)) {
        if (S_ISDIR(st.st_mode)) return fail(EISDIR);
        if (special == SpecialFile::refuse || !(S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode))) {
            if (error) *error = "not a regular file";
            return false;
        }
        int fd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return fail(errno);
        int err = write_all(fd, contents) ? 0 : errno;
        if (::close(fd) != 0 && err == 0) err = errno;
        return err == 0 || fail(err);
    }

    const std::string dir = dir_of(target);
    const std::string stem = temporary_stem(base_of(target), name_max_of(dir));
    remove_stale_temporaries(dir, stem);
    std::string tmp = dir + "/" + stem + "XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0) return fail(errno);
    // mkstemp creates the file for its owner only: the old file's permissions, else the usual.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, exists ? st.st_mode & 07777 : 0666 & ~mask);

    int err = write_all(fd, contents) ? 0 : errno;
    if (err == 0 && ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && std::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(tmp.c_str());
        return fail(err);
    }
    return true;
}

}  // namespace korvu
