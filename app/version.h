// What every program of KORVU answers to --version: its name and the version of KORVU.
#pragma once

#include <string>
#include <string_view>

#include "platform/standard_output.h"

namespace korvu {

inline constexpr std::string_view korvu_version = KORVU_VERSION;  // set for every target by the build

// Writes "name 2.21h" to standard output; the exit status of a --version run.
inline int print_version(const char* program) {
    return platform::print_text(program, std::string(program) + " " + KORVU_VERSION + "\n");
}

// Whether --version is among the arguments.
inline bool asks_version(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::string_view(argv[i]) == "--version") return true;
    return false;
}

}  // namespace korvu
