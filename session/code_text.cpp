/*
 * Builds one trace line per call from a fixed address prefix and the given text or listing fields.
 */
#include "session/code_text.h"

#include "cpu/format.h"

namespace korvu {

std::string code_line(uint16_t qq, std::string_view text) {
    return format(" $%04X %c             ", unsigned(qq), code_bar) + std::string(text);
}

std::string code_line(uint16_t qq, const SourceFields& s) {
    std::string line = format(" $%04X %c %-10s %-8s %-15s %-40s", unsigned(qq), code_bar, s.label.c_str(),
                              s.opcode.c_str(), s.operand.c_str(), s.comment.c_str());
    // The padded fields alone make 85 characters, so this cut leaves at most 33 of the comment's
    // 40 columns.
    if (line.size() > code_line_width) line.resize(code_line_width);
    return line;
}

std::string vector_line(uint16_t qq, std::string_view text) {
    return format(" $%04X * ", unsigned(qq)) + std::string(text);
}

}  // namespace korvu
