// The program picker: a name typed at its prompt, or chosen from the list of the working
// directory's program files ("?") or session files ("$"), or no program at all ("none").
#pragma once

#include <string>

#include "ui/sim_screen.h"

namespace korvu::ui {

struct Pick {
    enum Kind {
        cancelled,     // Esc, the right button, [Esc] or an empty name
        none,          // run without a program
        program,       // `name` is an S-record file, as typed or chosen from the "?" list
        session_file,  // `name` was chosen from the "$" list: a session to restore
    };
    Kind kind = cancelled;
    std::string name;
};

inline constexpr int kPickerPage = 15;     // files a page of the list shows
inline constexpr int kPickerFilesMax = 99;

// Asks for the program. While no directory change has been made in this run
// (`scr.changed_dir` is 0) it first changes to `config_dir`, the configured working directory.
Pick get_filename(SimScreen& scr, const std::string& config_dir);

}  // namespace korvu::ui
