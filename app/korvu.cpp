// The entry of korvu: the command line, then start-up to shut-down on the terminal.
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>

#include "app/cmdline.h"
#include "app/graphic_logo.h"
#include "app/startup.h"
#include "platform/data_folders.h"
#include "platform/platform.h"
#include "platform/standard_output.h"
#include "platform/tty.h"

using namespace korvu;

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
    CmdLine cmd = parse_cmd_line(argc, argv);
    if (!cmd.exit) take_board(cmd, platform::data_folders());
    if (cmd.exit) {
        if (!cmd.error)
            return platform::print_text("KORVU", cmd.help ? cmd.output + found_files_text(platform::data_folders()) : cmd.output);
        std::fputs(cmd.output.c_str(), stderr);
        return cmd.exit_status;
    }
    // A printer spooler that goes away must not take the simulator with it.
    std::signal(SIGPIPE, SIG_IGN);

    Korvu::Result result;
    try {
        // Whether the terminal shows sixel graphics (the graphic logo, the graphics entries of
        // External Events): asked unless -g, before the terminal is set up for the text screen.
        const bool display_adapter_ok = !cmd.disable_graphics && check_monitor_type();
        platform::TtyBackend tty;
        platform::Platform plat(tty);
        Korvu korvu(plat, cmd, platform::data_folders());
        korvu.display_adapter_ok = display_adapter_ok;
        korvu.graphic_logo = [&plat, display_adapter_ok] {
            return display_adapter_ok ? show_graphic_logo(plat) : LogoShown::unavailable;
        };
        result = korvu.run();
    } catch (const std::exception& e) {
        // A terminal that cannot be used, or input that ended: said plainly, never an abort.
        platform::restore_terminal();
        std::fprintf(stderr, "KORVU: %s\n", e.what());
        return 1;
    }
    // The terminal is back as it was found: what is said now goes to the shell's screen.
    if (result.status != 0) {
        std::fprintf(stderr, "%s\n", result.message.c_str());
        return result.status;
    }
    std::puts("KORVU: Thank you for using the KORVU 68HC11 simulator");
    return 0;
}
