// Where KORVU's own files are found (the help file, the default configuration, the examples):
// in share/korvu/ of the prefix a program is installed in, found from the program's own path so
// that a moved prefix still works; else beside the program, as the build tree has them. The
// user's files (KORVU.CFG, session files) are never looked for or written here.
#pragma once

#include <string>
#include <vector>

namespace korvu::platform {

// The folder of the running executable (from /proc/self/exe); "." when it cannot be told.
std::string executable_dir();

// The folders to look in, first first: `override_dir` alone when it is set and not empty (the
// value of KORVU_DATA_DIR); else `exe_dir`/../share/korvu, then `exe_dir` itself.
std::vector<std::string> data_folders(const std::string& exe_dir, const char* override_dir);

// The folders for this process: its executable's, and KORVU_DATA_DIR.
std::vector<std::string> data_folders();

}  // namespace korvu::platform
