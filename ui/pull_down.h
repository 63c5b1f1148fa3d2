// The pull-down list of the selected menu: picked with the arrows, Home and End, Enter, the
// entry's letter or the mouse; Left and Right go over to the next menu.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <utility>

#include "ui/menus.h"

namespace korvu::ui {

class SimScreen;

// How a pull-down ended.
struct MenuChoice {
    bool leave_session = false;  // "Return to main menu" was chosen
    int key = 0;  // the upper-case character that closed the list; 0 after Esc, C or the mouse
};

struct PullDown {
    PullDown(SimScreen& s, int& item, std::function<MenuMarks()> m, std::function<void(Command)> r)
        : scr(s), menu_item(item), marks(std::move(m)), run(std::move(r)) {}
    SimScreen& scr;
    int& menu_item;                      // the selected menu, moved by Left and Right
    std::function<MenuMarks()> marks;    // the check marks, asked each time a menu opens
    std::function<void(Command)> run;    // runs an entry's command (the list is closed by then)

    MenuChoice pull_down();
    // A character key typed in the open menu, after the list has closed: 1 an entry ran (or
    // Enter), -1 Enter on the close entry, 0 the key picked nothing (it beeped).
    int delegate(uint8_t c);
    // Enter: 0 for another key, -1 on the close entry, else the highlighted entry runs: 1.
    int check_cr(uint8_t c);
    // Runs entry `x` of the selected menu; nothing outside its entries.
    void do_func(int x);

private:
    int w_ = -1;        // the list's window
    int pull_row_ = 0;  // the highlighted entry
    std::array<std::string, 7> texts_;  // the entries with their check marks
    void open();
    void close();
    void move_cursor();  // the highlighted entry as the selection bar
    void hide_bar();     // the highlighted entry in normal colours, hot letter lit
    void place_pointer();
    // The entry under a mouse position (driver units), -1 when outside the list.
    int entry_at(int x, int y) const;
};

}  // namespace korvu::ui
