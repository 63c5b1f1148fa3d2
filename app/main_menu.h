// The KORVU main menu: its six choices (a simulation session, a change of folder, the user's
// editor and assembler, the configuration menu, leaving), drawn again after each choice.
#pragma once

#include "session/session.h"
#include "ui/config_menu.h"

namespace korvu {

class MainMenu {
public:
    MainMenu(ui::SimScreen& scr, Session& session, ui::ConfigMenu& config_menu);

    ui::SimScreen& scr;
    ui::Console& con;
    Session& session;
    ui::ConfigMenu& config_menu;

    // Runs the menu until the user chooses to leave.
    void run();
    // Closes the menu window if it is open and clears the screen in the text colour.
    void wipe_screen();

private:
    int window_ = -1;
    void draw();
    uint8_t wait_choice();
};

}  // namespace korvu
