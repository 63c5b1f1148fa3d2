// A question in a dialog of one line, answered Y (or Enter) or N (or Esc).
#pragma once

#include <string_view>

#include "ui/sim_screen.h"

namespace korvu::ui {

// Asks `question` (which shows its own "(Y/N) [y]") under help topic `id`, beeping first;
// true for Y or Enter, false for N or Esc. Other keys beep and are not taken. `failure` names
// the dialog when its window cannot be opened.
bool ask_yes_no(SimScreen& scr, std::string_view question, int id, std::string_view failure);

}  // namespace korvu::ui
