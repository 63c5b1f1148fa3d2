/*
 * Reads inputs through the bounded reader, turning its result into a message that names the path,
 * and decides whether two paths lead to one file.
 */
#include "runner/input_files.h"

#include <filesystem>
#include <sys/stat.h>

#include "platform/whole_file.h"

namespace korvu::run {

ReadResult read_input(const std::string& path, std::string& out, std::string& error, std::size_t limit) {
    std::string why;
    switch (platform::read_bounded(path, out, why, platform::Accept::streams, limit)) {
        case platform::WholeRead::ok:
            return ReadResult::ok;
        case platform::WholeRead::too_big:
            // This text lacks the words "cannot read", which run() looks for after apply_pins: an
            // oversized stimulus ends as a usage error, not as an unreadable file.
            error = path + " is " + why;
            return ReadResult::too_big;
        case platform::WholeRead::unreadable:
            break;
    }
    error = "cannot read " + path + ": " + why;
    return ReadResult::unreadable;
}

bool same_file(const std::string& a, const std::string& b) {
    struct stat sa, sb;
    bool ea = ::stat(a.c_str(), &sa) == 0, eb = ::stat(b.c_str(), &sb) == 0;
    if (ea && eb) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino && !S_ISCHR(sa.st_mode);
    if (ea != eb) return false;
    std::error_code e1, e2;
    // Neither path could be looked up, so names are compared: with an existing folder out, out/x
    // and out/../out/x are equal. An error counts as different files.
    auto ca = std::filesystem::weakly_canonical(a, e1), cb = std::filesystem::weakly_canonical(b, e2);
    return !e1 && !e2 && ca == cb;
}

}  // namespace korvu::run
