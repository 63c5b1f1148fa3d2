/*
 * Builds std::string text from printf formats. format() only packs its arguments for vformat(),
 * which tries a stack buffer first and formats again only when the text is longer; quoted() uses
 * format() for control bytes.
 */
#include "cpu/format.h"

#include <cstdarg>
#include <cstdio>

namespace korvu {

std::string format(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    std::string out = vformat(fmt, ap);
    va_end(ap);
    return out;
}

std::string vformat(const char* fmt, va_list ap) {
    char small[256];
    va_list ap2;
    // The first vsnprintf uses up `ap`, so a second pass needs its own copy.
    va_copy(ap2, ap);
    const int n = std::vsnprintf(small, sizeof small, fmt, ap);
    std::string out;
    if (n >= 0 && std::size_t(n) < sizeof small) {
        out.assign(small, std::size_t(n));
    } else if (n >= 0) {  // too long for the first try: once more at its size
        // One byte more for the terminating NUL, cut off again below.
        out.resize(std::size_t(n) + 1);
        std::vsnprintf(out.data(), out.size(), fmt, ap2);
        out.resize(std::size_t(n));
    }
    va_end(ap2);
    return out;
}

std::string quoted(std::string_view bytes, std::size_t limit) {
    std::string out = "\"";
    for (char c : bytes.substr(0, limit)) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            out += format("\\x%02X", unsigned(u));
        else
            out += c;
    }
    return out + "\"";
}

}  // namespace korvu
