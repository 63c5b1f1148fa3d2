// Programs run as child processes with wait (the shell, the user's editor and assembler): the
// terminal is handed to the child and taken back after; arguments go as an argument vector,
// never through a shell line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/backend.h"

namespace korvu::platform {

struct ChildResult {
    bool started = false;
    int error = 0;   // errno when the program could not be started
    int status = 0;  // its exit status; 128 + the signal number when a signal ended it
};

// Runs `file` with the arguments `argv` (argv[0] is the name the program gets) and waits for
// it. A file without a "/" is looked for along PATH. The terminal is handed over first (and
// `banner`, when given, written to it when the output is a terminal) and taken back after;
// when `after` is given, a program that ran leaves its screen up with that line below it
// until a key.
// KORVU ignores SIGINT and SIGQUIT while it waits; the child starts with the default handling
// of every signal.
ChildResult run_child(Backend& backend, const std::string& file, const std::vector<std::string>& argv,
                      std::string_view banner = {}, std::string_view after = {});

// An option line as words: blanks separate them, double or single quotes group blanks into a
// word (the quotes themselves are dropped), a backslash takes the next character as it is.
// An empty line gives no words.
std::vector<std::string> split_options(std::string_view text);

// The user's shell: $SHELL, else /bin/sh.
std::string shell_program();

// The error numbers that program execution reported: 2 not found, 8 not enough memory, 20 the
// argument list too long, 21 not an executable, 19 anything else.
int exec_error_code(int err);

// Memory free for programs, in bytes (MemAvailable of /proc/meminfo; 0 when unknown).
uint64_t free_memory();

}  // namespace korvu::platform
