// The command line of korvu: its options, their messages and the usage text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory/modes.h"
#include "memory/pins.h"

namespace korvu {

struct CmdLine {
    bool run_assembler = false;              // -a
    bool begin_address_set = false;          // -b <addr>
    uint16_t begin_address = 0;
    std::string start_add_text;
    bool do_config_menu = false;             // -c
    bool board_evb = false;                  // -e (implies -x)
    bool disable_graphics = false;           // -g
    bool disable_interrupt_screens = false;  // -i
    bool no_logo = false;                    // -l
    bool disable_mouse = false;              // -m
    bool pe_mode = false;                    // -p
    bool quiet_mode = false;                 // -q
    bool exact_mode = false;                 // -x
    ChipMode chip_mode = ChipMode::single;   // --mode NAME (implies -x)
    bool chip_mode_given = false;            // --mode was given (a board's mode gives way to it)
    std::vector<ExternalRange> external;     // --map A-B=ram|rom:FILE
    double speed = 0.0;                      // --speed N|max: a run paced to the wall clock
    std::string board;                       // --board NAME|FILE (implies -x)
    std::vector<std::string> devices;        // --device NAME@WHERE[:KEY=VALUE,...] (implies -x)
    // What the board gives beyond the options above (take_board): the board as a session file
    // names it, its CONFIG and clock in place of the configuration's, its program images and
    // the levels its jumpers and resistors give.
    std::string board_named;
    std::optional<uint8_t> board_config;
    std::optional<float> board_clock;
    std::vector<std::string> board_images;
    std::vector<PinChange> board_pins;
    bool load_SAV_file = false;              // -r <file>
    std::string restore_filename;
    bool load_S19_file = false;              // -s <file>
    std::string S19_filename;

    // What start-up does next: go on, or print `output` and end with `exit_status`
    // (0 after the usage text, 2 after a command-line error, which goes to standard error).
    bool exit = false;
    bool help = false;  // `output` is the usage text
    int exit_status = 0;
    bool error = false;
    std::string output;
};

CmdLine parse_cmd_line(int argc, const char* const* argv);

// Takes the board of --board (looked for in `data_dirs`) into `c` under the options given, and
// tries each device: the board's devices and map first, then the command line's; its program
// (else its last image) when no program, session or assembler is asked for. False with the
// message for standard error in `c.output`.
bool take_board(CmdLine& c, const std::vector<std::string>& data_dirs);

// The usage text, as printed for -? and ?.
std::string display_usage();

// A file named on the command line as start-up opens it: `default_extension` (".S19", ".SAV")
// is added when the name has none.
std::string command_line_file(std::string_view name, std::string_view default_extension);

}  // namespace korvu
