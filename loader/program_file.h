// A program file of either kind the simulator loads: Motorola S-records, or an ELF program as
// m68hc11-ld links it (told apart by the ELF magic number, whatever the file's name).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "cpu/machine.h"
#include "loader/srecord.h"

namespace korvu {

struct ProgramLoad {
    SrecResult srec;                // for an ELF program: its bytes, one "line" a segment
    std::optional<uint16_t> entry;  // an ELF program's entry point
};

// Loads the file into `m` (see load_srecord_file). Empty when it cannot be opened or, for an
// ELF file, read; the reason then in `reason` when given.
std::optional<ProgramLoad> load_program_file(Machine& m, const std::string& path, bool restore,
                                             const SrecProgress& progress = {}, std::string* reason = nullptr);

// The same for a file's contents already read.
std::optional<ProgramLoad> load_program_bytes(Machine& m, std::string_view bytes, bool restore, std::string* reason = nullptr);

// The number of progress steps the load reports (see srec_count_lines); empty with the reason
// when the file cannot be opened or is an ELF file that cannot be read.
std::optional<std::size_t> program_count_lines(const std::string& path, std::string* reason = nullptr);

}  // namespace korvu
