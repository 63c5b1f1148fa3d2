// Standard output of the command-line programs. What a program ends with there (its --help, its
// --version, the last lines of a trace) counts only once the system has taken it, so that a full
// disk or a closed pipe is said and ends the program as a failure, never as a success.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace korvu::platform {

// The exit status of a program whose output could not be written.
inline constexpr int unwritten_status = 1;

// Hands standard output's buffer to the system: 0, or the errno of the write that failed
// (EIO when the failure left none).
inline int flush_standard_output() {
    errno = 0;
    if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
    return errno != 0 ? errno : EIO;
}

// "PROGRAM: cannot write standard output: REASON" on standard error; the exit status to end with.
inline int report_unwritten(std::string_view program, int err) {
    std::fprintf(stderr, "%.*s: cannot write standard output: %s\n", int(program.size()), program.data(),
                 std::strerror(err));
    return unwritten_status;
}

// Writes `text` to standard output to the end. The exit status: 0, or after saying why not,
// unwritten_status.
inline int print_text(std::string_view program, std::string_view text) {
    errno = 0;
    int err = 0;
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) err = errno != 0 ? errno : EIO;
    if (err == 0) err = flush_standard_output();
    return err == 0 ? 0 : report_unwritten(program, err);
}

}  // namespace korvu::platform
