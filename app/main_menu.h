// The KORVU main menu: its six choices (a simulation session, a change of folder, the user's
// editor and assembler, the configuration menu, leaving), drawn again after each choice.
#pragma once

#include <functional>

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

    // Choices 2 to 4: the folder change, and the editor and assembler started with the
    // user's options. Without one the choice beeps.
    std::function<void()> change_to_new_dir;
    std::function<void()> run_editor;
    std::function<void()> spawn_assembler;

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
