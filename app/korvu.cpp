// The entry of korvu: the command line, the configuration, the terminal, the logo, and the
// session the command line asks for.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/cmdline.h"
#include "app/graphic_logo.h"
#include "ui/config.h"
#include "platform/platform.h"
#include "platform/tty.h"
#include "session/session.h"
#include "ui/sim_screen.h"

using namespace korvu;

namespace {

std::string executable_dir() {
    std::error_code ec;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

ui::Colors colors_of(const Config& c) {
    ui::Colors colors;
    colors.window_character_colors = uint8_t(c.window_character_colors);
    colors.frame_colors = uint8_t(c.frame_colors);
    colors.char_colors = uint8_t(c.char_colors);
    colors.window_hi_lite = uint8_t(c.window_hi_lite);
    colors.window_frame = uint8_t(c.window_frame);
    colors.hi_lite = uint8_t(c.hi_lite);
    return colors;
}

void run(const CmdLine& cmd, const Config& config, const std::vector<std::string>& warnings,
         std::optional<std::string_view> dir_problem, bool display_adapter_ok);

}  // namespace

int main(int argc, char** argv) {
    // korvu --logo-png FILE: the logo as a picture, no terminal needed.
    if (argc >= 2 && std::string_view(argv[1]) == "--logo-png") {
        if (argc != 3) {
            std::fputs("usage: korvu --logo-png FILE.png\n", stderr);
            return 2;
        }
        const std::string problem = write_logo_png(argv[2]);
        if (!problem.empty()) std::fprintf(stderr, "KORVU: %s\n", problem.c_str());
        return problem.empty() ? 0 : 1;
    }
    const CmdLine cmd = parse_cmd_line(argc, argv);
    if (cmd.exit) {
        std::fputs(cmd.output.c_str(), cmd.error ? stderr : stdout);
        return cmd.exit_status;
    }
    // A printer spooler that goes away must not take the simulator with it.
    std::signal(SIGPIPE, SIG_IGN);

    // The configuration, before any screen is built.
    std::error_code ec;
    const auto where = find_config(std::filesystem::current_path(ec).string(), executable_dir());
    ConfigRead cfg = where ? read_config(*where) : ConfigRead{};
    if (cmd.do_config_menu)
        std::fputs("KORVU: the configuration menu is not available in this version; "
                   "the configuration file is used\n", stderr);
    if (cfg.status == ConfigRead::missing) {
        std::fprintf(stderr, "%s\n", std::string(config_required).c_str());
        return 1;
    }
    if (cfg.status == ConfigRead::unreadable) {
        std::fprintf(stderr, "%s\n%s\n", std::string(config_read_error_text[0]).c_str(),
                     std::string(config_read_error_text[1]).c_str());
        return 1;
    }
    const Config config = cfg.config;
    const auto dir_problem = apply_config_dir(config.dir);
    try {
        // The graphic logo needs a terminal that shows sixel graphics.
        const bool display_adapter_ok = !cmd.disable_graphics && check_monitor_type();
        run(cmd, config, cfg.warnings, dir_problem, display_adapter_ok);
    } catch (const std::exception& e) {
        // A terminal that cannot be used, or input that ended: said plainly, never an abort.
        platform::restore_terminal();
        std::fprintf(stderr, "KORVU: %s\n", e.what());
        return 1;
    }
    // The terminal is back as it was found: the farewell goes to the shell's screen.
    std::puts("KORVU: Thank you for using the KORVU 68HC11 simulator");
    return 0;
}

namespace {

void run(const CmdLine& cmd, const Config& config, const std::vector<std::string>& warnings,
         std::optional<std::string_view> dir_problem, bool display_adapter_ok) {
    platform::TtyBackend tty;
    platform::Platform plat(tty);
    const ui::Colors colors = colors_of(config);
    ui::SimScreen screen(plat, colors);
    Machine machine(screen);
    screen.con.quiet_mode = cmd.quiet_mode;
    machine.disable_interrupt_screens = cmd.disable_interrupt_screens;
    // Help: without a readable help file every topic says there is none.
    std::error_code ec;
    if (const auto hlp = ui::HelpPanel::find(std::filesystem::current_path(ec).string(), executable_dir()))
        screen.help_panel.log_help_file(*hlp);
    for (const std::string& w : warnings) screen.stat_write(w);
    if (dir_problem) screen.stat_write(*dir_problem);

    if (!machine.place_eeprom(uint8_t(config.config_register)))
        screen.error_panel("Config register invalid or unintialized, please reset", 1);

    // The mouse is there when the terminal reports one (and -m did not switch it off); there
    // is no driver to ask about, and no clicks could reach us without the reports.
    screen.con.mouse_present = !cmd.disable_mouse && plat.mouse_available();

    screen.con.hide_cursor();
    if (!cmd.no_logo && !cmd.load_SAV_file && !cmd.load_S19_file && !cmd.run_assembler) {
        const LogoShown logo = display_adapter_ok ? show_graphic_logo(plat) : LogoShown::unavailable;
        if (logo == LogoShown::font_error) {
            plat.bell();
            platform::restore_terminal();
            std::fputs(kLogoFontError, stdout);
            std::exit(1);
        }
        if (logo == LogoShown::unavailable) screen.char_logo();
    }

    Session session(machine, screen, config);
    session.pe_mode = cmd.pe_mode;
    if (cmd.begin_address_set) {
        session.begin_address_set = true;
        session.begin_address = cmd.begin_address;
        session.start_add_text = cmd.start_add_text;
    }
    // Until the main menu exists, the program runs one session: the one the command line
    // names, else one on a program the user names.
    if (cmd.load_S19_file)
        session.sim(SimEntry::program, command_line_file(cmd.S19_filename, ".S19"));
    else if (cmd.load_SAV_file)
        session.sim(SimEntry::restore, command_line_file(cmd.restore_filename, ".SAV"));
    else if (cmd.run_assembler)
        session.sim(SimEntry::assembler);
    else
        session.sim(SimEntry::interactive);

    screen.con.textattr(7);
    screen.con.clrscr();
    screen.con.show_cursor();
    plat.refresh();
}

}  // namespace
