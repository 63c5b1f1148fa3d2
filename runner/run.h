// korvu-run's run: the machine set up from the options, run to its stop or a limit with the
// serial line connected to files, the expectations checked and the reports written.
#pragma once

#include <string>
#include <vector>

#include "runner/run_options.h"

namespace korvu::run {

// 1: a file could not be read, or an output not written.
enum Exit : int { passed = 0, unreadable = 1, usage = 2, fatal = 3, failed = 4, limit = 5, assembly_failed = 6 };

// Runs the program of `o`; messages go to standard error. Returns the exit status.
int run(const Options& o);

}  // namespace korvu::run
