// The working-directory changer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ui/sim_screen.h"

namespace korvu::ui {

// How entering a directory went.
enum class DirChange { ok, no_drive, no_directory };

// Changes to the directory `text` as the user typed it: an "X:" drive prefix names the one
// drive there is (C; "C:" alone stays where it is), a leading "~" the home directory.
DirChange enter_directory(const std::string& text);
// The same, with the message for a failure, nothing on success.
std::optional<std::string_view> change_directory(const std::string& text);

// The folder dialog: asks for a directory until one can be entered (the text typed is the
// result) or the user gives an empty line or Esc (nothing). `title` goes on the top border,
// the abort hint on the bottom one from screen column `hint_col`; `failure` names the dialog
// when its window cannot be opened.
std::optional<std::string> ask_directory(SimScreen& scr, std::string_view title, int hint_col,
                                         std::string_view failure);

// The directory change of the menus; each change counts in `scr.changed_dir`.
void change_to_new_dir(SimScreen& scr);

}  // namespace korvu::ui
