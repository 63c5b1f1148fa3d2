// Reading a file whole, bounded: a link to /dev/zero or a FIFO nobody writes to must not grow
// memory without end or hang the program that reads it.
#pragma once

#include <cstddef>
#include <string>

namespace korvu::platform {

// Files read whole are refused above this size.
inline constexpr std::size_t whole_file_limit = std::size_t(16) << 20;
// A pipe read whole is given up when its writer sends nothing for this long.
inline constexpr int pipe_silence_seconds = 5;

enum class WholeRead { ok, unreadable, too_big };

// What a whole-file read takes besides a regular file.
enum class Accept {
    regular,  // a regular file only
    streams,  // also a pipe or FIFO (read until its writer closes it) and a character device
};

// Reads `path` into `out`, at most `limit` bytes. Anything else than `accept` allows is
// unreadable; `reason` then says why ("Is a directory", "not a regular file", "not a file or a
// pipe", "larger than 16 MiB", the system's reason). A FIFO is opened without waiting for a
// writer, and a silent one is given up after pipe_silence_seconds.
WholeRead read_bounded(const std::string& path, std::string& out, std::string& reason,
                       Accept accept = Accept::regular, std::size_t limit = whole_file_limit);

}  // namespace korvu::platform
