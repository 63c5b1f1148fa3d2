// The menu bar of a simulation session and its nine pull-down menus, as one table: names,
// places, entry texts, the command of each entry and the letter that picks it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "ui/commands.h"

namespace korvu::ui {

class Console;
struct Colors;

// What an entry's check mark shows; the session says which are on when a menu opens.
enum class Mark : uint8_t { none, timing, clock, data_block, registers, watch };

struct MenuEntry {
    std::string_view text;     // as shown; the last blank is replaced by a check mark
    Command command;
    std::string_view letters;  // the letters that pick it in the open menu (empty: none)
    Mark mark = Mark::none;
};

struct Menu {
    std::string_view name;  // on the bar, with its blanks
    int column;             // of the name on the bar
    int hot_column;         // of its hot letter
    int left;               // the pull-down's left column
    int width;              // right column - left column
    int close_entry;        // the "Close this window" entry
    int count;              // entries
    std::array<MenuEntry, 7> entries;
};

inline constexpr int kMenuCount = 9;
inline constexpr int kExitMenu = 8;
inline constexpr std::string_view kMenuBar =
    " Assemble    Brkpts    Clock    Data    File    Run    View    Watchpts    Exit ";
extern const std::array<Menu, kMenuCount> kMenus;

// The menu whose name covers the bar's screen column `col` (1-based), -1 for none.
int menu_at_column(int col);
// The menu of an Alt-letter key's scan code, -1 for none.
int menu_of_alt(uint8_t scan);

// Draws the menu bar on row 1 with `selected` highlighted (funkeys).
void draw_menu_bar(Console& con, const Colors& colors, int selected);

// Which check marks are on.
struct MenuMarks {
    bool timing = false, clock = false, data_block = false, registers = false, watch = false;
    bool on(Mark m) const;
};

// An entry's text with its check mark written in.
std::string entry_text(const MenuEntry& e, const MenuMarks& marks);

}  // namespace korvu::ui
