// korvu from start-up to shut-down over any platform: the configuration (read, or set in the
// configuration menu), the chip, the mouse, the logo, the session the command line asks for,
// the main menu, and the way back to the folder the program started in.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/cmdline.h"
#include "app/graphic_logo.h"
#include "app/main_menu.h"
#include "cpu/machine.h"
#include "platform/platform.h"
#include "session/session.h"
#include "ui/config_menu.h"
#include "ui/sim_screen.h"

namespace korvu {

class Korvu {
public:
    // `data_dirs` are KORVU's data folders, where the default configuration and the help file
    // lie (platform::data_folders()).
    Korvu(platform::Platform& plat, const CmdLine& cmd, const std::vector<std::string>& data_dirs);

    platform::Platform& plat;
    const CmdLine cmd;
    std::string start_dir;    // where the program started, absolute
    std::string config_path;  // where the configuration is read, absolute (saved: config_menu.path)
    ui::Colors colors;        // every screen is drawn in these
    Config config;
    ui::SimScreen screen;
    Machine machine;
    Session session;
    ui::ConfigMenu config_menu;
    MainMenu main_menu;
    // Shows the graphic logo where the terminal can; unset or `unavailable`: the text logo.
    std::function<LogoShown()> graphic_logo;
    // The terminal shows graphics (found at start-up unless -g): the sessions list the
    // graphics entries of the External Events menu.
    bool display_adapter_ok = false;


    struct Result {
        int status = 0;
        std::string message;  // for the terminal, once it is back as it was
    };
    // Start-up, the main menu until the user leaves, shut-down.
    Result run();

private:
    // The configuration to run on; false when there is none (the message says why).
    bool take_config(Result& failed);
};

// The lines korvu --help ends with: which help file and configuration a start in the current
// folder would read, among the user's folder and `data_dirs`.
std::string found_files_text(const std::vector<std::string>& data_dirs);

}  // namespace korvu
