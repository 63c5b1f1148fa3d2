// The programs outside the simulator: the shell escape and the launcher of the user's editor
// and cross-assembler with its options dialog.
#pragma once

#include <string>

#include "ui/config.h"
#include "ui/sim_screen.h"

namespace korvu::ui {

// What the launcher reports when `err` (an errno) kept the program from starting.
std::string spawn_error_text(int err);

// Runs the program file `path` (looked for along PATH when it has no directory part; `program`
// when it is empty), giving it the name `program` and the options the user types, one
// argument a word. Esc at the options starts nothing. The screen is left cleared in
// char_colors for the caller to redraw. Returns the program's exit status, -1 when it did not
// run.
int do_spawn(SimScreen& scr, const std::string& path, const std::string& program);

// The configured editor and assembler; when none is configured, a beep and a message.
int spawn_editor(SimScreen& scr, const Config& config);
int spawn_assembler(SimScreen& scr, const Config& config);

// Assembles the program's source `source` into `s19` (and its listing beside it). korvu-as, the
// default assembler, runs at once with the options that make both (the one beside KORVU's own
// executable when the configuration names no folder); another assembler starts through the
// options prompt as spawn_assembler starts it. The terminal shows its messages until a key.
// Returns its exit status, -1 when it did not run.
int assemble_source(SimScreen& scr, const Config& config, const std::string& source, const std::string& s19);

// True when the configuration's assembler is korvu-as.
bool assembler_is_korvu_as(const Config& config);

// The same, with the screen as it was put back after (for a caller that does not redraw).
int spawn_assembler_keeping_screen(SimScreen& scr, const Config& config);

// The shell escape: $SHELL (else /bin/sh) until the user leaves it, the screen put back after.
void os_shell(SimScreen& scr);

}  // namespace korvu::ui
