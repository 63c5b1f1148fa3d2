// A recorded run's figures summed per source line, for the cycle profile and the session's
// source view: a line ran as often as the most-run of its instructions, and spent their
// E-cycles together (alone, and with the calls they made).
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "debug/run_record.h"

namespace korvu::debug {

struct LineFigures {
    uint64_t count = 0;  // executions of the line's most-run instruction
    uint64_t self = 0;   // E-cycles of its instructions
    uint64_t total = 0;  // with those of the calls they made
};

// Adds what ran at one address of a line to the line's figures.
void add_to_line(LineFigures& line, const AddressRecord& ran);

// The lines that ran, by the line `line_of` gives each address (negative: no line).
std::map<int, LineFigures> figures_by_line(const RunRecord& record, const std::function<int(uint16_t)>& line_of);

}  // namespace korvu::debug
