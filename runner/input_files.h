// The files korvu-run reads whole (the expected serial output, the serial script), each up to
// a limit, and the check that no two of its files are one.
#pragma once

#include <cstddef>
#include <string>

#include "platform/whole_file.h"

namespace korvu::run {

// Files read whole are refused above this size (an expectation of /dev/zero never ends).
inline constexpr std::size_t input_file_limit = platform::whole_file_limit;

enum class ReadResult { ok, unreadable, too_big };

// Reads `path` into `out` up to `limit` bytes. A folder, or anything else that is not a
// readable file, pipe or device, is unreadable, and so is a pipe whose writer stays silent;
// `error` then says why ("cannot read PATH: reason").
ReadResult read_input(const std::string& path, std::string& out, std::string& error,
                      std::size_t limit = input_file_limit);

// True when the two paths name one file: the same file once links are followed, or the same
// name of a file that does not exist yet. Character devices (a terminal, /dev/null) are shared
// freely.
bool same_file(const std::string& a, const std::string& b);

}  // namespace korvu::run
