/*
 * Turns the running program's own path, or an override from the environment, into the ordered list
 * of folders to search.
 */
#include "platform/data_folders.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace korvu::platform {

std::string executable_dir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

std::vector<std::string> data_folders(const std::string& exe_dir, const char* override_dir) {
    if (override_dir && *override_dir) return {override_dir};
    const std::filesystem::path exe(exe_dir.empty() ? "." : exe_dir);
    // The ".." is resolved as text, without touching the disk: /opt/k/bin gives
    // /opt/k/share/korvu, whether or not that exists.
    return {(exe / ".." / "share" / "korvu").lexically_normal().string(), exe.string()};
}

std::vector<std::string> data_folders() {
    return data_folders(executable_dir(), std::getenv("KORVU_DATA_DIR"));
}

}  // namespace korvu::platform
