/*
 * Lists a folder's files by extension, reads whole files and words their errors. A listing tests
 * each name before asking about the file itself, then sorts what is left. The one-argument
 * file_error takes its reason from errno, so call it before anything else can change that.
 */
#include "platform/files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "platform/whole_file.h"

#include <sys/stat.h>

namespace korvu::platform {

namespace fs = std::filesystem;

namespace {
bool ends_with_any_case(std::string_view name, std::string_view ext) {
    // The name must be longer than the extension: for ".s19", "a.S19" matches but a file called
    // just ".s19" does not.
    if (name.size() <= ext.size()) return false;
    const std::string_view tail = name.substr(name.size() - ext.size());
    return std::equal(tail.begin(), tail.end(), ext.begin(), [](char a, char b) {
        return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
    });
}
}  // namespace

std::vector<DirEntry> find_files(std::string_view extension, const std::string& dir) {
    std::vector<DirEntry> out;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list; an error midway ends the walk and keeps
    // the entries already found.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code e2;
        if (!ends_with_any_case(name, extension) || !it->is_regular_file(e2)) continue;
        DirEntry d;
        d.name = name;
        d.size = it->file_size(e2);
        struct stat st {};
        if (::stat(it->path().c_str(), &st) == 0) d.mtime = int64_t(st.st_mtime);
        out.push_back(std::move(d));
    }
    // Directory order is unspecified; this compares bytes, so "B.s19" comes before "a.s19".
    std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
}

std::string current_directory() {
    std::error_code ec;
    const fs::path p = fs::current_path(ec);
    return ec ? std::string() : p.string();
}

bool read_whole_file(const std::string& path, std::string& text, std::string& reason) {
    return read_bounded(path, text, reason) == WholeRead::ok;
}

std::string file_error(std::string_view path, std::string_view reason) {
    return "'" + std::string(path) + "': " + std::string(reason);
}

std::string file_error(std::string_view path) { return file_error(path, std::strerror(errno)); }

}  // namespace korvu::platform
