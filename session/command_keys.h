// The command loop's two key tables: keys with a character (upper-cased) and keys without one
// (by scan code), each naming the command it runs.
#pragma once

#include <cstdint>

#include "ui/commands.h"

namespace korvu {

struct KeyCommand {
    ui::Command command = ui::Command::beep;
    int menu = -1;  // for an Alt-letter: the menu it opens
};

KeyCommand command_of_key(uint16_t key);

}  // namespace korvu
