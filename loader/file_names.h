// File names the simulator derives from others (the listing of a program, the program of a
// session file) and the case-insensitive look-up that finds them on a case-sensitive file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvu {

// The file `path` names, or a file in the same directory whose name differs from it only in
// case (the exact spelling wins; otherwise the first match in name order). Empty when neither
// exists. Directory parts are taken as written.
std::optional<std::string> find_case_insensitive(const std::string& path);

// `name` (any case, as find_case_insensitive) in the first of `folders` that holds it; empty
// folder names are skipped.
std::optional<std::string> find_in_folders(const std::vector<std::string>& folders,
                                           std::string_view name);
// `name` in `first`, else in the first of `then` that holds it (a user's folder before KORVU's own).
std::optional<std::string> find_in_folders(const std::string& first, const std::vector<std::string>& then,
                                           std::string_view name);

// The listing beside an S-record file: a four-character extension ("prog.s19") is replaced by
// ".lst"; a name without one keeps its whole name and gets ".lst" appended.
std::string listing_name(std::string_view s19_name);

// `name` up to its final extension: the last "." of its file-name part and what follows are cut
// ("dir.v2/prog.s19" gives "dir.v2/prog"); a name without an extension is kept whole.
std::string base_name(std::string_view name);

// True when the file-name part of `name` has an extension.
bool has_extension(std::string_view name);

}  // namespace korvu
