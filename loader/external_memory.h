// The expanded bus's memory as `--map` gives it: each ROM's bytes read from its file.
#pragma once

#include <string>
#include <vector>

#include "cpu/machine.h"

namespace korvu {

// Maps `ranges` on the machine (allocated, exact mode) and pokes each ROM's image, a binary
// file whose bytes fill its range from the first address on. False with why in `error`: a file
// that cannot be read, or longer than its range, or ranges that overlap.
bool map_external_memory(Machine& m, const std::vector<ExternalRange>& ranges, std::string& error);

}  // namespace korvu
