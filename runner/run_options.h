// The command line of korvu-run: the program, its starting state, where it stops, the serial
// line, the checks and the reports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "instruments/vcd_writer.h"
#include "runner/values.h"

namespace korvu::run {

// Without --steps or --cycles a run ends after this many E-cycles (10 s at 2 MHz).
inline constexpr uint64_t default_cycle_limit = 20'000'000;

struct Bytes {
    uint16_t addr = 0;
    std::vector<uint8_t> values;
};

struct Options {
    std::string program;
    std::optional<uint16_t> start;   // none: through the reset vector
    std::vector<cli::RegValue> sets;
    std::vector<Bytes> pokes;
    int fill = -1;                   // -1: the power-on fill
    uint8_t config = 0x0F;
    float clock = 2.0f;
    double speed = 0.0;              // --speed: 1 the E-clock in real time; 0 as fast as the host can
    std::vector<std::string> until;  // addresses (hex) or labels of the listing
    bool until_wai = false;
    std::optional<uint64_t> steps, cycles;
    std::string sci_in;              // empty: nothing comes in; "-": standard input
    std::string sci_out;             // empty: standard output
    std::string sci_script;          // a chat script for the serial line (runner/sci_script.h)
    bool sci_pty = false;            // --sci-pty: the serial line on a pseudo-terminal
    std::string sci_pty_link;        // --sci-pty-link PATH: a link to it
    std::vector<cli::RegValue> expect;
    std::vector<Bytes> expect_mem;
    std::optional<std::string> expect_sci;  // the text, or "@FILE"
    std::string json;                // empty: none; "-": standard output
    std::string trace;
    std::string vcd;                 // --vcd FILE: a Value Change Dump of the pins
    std::vector<instruments::VcdByte> vcd_bytes;  // --vcd-mem ADDR[:NAME], in order
    std::string coverage;            // --coverage FILE.info: an lcov tracefile of the run
    std::string profile, profile_json;  // --profile FILE, --profile-json FILE: the cycle profile
    bool exact = false;              // the chip-exact mode
    bool board_evb = false;          // OC5's pin wired to XIRQ, as on the EVB boards
    std::string board;               // --board NAME|FILE, its settings taken into these
    bool list_boards = false;        // --board list
    std::vector<std::string> images; // the board's program images, loaded before the program
    ChipMode chip_mode = ChipMode::single;   // --mode: the mode pins (exact mode)
    std::vector<ExternalRange> external;     // --map: the expanded bus's memory
    std::vector<uint64_t> irq_at, xirq_at;  // cycles at which the pin is pulled low until taken
    std::vector<PinChange> pins;     // --analog, --pin: given at the start, in order
    std::string stimulus;            // --stimulus FILE
    std::string plot_png;            // --plot-png FILE: the A/D channel plot at the stop
    std::string io_screen, io_png;   // --io-screen FILE --io-png OUT: a user I/O screen at the stop
    std::vector<std::string> devices;  // --device NAME@BUS[:KEY=VALUE,...], in order
    bool help = false;

    // The run is recorded step by step (coverage or profile).
    bool recorded() const { return !coverage.empty() || !profile.empty() || !profile_json.empty(); }

    // A stop was asked for (an address, a label or WAI): steps and cycles are then limits.
    bool has_stop() const { return !until.empty() || until_wai; }
    // Without a stop, the end of the script ends the run.
    bool script_ends_run() const { return !sci_script.empty() && !has_stop(); }
};

// Fills `o` from the command line; on a bad option writes why to `error` and returns false. A
// board (--board) is looked for in `data_dirs`; its settings come first, the command line's own
// options after them (a value given there wins, a list such as --device adds to the board's).
bool parse_options(const std::vector<std::string>& args, Options& o, std::string& error,
                   const std::vector<std::string>& data_dirs = {});

// TEXT of --expect-sci with the escapes \n \r \t \\ \xHH; false for a bad escape.
bool unescape(const std::string& text, std::string& out);

extern const char* const usage_text;

}  // namespace korvu::run
