// The configuration menu and its dialogs: the working directory, the printer log, the six
// colours with their sample grid, the external editor and assembler, the simulated chip, the
// display of the whole configuration, and saving it.
//
// Every change is in effect at once: the colours are written into the colours every screen is
// drawn in, the record into the configuration the rest of the program reads.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "ui/colors.h"
#include "ui/config.h"
#include "ui/sim_screen.h"

namespace korvu::ui {

// What the configuration display shows of the command line.
struct CommandLineSummary {
    bool quiet_mode = false;
    bool graphics = true;        // -g not given
    bool mouse_support = true;   // -m not given
    bool assembler_mode = false; // -a
    std::string s19_file;        // -s, empty for none
    std::string sav_file;        // -r, empty for none
};

// The chips the "Set Config Register" dialog lists, in order, with their CONFIG values; only
// the first kSelectableChips can be chosen.
struct Chip {
    const char* name;
    uint8_t config;
};
inline constexpr Chip kChips[13] = {
    {"    MC 68HC11-A8     ", 0x0F}, {"    MC 68HC11-A1     ", 0x0D}, {"    MC 68HC11-A0     ", 0x0C},
    {"    XC 68HC11-B8     ", 0x0F}, {"    XC 68HC11-B1     ", 0x0D}, {"    XC 68HC11-B0     ", 0x0C},
    {"    MC 68HC11-E9     ", 0x0F}, {"    MC 68HC11-E1     ", 0x0D}, {"    MC 68HC11-E0     ", 0x0C},
    {"    MC 68HC811-E2    ", 0xFF}, {"    MC 68HC711-E9    ", 0xFF}, {"    MC 68HC711-K4    ", 0xFF},
    {"    MC 68HC11-L6     ", 0x0F},
};
inline constexpr int kSelectableChips = 10;
// In the chip-exact mode the list offers, after the selectable chips, CONFIG values with NOCOP
// clear (the COP watchdog runs), EEON and ROMON as for $0F, $0D and $0C.
inline constexpr Chip kCopChips[3] = {
    {"    MC 68HC11-E9 COP ", 0x0B}, {"    MC 68HC11-E1 COP ", 0x09}, {"    MC 68HC11-E0 COP ", 0x08},
};

// `text` cut to `width` characters for display, its end replaced by "..." when it is longer.
std::string shorten(std::string_view text, std::size_t width);

class ConfigMenu {
public:
    // `colors` is the set the screens are drawn in; `config` the record the program runs on.
    ConfigMenu(SimScreen& scr, Config& config, Colors& colors);

    SimScreen& scr;
    Console& con;
    WindowManager& wm;
    Config& config;
    Colors& colors;

    // Where saving writes: the absolute path of the configuration file.
    std::string path;
    // The "Session Logging" dialog; gives back the printer switch it leaves.
    std::function<int()> logging_dialog;
    CommandLineSummary command_line;
    // Whether the simulated chip runs in the chip-exact mode (the chip list offers the
    // watchdog's CONFIG values then); unset: the classic mode.
    std::function<bool()> chip_exact;

    // The menu. `new_config` starts it from the defaults of a new configuration. True when
    // the user saved.
    bool config_parameters(bool new_config);

    void get_dir();
    // 0 window characters, 1 window frame, 2 window highlight, 3 screen frame, 4 characters,
    // 5 highlight.
    void set_colors(int type);
    void select_editor();
    void select_assembler();
    void set_config_register();
    void display_config();
    // 0 after writing, 9 when the file could not be written (said on screen; the old file is
    // kept).
    int write_config();

private:
    // The name and path fields of the editor or the assembler.
    void select_program(bool editor);
    // Chooses an attribute from the sample grid with the mouse; -1 for none, -2 when a key
    // was pressed first.
    int pick_color_with_mouse();
    int ask_color_code();
};

}  // namespace korvu::ui
