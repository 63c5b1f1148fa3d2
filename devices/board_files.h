// Where board profiles are found: a bundled board by its name, in the boards/ folder of KORVU's
// data, or a profile file by its path; and the list of the bundled ones.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "devices/board_profile.h"

namespace korvu::devices {

// A name alone (no "/", not ending in ".board"): a bundled board's, not a file's.
bool is_board_name(const std::string& name_or_file);

// NAME (no "/" and no ".board"): the bundled board boards/NAME.board of the first data folder
// that has it; anything else: a profile file. On a fault (no such board, a file that cannot be
// read, a fault in it: "FILE: line L, column C: why") writes why to `error` and returns false.
bool load_board(const std::string& name_or_file, const std::vector<std::string>& data_dirs, BoardProfile& out,
                std::string& error);

// The bundled boards of the data folders (the first folder's board wins a name), by name, each
// with its description (or why its profile is no good).
std::vector<std::pair<std::string, std::string>> bundled_boards(const std::vector<std::string>& data_dirs);

// The list as `--board list` prints it: one board a line, its name then its description.
std::string board_list_text(const std::vector<std::string>& data_dirs);

}  // namespace korvu::devices
