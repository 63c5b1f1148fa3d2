// Writing a whole file safely: into a temporary file in the same directory, then renamed over
// the old one, so a crash or a full disk never leaves half a file behind.
#pragma once

#include <string>
#include <string_view>

namespace korvu {

// What to do when the name is a device, a FIFO or a socket rather than a file.
enum class SpecialFile {
    refuse,      // an error: such a thing is never replaced by a regular file
    write_into,  // write straight into a device or a FIFO (/dev/stdout, a pipe to a reader)
};

// False, with the reason in `error` when given, when the file could not be written; an old file
// of that name is then untouched and no temporary file is left. A symbolic link is followed and
// its target replaced, the link kept. Temporary files of this writer that a killed process left
// beside the target are removed first.
bool write_file_atomically(const std::string& path, std::string_view contents,
                           std::string* error = nullptr, SpecialFile special = SpecialFile::refuse);

// The infix of this writer's temporary files: "<name>.korvu-tmp.XXXXXX", or for a name too long
// to take that, "<start of name>.korvu-tmp.<hash of name>.XXXXXX".
inline constexpr std::string_view temporary_infix = ".korvu-tmp.";

}  // namespace korvu
