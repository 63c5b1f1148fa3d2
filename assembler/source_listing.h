// What korvu-as writes: the listing, the symbol table and the S-records.
//
// The listing has the columns KORVU's listing index reads: a four-digit line number (the line of
// the main source file; the lines of an include or a macro's expansion carry the number of the
// line that includes or calls them, so that a debugger shows that line for them), the address
// (or an EQU's value) in columns 5-8, the object bytes from column 10, six to a line (the rest
// on continuation lines under them), and the source from column 29.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assembler/source_assembler.h"

namespace korvu::assembler {

class ListingWriter {
public:
    // One source line: `address` shown when given, then its bytes and its text.
    void line(int number, std::optional<uint16_t> address, const std::vector<uint8_t>& bytes, std::string_view source);
    std::string text() && { return std::move(text_); }

private:
    std::string text_;
};

// The diagnostics as korvu-as prints them, one a line: every warning and the first `errors`
// errors, then, when there were errors, their count.
std::string diagnostics_text(const SourceResult& r, int errors = 100);

// The symbol table: a heading, then each symbol's value and name, indented so that the listing
// index never takes them for code or labels.
std::string symbol_table(const std::vector<AsmSymbol>& symbols);

// S1 records of 32 data bytes (fewer at the end of a run of bytes), then S9 with `start`.
std::string srecords(const std::vector<ImageChunk>& image, uint16_t start);

}  // namespace korvu::assembler
