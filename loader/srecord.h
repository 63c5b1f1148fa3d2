// Reading Motorola S-record program files (".s19") into simulated memory.
//
// Only S1 records (16-bit address, data) load. S0 (header), S5/S6 (record count) and S9 (start
// address) load nothing and are accepted. S2/S3/S7/S8 (24- and 32-bit forms) cannot address a
// 64 K machine: they are skipped with one warning per file. A record that is malformed in any way
// (bad hex digit, wrong length, bad checksum, data running past $FFFF) is refused whole, so a
// damaged file never leaves half a record in memory. The first one asks with the invalid-data
// warning whether to go on; the rest of the file then loads, later bad records passed over
// without asking again, and their number is told at the end.
//
// Every data byte goes through `Machine::mm` (write action), so the register rules and the EEPROM
// latch apply unless the caller loads with `restore` set. The machine must be allocated.
#pragma once

#include <cstddef>
#include <functional>
#include <istream>
#include <optional>
#include <string>
#include <string_view>

#include "cpu/machine.h"

namespace korvu {

// The warning panel texts of the loader.
inline constexpr std::string_view srec_invalid_data = "WARNING: Invalid data in .S19 file";
inline constexpr std::string_view srec_wide_records =
    "WARNING: Only S1 records can be loaded, S2/S3/S7/S8 records skipped";
// The status message after a load that passed over more than one invalid record.
std::string srec_invalid_count_text(std::size_t records);

struct SrecResult {
    std::size_t lines = 0;     // lines read (blank lines included), as counted for the progress bar
    std::size_t records = 0;   // S1 records loaded
    std::size_t bytes = 0;     // data bytes written through mm
    std::size_t errors = 0;    // records refused as invalid data
    std::size_t skipped = 0;   // S2/S3/S7/S8 records skipped
    bool abandoned = false;    // the user declined to go on at a warning; loading stopped there
};

// Called after each line with the number of lines read so far.
using SrecProgress = std::function<void(std::size_t line)>;

// Loads every record of `in` from its current position to its end. `restore` is the value the
// machine's `restore` flag has during the writes (it is put back afterwards).
SrecResult load_srecords(Machine& m, std::istream& in, bool restore,
                         const SrecProgress& progress = {});
SrecResult load_srecord_text(Machine& m, std::string_view text, bool restore,
                             const SrecProgress& progress = {});
// Empty when the file cannot be opened.
std::optional<SrecResult> load_srecord_file(Machine& m, const std::string& path, bool restore,
                                            const SrecProgress& progress = {});

// The number of lines load_srecords will report for the file (the progress bar's scale); empty
// when the file cannot be opened, with the system's reason in `reason` when given.
std::optional<std::size_t> srec_count_lines(const std::string& path, std::string* reason = nullptr);

}  // namespace korvu
