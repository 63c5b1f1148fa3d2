// The views of a recorded run that korvu-run writes: the lcov tracefile of its coverage and the
// cycle profile (a table a person reads, or JSON). Lines come from the program's listing or ELF
// line table; without either, from the disassembly of the instructions that ran.
#pragma once

#include <cstdint>
#include <string>

#include "debug/program.h"
#include "debug/run_record.h"

namespace korvu::run {

// The lcov tracefile: per source line its executions (DA), per conditional branch how often it
// was taken and not (BRDA, block 0, branch 0 taken and 1 not), and the totals. Without source
// lines the source is the disassembly of what ran, whose text goes to `disassembly` and which
// the tracefile names as `disassembly_path`.
struct Tracefile {
    std::string info;
    std::string disassembly;  // empty when the program has its own source lines
};
Tracefile coverage_tracefile(Machine& m, const debug::Program& program, const debug::RunRecord& record,
                             const std::string& disassembly_path);

// The profile of a run of `cycles` E-cycles: routines and lines sorted by their own cycles.
std::string profile_table(Machine& m, const debug::Program& program, const debug::RunRecord& record);
std::string profile_json(Machine& m, const debug::Program& program, const debug::RunRecord& record);

}  // namespace korvu::run
