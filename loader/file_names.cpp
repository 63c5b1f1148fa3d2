/*
 * Finds files whose names may differ in case from what was asked, and takes names apart at their
 * last slash and dot. The folder searches all end in find_case_insensitive, which ignores case in
 * the last part of the path only.
 */
#include "loader/file_names.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>
#include <vector>

namespace korvu {

namespace fs = std::filesystem;

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // tolower is undefined for negative values, which a plain char can hold.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::size_t name_start(std::string_view name) {
    std::size_t slash = name.find_last_of('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::optional<std::string> find_case_insensitive(const std::string& path) {
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    // An exact match wins over names in another case.
    if (fs::is_regular_file(path, ec)) return path;

    std::size_t start = name_start(path);
    std::string dir = path.substr(0, start);
    std::string_view wanted = std::string_view(path).substr(start);
    if (wanted.empty()) return std::nullopt;

    std::vector<std::string> matches;
    fs::directory_iterator it(dir.empty() ? fs::path(".") : fs::path(dir), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        // A separate error code, so that one entry that cannot be examined does not end the
        // search.
        std::error_code ec2;
        if (same_ignoring_case(name, wanted) && it->is_regular_file(ec2)) matches.push_back(name);
    }
    if (matches.empty()) return std::nullopt;
    // Directory order is unspecified; sorting makes the choice repeatable, with "PROG.S19" before
    // "prog.s19".
    std::sort(matches.begin(), matches.end());
    return dir + matches.front();
}

std::optional<std::string> find_in_folders(const std::vector<std::string>& folders,
                                           std::string_view name) {
    for (const std::string& dir : folders) {
        if (dir.empty()) continue;
        if (auto found = find_case_insensitive((dir.back() == '/' ? dir : dir + "/") + std::string(name)))
            return found;
    }
    return std::nullopt;
}

// `first` is searched before the others.
std::optional<std::string> find_in_folders(const std::string& first, const std::vector<std::string>& then,
                                           std::string_view name) {
    std::vector<std::string> folders{first};
    folders.insert(folders.end(), then.begin(), then.end());
    return find_in_folders(folders, name);
}

std::string listing_name(std::string_view s19_name) {
    std::string name(s19_name);
    // Only a three-character extension is replaced: "prog.s19" gives "prog.lst", but "prog.s1"
    // gives "prog.s1.lst".
    if (name.size() >= 4 && name[name.size() - 4] == '.') name.resize(name.size() - 4);
    return name + ".lst";
}

std::string base_name(std::string_view name) {
    std::size_t dot = name.find_last_of('.');
    // A dot in a folder's name or at the start of the file name begins no extension: "a.b/prog"
    // and ".prog" stay whole.
    if (dot == std::string_view::npos || dot <= name_start(name)) return std::string(name);
    return std::string(name.substr(0, dot));
}

bool has_extension(std::string_view name) {
    std::size_t dot = name.find_last_of('.');
    return dot != std::string_view::npos && dot > name_start(name);
}

}  // namespace korvu
