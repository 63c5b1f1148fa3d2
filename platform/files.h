// Directory search and the other file services of the file tools: the files of the working
// directory by extension, with sizes and times, and whether a name is a regular file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvu::platform {

struct DirEntry {
    std::string name;
    uint64_t size = 0;
    int64_t mtime = 0;  // seconds since the epoch
};

// The regular files of directory `dir` whose names end in `extension` in any case (".s19"
// finds "demo.S19" too), sorted by name.
std::vector<DirEntry> find_files(std::string_view extension, const std::string& dir = ".");

// The working directory, "" when it cannot be named.
std::string current_directory();

// Reads the whole of a regular file, up to 16 MiB, into `text`; false, with the reason ("No such
// file or directory", "Is a directory", "not a regular file", "larger than 16 MiB"), when it
// cannot be opened or read or is no regular file.
bool read_whole_file(const std::string& path, std::string& text, std::string& reason);

// How a file error is told: the file's name and the system's reason ("'x.sav': Permission denied").
std::string file_error(std::string_view path, std::string_view reason);
// The same for the error of the file call that just failed (errno).
std::string file_error(std::string_view path);

}  // namespace korvu::platform
