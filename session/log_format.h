// The lines of the session logs: one per executed instruction with the registers after it, in
// the disk log "korvu.log" and on the printer, whose pages start with a header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "loader/source_line.h"

namespace korvu {

inline constexpr int printer_page_lines = 62;  // log lines under each page header

// The registers after the logged instruction.
struct LogRegisters {
    uint8_t a = 0, b = 0;
    uint16_t x = 0, y = 0, pc = 0, sp = 0;
    uint8_t cc = 0;
};

// Without a listing: the address and the instruction text the simulator built.
std::string log_line(uint16_t qq, std::string_view text, const LogRegisters& r);
// With a listing: the address and the label, opcode and operand of its source line.
std::string log_line(uint16_t qq, const SourceFields& source, const LogRegisters& r);

// A form feed and the title of a printer page.
std::string printer_header(std::string_view s19_name);

// Counts the lines of the printer log and puts a header before the first line of each page.
class PrinterPages {
public:
    // The text to send to the printer for one log line: the line, after a header when it
    // starts a page.
    std::string next(std::string_view log_line, std::string_view s19_name);
    int lines() const { return lines_; }  // lines on the page so far, the header counting as one

private:
    int lines_ = 0;
};

}  // namespace korvu
