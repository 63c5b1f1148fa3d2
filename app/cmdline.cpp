/*
 * Turns the arguments of the program into one CmdLine in two stages. The parser reads them from
 * left to right and fills the fields; a board is then merged in by a second call, which has to
 * come after parsing because options given by hand win over the board's. Either stage can end
 * start-up by setting the exit fields and the text to print, so the caller looks at those before
 * using the rest. The remaining functions build the help text and complete file names.
 */
#include "app/cmdline.h"

#include <array>
#include <cctype>
#include <filesystem>

#include "devices/board_files.h"
#include "loader/file_names.h"
#include "platform/pacer.h"

namespace korvu {

namespace {

// The count in the type must be kept equal to the number of entries: one entry too many does not
// compile, while one too few leaves an empty view that prints as a line holding only a tab.
constexpr std::array<std::string_view, 21> usage_lines = {
    "-a\t\tinvokes KORVU's interpretive assembler",
    "-b <addr>\tbegins simulation at the specified address <addr>",
    "-c\t\tinvokes the simulator's configuration options menu",
    "-e\t\tas on an EVB board: chip-exact mode, OC5's pin wired to XIRQ",
    "-g\t\tdisables sixel graphics (the logo is shown in text)",
    "-i\t\tdisables the interrupt execution messages",
    "-l\t\tdisables the display of the KORVU logo screen",
    "-m\t\tdisables the simulator's mouse support",
    "-p\t\tuse P&E Microcomputer Systems assembler listing format",
    "-q\t\tquiet mode - disables the 'bloop' on errors",
    "-r <file>\trestores a previous session's 'save file' <file>",
    "-s <file>\tload the .S19 file specified by <file>",
    "-x\t\tchip-exact mode: interrupts, SWI, WAI, STOP, illegal opcodes as on the chip",
    "--mode <m>\tthe chip's mode pins (chip-exact): single, expanded, bootstrap or test",
    "--map <a-b=m>\tmemory on the expanded bus: A-B=ram or A-B=rom:FILE (a binary image)",
    "--board <b>\ta board profile, bundled (evb, evbu, ct6811, cme11, bare) or a file",
    "--device <d>\ta device of the board, such as lcd16x2@C000 (chip-exact; repeatable)",
    "--speed <n>\truns paced: 1 the E-clock in real time, 0.5 half of it, max (default)",
    "--logo-png <file>\twrites the logo as a 640 x 480 PNG, without a terminal",
    "-?, ?, --help\tdisplays this help screen",
    "--version\tdisplays the version of KORVU",
};

constexpr int status_usage = 0;
constexpr int status_error = 2;
// Shared because the same rule is tested twice: after parsing when there is no board, and after
// the merge when there is one.
const std::string map_needs_bus =
    "Error:\n\t--map needs --mode expanded or --mode test: only they have the expanded bus\n\n";

// Works on a copy of the options, so whatever was parsed before the stop stays in the result. Only
// a nonzero status marks an error, which is how the version and usage texts end the program
// without counting as failures.
CmdLine stop(CmdLine c, int status, std::string text) {
    c.exit = true;
    c.exit_status = status;
    c.error = status != 0;
    c.output = std::move(text);
    return c;
}

// 1 to 4 hexadecimal digits, as the start-address prompt takes them.
bool hex_address(std::string_view s, uint16_t& value) {
    // Four digits at most keep the result within 0xFFFF, so the narrowing to 16 bits below loses
    // nothing.
    if (s.empty() || s.size() > 4) return false;
    unsigned v = 0;
    for (char c : s) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        // Each digit shifts the earlier ones up by one hex place: "1F" gives 1, then 1 * 16 + 15 =
        // 31. Both cases of the letters are taken.
        v = v * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    // Written only on success; a refused text leaves the caller's value as it was.
    value = uint16_t(v);
    return true;
}

}  // namespace

std::string display_usage() {
    std::string text = "\n\nKORVU command line options:\n\n";
    for (std::string_view l : usage_lines) {
        text += '\t';
        text += l;
        text += '\n';
    }
    return text;
}

// The first bad option, or a request for help or the version, ends the parse at once, so later
// arguments are not looked at. Flags may come in any order, and a repeated single-valued option
// keeps its last value, except for --board.
CmdLine parse_cmd_line(int argc, const char* const* argv) {
    CmdLine c;
    if (argc < 2) return c;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i] ? argv[i] : "";
        // Anything that begins with a question mark asks for help, not just a lone one.
        if (arg == "-?" || arg == "--help" || (!arg.empty() && arg[0] == '?')) {
            c.help = true;
            return stop(c, status_usage, display_usage());
        }
        if (arg == "--version") return stop(c, status_usage, std::string("korvu ") + KORVU_VERSION + "\n");
        // Arguments without a leading dash are passed over silently, so a bare file name loads
        // nothing.
        if (arg.empty() || arg[0] != '-') continue;
        // The long options must be dealt with before the letter switch, which sees only the second
        // character and would refuse them all as "-". Their value is taken even when it begins
        // with a dash.
        if (arg == "--mode" || arg == "--map" || arg == "--board" || arg == "--device" || arg == "--speed") {
            if (i + 1 >= argc || !argv[i + 1])
                return stop(c, status_error, "Error:\n\tA value must be given with the " + std::string(arg) + " option\n\n");
            const std::string text = argv[++i];
            if (arg == "--speed") {
                if (!platform::parse_speed(text.c_str(), c.speed))
                    return stop(c, status_error, "Error:\n\tThe speed <" + text +
                                                     "> must be max, or a number above 0 and at most 1000\n\n");
            } else if (arg == "--mode") {
                if (!parse_chip_mode(text, c.chip_mode))
                    return stop(c, status_error, "Error:\n\tThe mode <" + text +
                                                     "> must be single, expanded, bootstrap or test\n\n");
                c.exact_mode = true;  // the modes are the chip's
                c.chip_mode_given = true;
            } else if (arg == "--board") {
                if (!c.board.empty()) return stop(c, status_error, "Error:\n\tOnly one --board may be given\n\n");
                c.board = text;
                c.exact_mode = true;  // a board is a chip
            } else if (arg == "--device") {
                // Only collected here; the text is checked in take_board, once the board's own
                // devices are known.
                c.devices.push_back(text);
                c.exact_mode = true;  // wired to the chip's pins and bus
            } else {
                ExternalRange r;
                std::string why;
                if (!parse_external_range(text, r, why))
                    return stop(c, status_error, "Error:\n\tThe memory map <" + text + ">: " + why + "\n\n");
                c.external.push_back(r);
            }
            continue;
        }

        // The option's argument: the next one, unless it is missing or is an option itself.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc || !argv[i + 1] || argv[i + 1][0] == '-') return false;
            out = argv[++i];
            return true;
        };
        // Only the first letter after the dash counts, in either case: "-Q" and "-quiet" both mean
        // -q. A lone dash gives the null character and ends in the default case.
        char letter = arg.size() > 1 ? char(std::tolower(static_cast<unsigned char>(arg[1]))) : '\0';
        switch (letter) {
        case 'a': c.run_assembler = true; break;
        case 'b': {
            std::string text;
            if (!value(text))
                return stop(c, status_error, "Error:\n\tA starting address must be specified with the -b option\n\n");
            if (!hex_address(text, c.begin_address))
                return stop(c, status_error, "Error:\n\tThe starting address <" + text +
                                                 "> must be 1 to 4 hexadecimal digits\n\n");
            // The text is kept as typed beside the number parsed from it.
            c.start_add_text = text;
            c.begin_address_set = true;
            break;
        }
        case 'c': c.do_config_menu = true; break;
        case 'e': c.board_evb = c.exact_mode = true; break;
        case 'g': c.disable_graphics = true; break;
        case 'i': c.disable_interrupt_screens = true; break;
        case 'l': c.no_logo = true; break;
        case 'm': c.disable_mouse = true; break;
        case 'p': c.pe_mode = true; break;
        case 'q': c.quiet_mode = true; break;
        case 'x': c.exact_mode = true; break;
        case 'r':
            if (!value(c.restore_filename))
                return stop(c, status_error, "Error:\n\tA filename must be specified with the -r option\n\n");
            c.load_SAV_file = true;
            break;
        case 's':
            if (!value(c.S19_filename))
                return stop(c, status_error, "Error:\n\tA filename must be specified with the -s option\n\n");
            c.load_S19_file = true;
            break;
        default: {
            std::string shown = letter ? std::string(1, char(std::toupper(static_cast<unsigned char>(arg[1])))) : "";
            return stop(c, status_error,
                        std::string(argv[0] ? argv[0] : "korvu") + ", Error: Unrecognised command line option <-" +
                            shown + ">\n");
        }
        }
    }
    // With a board the board's mode counts: take_board looks then.
    if (c.board.empty() && !c.external.empty() && c.chip_mode != ChipMode::expanded && c.chip_mode != ChipMode::test)
        return stop(c, status_error, map_needs_bus);
    return c;
}

// Changes `c` step by step: the devices are tried first, and nothing of the board is merged until
// all of them have been accepted. Without a board the profile stays empty, but the command line's
// devices are still tried.
bool take_board(CmdLine& c, const std::vector<std::string>& data_dirs) {
    auto refuse = [&](const std::string& why) {
        c = stop(c, status_error, "Error:\n\t" + why + "\n\n");
        return false;
    };
    // The command line's devices, tried after the board's as they will be wired.
    devices::BoardProfile b;
    std::string why;
    if (!c.board.empty() && !devices::load_board(c.board, data_dirs, b, why))
        return refuse("The board <" + c.board + ">: " + why);
    // Starts from the board's devices, so one from the command line is tried against those and
    // against the ones accepted before it.
    devices::DeviceTrial trial(b.devices);
    std::error_code here_ec;
    const std::string here = std::filesystem::current_path(here_ec).string();
    for (std::string& d : c.devices) {
        std::string checked;
        // An unknown current folder is passed as an empty text rather than stopping start-up.
        if (!trial.attach(d, here_ec ? "" : here, checked, why)) return refuse("The device <" + d + ">: " + why);
        // The accepted form replaces the typed one, and is what later steps see.
        d = checked;
    }
    if (c.board.empty()) return true;
    // A file is named by its whole path, so that a session file finds it from any folder.
    std::error_code ec;
    const auto whole = std::filesystem::absolute(c.board, ec);
    // The text stays as typed for a bundled board's name, and also when the absolute path cannot
    // be worked out.
    c.board_named = devices::is_board_name(c.board) || ec ? c.board : whole.lexically_normal().string();
    c.board_evb = c.board_evb || b.oc5_xirq;
    // The profile's mode is optional; without one, the mode already in `c` stands.
    if (b.mode && !c.chip_mode_given) c.chip_mode = *b.mode;
    c.board_config = b.config;
    c.board_clock = b.clock;
    c.board_images = b.images;
    c.board_pins = b.pins;
    // Put in front, so that the board's entries precede the command line's, the order in which the
    // devices were tried above.
    c.external.insert(c.external.begin(), b.external.begin(), b.external.end());
    c.devices.insert(c.devices.begin(), b.devices.begin(), b.devices.end());
    // Tested on the merged result: the board may have supplied the ranges, the mode or both. A
    // --map that parsing let through can therefore still be refused here.
    if (!c.external.empty() && c.chip_mode != ChipMode::expanded && c.chip_mode != ChipMode::test) {
        c = stop(c, status_error, map_needs_bus);
        return false;
    }
    // The board's named program comes first, then its last image; with neither, the text is empty
    // and nothing is loaded.
    const std::string program = !b.program.empty() ? b.program : b.images.empty() ? "" : b.images.back();
    if (!c.load_S19_file && !c.load_SAV_file && !c.run_assembler && !program.empty()) {
        c.load_S19_file = true;
        c.S19_filename = program;
    }
    return true;
}

std::string command_line_file(std::string_view name, std::string_view default_extension) {
    std::string file(name);
    // With ".S19" as the default, "PROG" becomes "PROG.S19", while a name that has an extension is
    // left alone.
    if (!has_extension(file)) file += default_extension;
    return file;
}

}  // namespace korvu
