// Splitting a listing line into the label, opcode, operand and comment fields that the code
// window shows and the log records for an executed instruction.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvu {

// Column layouts of the listings the simulator reads.
enum class ListingLayout : uint8_t {
    standard,  // line number, address at columns 5-8, object code from 10, source from 29
    pe,        // P&E Microcomputer Systems: address at columns 1-4, source from 22
    debian,    // m68hc11-as -a: padded line number, section offset, object code, a tab, source
};

struct SourceFields {
    std::string label;    // eight blanks when the source line has none
    std::string opcode;
    std::string operand;  // eight blanks for an instruction that takes none
    std::string comment;  // every remaining word, each followed by one blank
    bool operator==(const SourceFields&) const = default;
};

// The source text of a listing line: what follows the listing's own columns, or empty when the
// line is too short to hold any.
std::string_view source_text(std::string_view line, ListingLayout layout);

// The fields of a listing line, or nothing for a line that carries no instruction (listing
// headers, comment lines, empty or short lines). When `step_text`, the simulator's text of the
// step shown, is an error ("ERROR: ..."), the opcode field says "--ERROR--".
std::optional<SourceFields> parse(std::string_view line, ListingLayout layout, std::string_view step_text = {});

// True for a mnemonic that takes no operand (either case), so the word after it is a comment.
bool check_single_byte(std::string_view mnemonic);

// Upper-cases `text` in place.
void to_caps(std::string& text);

}  // namespace korvu
