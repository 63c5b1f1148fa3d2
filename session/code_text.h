// The texts of the code window's trace lines: the executed instruction with the simulator's own
// text, or with the fields of its listing line, and the vector-fetch line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "loader/source_line.h"

namespace korvu {

inline constexpr char code_bar = char(179);         // the vertical bar after the address (CP437)
inline constexpr std::size_t code_line_width = 78;  // a source line is cut to this

// " $E000 |             LDAA      #$12" for a program without a listing.
std::string code_line(uint16_t qq, std::string_view text);
// " $E000 | loop       ldaa     #$12            comment", cut to 78 characters.
std::string code_line(uint16_t qq, const SourceFields& source);
// " $FFFE * " followed by the vector fetch text.
std::string vector_line(uint16_t qq, std::string_view text);

}  // namespace korvu
