/*
 * Builds the session log's text: both log_line forms end in the same register block and newline,
 * and PrinterPages puts page headers between such lines.
 */
#include "session/log_format.h"

#include "cpu/format.h"

namespace korvu {

namespace {

std::string registers(const LogRegisters& r) {
    return format("A=%02X B=%02X X=%04X Y=%04X PC=%04X SP=%04X CC=%02X\n", unsigned(r.a), unsigned(r.b),
                  unsigned(r.x), unsigned(r.y), unsigned(r.pc), unsigned(r.sp), unsigned(r.cc));
}

}  // namespace

std::string log_line(uint16_t qq, std::string_view text, const LogRegisters& r) {
    // The view may lack the terminating null that %s needs.
    std::string t(text);
    return format("%04X  %-23s  ", unsigned(qq), t.c_str()) + registers(r);
}

std::string log_line(uint16_t qq, const SourceFields& s, const LogRegisters& r) {
    // Widths are minimums: a ten-character label pushes the registers two columns right.
    return format("%04X %-8s %-4s %-9s  ", unsigned(qq), s.label.c_str(), s.opcode.c_str(), s.operand.c_str()) +
           registers(r);
}

std::string printer_header(std::string_view s19_name) {
    return "\fKORVU: Runtime listing of " + std::string(s19_name) + "\n\n";
}

std::string PrinterPages::next(std::string_view log_line, std::string_view s19_name) {
    std::string out;
    // The header counts as one, so lines_ is 63 after 62 log lines and the next starts a page.
    if (lines_ == 0 || lines_ > printer_page_lines) {
        out = printer_header(s19_name);
        lines_ = 1;
    }
    out += log_line;
    ++lines_;
    return out;
}

}  // namespace korvu
