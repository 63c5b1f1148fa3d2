// printf into a std::string, for every text the system builds from a format: instruction
// texts, messages, screen lines, log lines. Texts of any length fit.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace korvu {

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string vformat(const char* fmt, va_list ap);

// The first `limit` bytes of what a file held, in double quotes, for a message: a control
// byte (a NUL, a line end) is shown as \xHH, so the message is neither cut nor broken.
std::string quoted(std::string_view bytes, std::size_t limit = 40);

}  // namespace korvu
