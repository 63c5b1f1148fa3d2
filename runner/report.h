// What a run of korvu-run found, and its JSON report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "runner/messages.h"

namespace korvu::run {

// One expectation with what the run found.
struct Check {
    Check(std::string what_, std::string expected_, std::string found_, bool ok_, std::string line_ = {})
        : what(std::move(what_)), expected(std::move(expected_)), found(std::move(found_)), ok(ok_), line(std::move(line_)) {}
    std::string what, expected, found;
    bool ok = false;
    std::string line;     // of the script: the line it was carrying out, as written ("" for none)
    bool said = false;    // already told on standard error in words of its own
};

struct Report {
    std::string program;
    std::string mode;             // classic or exact
    std::string chip_mode;        // exact mode: single, expanded, bootstrap or test
    std::string board;            // --board as given (a name or a file), empty without one
    std::string stop;             // until, wai, steps, cycles, script, fatal, output
    int status = 0;
    std::string registers;        // registers_json of the machine at the stop
    int64_t cycles = 0;           // at the stop
    std::string pins;             // pins_json of the machine at the stop
    std::string devices;          // devices_json: the SPI's frames and the devices (exact mode)
    int64_t drain_cycles = 0;     // after it, for the transmitter to send what it held
    uint64_t instructions = 0;
    std::string sci;              // the serial output (its first bytes when it was very long)
    uint64_t sci_bytes = 0;       // all the bytes sent
    std::vector<Check> checks;
    int script_line = 0;          // the script's line that ended the run; 0 without a script
    // The chip's own resets (exact mode): the first ones kept, each cycle and cause, and all counted.
    struct ChipReset {
        int64_t cycle;
        ResetCause cause;
    };
    static constexpr std::size_t resets_kept = 100;
    std::vector<ChipReset> resets;
    uint64_t reset_count = 0;
    const MessageLog* messages = nullptr;
};

// `bytes` as a JSON string (quotes included); a byte above $7F stands for the character of its code.
std::string json_string(const std::string& bytes);

// {"a":"12",...,"cc":"D0"}
std::string registers_json(const Machine& m);

// The report as one JSON object and a line end.
std::string report_json(const Report& r);

}  // namespace korvu::run
