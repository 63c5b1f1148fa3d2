// The command line of korvu: its options, their messages and the usage text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "memory/modes.h"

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
    std::vector<ExternalRange> external;     // --map A-B=ram|rom:FILE
    double speed = 0.0;                      // --speed N|max: a run paced to the wall clock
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

// The usage text, as printed for -? and ?.
std::string display_usage();

// A file named on the command line as start-up opens it: `default_extension` (".S19", ".SAV")
// is added when the name has none.
std::string command_line_file(std::string_view name, std::string_view default_extension);

}  // namespace korvu
