// Writing a whole file safely: into a temporary file in the same directory, then renamed over
// the old one, so a crash or a full disk never leaves half a file behind.
#pragma once

#include <string>
#include <string_view>

namespace korvu {

// False, with the reason in `error` when given, when the file could not be written; an old file
// of that name is then untouched and no temporary file is left.
bool write_file_atomically(const std::string& path, std::string_view contents,
                           std::string* error = nullptr);

}  // namespace korvu
