#include "app/startup.h"

#include <filesystem>
#include <unistd.h>

#include "platform/files.h"
#include "platform/keys.h"

namespace korvu {

namespace {

std::string absolute_current_dir() {
    std::error_code ec;
    const auto here = std::filesystem::current_path(ec);
    return ec ? std::string(".") : here.string();
}

// Two lines of text at column 10, rows 10 and 11, on a cleared screen.
void show_two_lines(ui::Console& con, const std::array<std::string_view, 2>& lines, std::string_view third = {}) {
    con.textattr(7);
    con.clrscr();
    for (int i = 0; i < 2; ++i) {
        con.gotoxy(10, 10 + i);
        con.cputs(lines[std::size_t(i)]);
    }
    con.gotoxy(10, 12);
    con.cputs(third.substr(0, std::size_t(platform::kCols - 10)));
}

}  // namespace

Korvu::Korvu(platform::Platform& p, const CmdLine& c, const std::vector<std::string>& data_dirs)
    : plat(p),
      cmd(c),
      start_dir(absolute_current_dir()),
      config(default_config()),
      screen(p, colors),
      machine(screen),
      session(machine, screen, config),
      config_menu(screen, config, colors),
      main_menu(screen, session, config_menu) {
    // Saving writes where the next start in this folder reads first: the start folder's own
    // file. The default among KORVU's data, shared by every folder, is only read.
    const std::filesystem::path own = std::filesystem::path(start_dir) / std::string(config_file_name);
    const auto found = find_config(start_dir, data_dirs);
    config_path = found ? std::filesystem::absolute(*found).string() : own.string();
    const bool found_here = found && std::filesystem::path(config_path).parent_path() == std::filesystem::path(start_dir);
    config_menu.path = found_here ? config_path : own.string();
    // Help from the first screen on (the configuration menu of -c included); without a
    // readable help file every topic says there is none.
    if (const auto hlp = ui::HelpPanel::find(start_dir, data_dirs)) screen.help_panel.log_help_file(*hlp);
    config_menu.logging_dialog = [this] {
        session.session_log();
        return session.logs.printer;
    };
    config_menu.chip_exact = [this] { return machine.exact(); };
    config_menu.command_line = {cmd.quiet_mode,      !cmd.disable_graphics, !cmd.disable_mouse,
                                cmd.run_assembler,   cmd.load_S19_file ? cmd.S19_filename : "",
                                cmd.load_SAV_file ? cmd.restore_filename : ""};
}

std::string found_files_text(const std::vector<std::string>& data_dirs) {
    const std::string here = absolute_current_dir();
    const auto hlp = ui::HelpPanel::find(here, data_dirs);
    const auto cfg = find_config(here, data_dirs);
    return "\nhelp file:\t" + hlp.value_or("none found") + "\nconfiguration:\t" +
           cfg.value_or("none found (korvu offers to create " + std::string(config_file_name) + " here)") + "\n";
}

bool Korvu::take_config(Result& failed) {
    ui::Console& con = screen.con;
    std::string read_from = config_path;
    ConfigRead read = read_config(read_from);
    auto take = [&] {
        config = read.config;
        colors = colors_of(config);
        for (const std::string& w : read.warnings) screen.stat_write(w);
    };
    if (cmd.do_config_menu) {
        // The menu starts from the stored values when there are any, so saving keeps them.
        if (read.status == ConfigRead::ok) take();
        config_menu.config_parameters(read.status != ConfigRead::ok);
        return true;
    }
    while (read.status == ConfigRead::missing) {
        show_two_lines(con, config_missing_text);
        con.bloop();
        if (platform::key::chr(con.read_key()) == 27) {
            failed = {1, std::string(config_required)};
            return false;
        }
        config_menu.config_parameters(true);
        read_from = config_menu.path;
        read = read_config(read_from);
    }
    if (read.status == ConfigRead::unreadable) {
        const std::string why = platform::file_error(read_from, read.reason);
        show_two_lines(con, config_read_error_text, why);
        failed = {1, std::string(config_read_error_text[0]) + "\n" + std::string(config_read_error_text[1]) +
                         "\n" + why + "\n" + std::string(config_required)};
        return false;
    }
    take();
    if (const auto problem = apply_config_dir(config.dir)) {
        con.bloop();
        screen.stat_write(*problem);
        if (*problem == config_no_directory) con.delay(2000);
    }
    return true;
}

Korvu::Result Korvu::run() {
    ui::Console& con = screen.con;
    con.quiet_mode = cmd.quiet_mode;
    machine.disable_interrupt_screens = cmd.disable_interrupt_screens;
    if (cmd.exact_mode) machine.set_mode(ExecMode::exact);
    machine.board_evb = cmd.board_evb;
    machine.set_chip_mode(cmd.chip_mode);
    machine.external = cmd.external;  // mapped, its ROMs read, as a session loads its program
    session.board.name = cmd.board_named;
    session.board.images = cmd.board_images;
    session.board.clock = cmd.board_clock;
    session.board.pins = cmd.board_pins;
    if (std::string why; !session.wire_devices(cmd.devices, why)) {
        session.release();
        return Result{2, "KORVU: the device " + why};
    }
    session.pe_mode = cmd.pe_mode;
    session.run_speed = cmd.speed;
    session.display_adapter_ok = display_adapter_ok;
    const uint8_t start_attr = con.text_attribute();

    // The mouse is there when the terminal reports one (and -m did not switch it off); there
    // is no driver to ask about, and no clicks could reach us without the reports. Known
    // before the configuration, whose menus use it.
    con.mouse_present = !cmd.disable_mouse && plat.mouse_available();

    Result failed;
    if (!take_config(failed)) {
        session.release();
        return failed;
    }
    // A board's CONFIG is the chip's on it; the configuration keeps its own.
    if (!machine.place_eeprom(cmd.board_config.value_or(uint8_t(config.config_register))))
        screen.error_panel("Config register invalid or uninitialized, please reset", 1);
    // The stored printer setting switches printer logging on for the sessions of this run.
    session.logs.printer = config.log_mode ? 1 : 0;

    con.hide_cursor();
    if (!cmd.no_logo && !cmd.load_SAV_file && !cmd.load_S19_file && !cmd.run_assembler) {
        const LogoShown logo = graphic_logo ? graphic_logo() : LogoShown::unavailable;
        if (logo == LogoShown::font_error) {
            plat.bell();
            session.release();
            return Result{1, kLogoFontError};
        }
        if (logo == LogoShown::unavailable) screen.char_logo();
    }

    if (cmd.begin_address_set) {
        session.begin_address_set = true;
        session.begin_address = cmd.begin_address;
        session.start_add_text = cmd.start_add_text;
    }
    // A program the command line names that cannot start ends the program, as a failure. A
    // session file that cannot be restored has said what is wrong with it; the main menu follows.
    bool started = true;
    if (cmd.load_S19_file)
        started = session.sim(SimEntry::program, command_line_file(cmd.S19_filename, ".S19"));
    else if (cmd.load_SAV_file)
        session.sim(SimEntry::restore, command_line_file(cmd.restore_filename, ".SAV"));
    else if (cmd.run_assembler)
        started = session.sim(SimEntry::assembler);
    if (!started) {
        con.textattr(start_attr);
        con.clrscr();
        con.show_cursor();
        session.release();
        plat.refresh();
        return Result{1, "KORVU: the session named on the command line could not start"};
    }

    main_menu.wipe_screen();
    screen.help.set_help_id(2);
    main_menu.run();

    // Shut-down: back in the folder the program started in, the screen as it was found.
    screen.help.reset_help_id();
    con.textattr(start_attr);
    con.clrscr();
    if (::chdir(start_dir.c_str()) != 0) {
        // The start folder went away meanwhile; there is nowhere better to be.
    }
    con.show_cursor();
    session.release();
    plat.refresh();
    return {};
}

}  // namespace korvu
