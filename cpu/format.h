// printf into a std::string, for every text the system builds from a format: instruction
// texts, messages, screen lines, log lines. Texts of any length fit.
#pragma once

#include <cstdarg>
#include <string>

namespace korvu {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list ap);

}  // namespace korvu
