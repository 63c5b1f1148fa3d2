// The working-directory changer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/sim_screen.h"

namespace korvu::ui {

// Changes to the directory `text` as the user typed it: an "X:" drive prefix names the one
// drive there is (C), a leading "~" the home directory. The message for a failure, nothing
// on success.
std::optional<std::string_view> change_directory(const std::string& text);

// Asks for a directory until one can be entered or the user gives an empty line or Esc;
// each change counts in `scr.changed_dir`.
void change_to_new_dir(SimScreen& scr);

}  // namespace korvu::ui
