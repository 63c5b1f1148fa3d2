/*
 * Turns a command line into an Options record and holds the usage text that describes it.
 * parse_options walks the arguments once, storing values as they come and noting in a Given which
 * of config, clock and mode the user set. After that walk it loads the named board, if there is
 * one, and take_board lays the profile under those values. The checks between options come last,
 * on the merged result, so a board can supply the program, the exact mode or the bus mode another
 * option needs. A failure gives false and a message in `error`, and the Options may then be half
 * filled.
 */
#include "runner/run_options.h"

#include <string_view>

#include "devices/board_files.h"
#include "platform/pacer.h"

namespace korvu::run {

// One string joined from adjacent literals, so every line needs its own \n. The defaults named
// here are only text: parse_options leaves a member alone when its option is absent, so a changed
// default must be changed here too.
const char* const usage_text =
    "usage: korvu-run [options] PROGRAM.s19|SOURCE.asm  (a source is assembled by korvu-as's\n"
    "                      assembler in memory first, its listing's labels at hand)\n"
    "  --start ADDR        start address (default: an ELF program's entry point, else through\n"
    "                      the reset vector)\n"
    "  --set REG=HEX       initial a, b, d, x, y, sp, pc or cc\n"
    "  --poke ADDR=HEX[,HEX...]  bytes written before the start\n"
    "  --fill HEX          byte held by every address the program does not load (default:\n"
    "                      $41, the EEPROM erased to $FF)\n"
    "  --config HEX        CONFIG value placing the EEPROM: 0C, 0D, 0F or FF (default 0F); with\n"
    "                      --exact also 0B, 09 (EEPROM as 0F) and 08 (none): the COP watchdog on\n"
    "  --clock MHZ         E-clock frequency, above 0 and at most 1000 (default 2.0)\n"
    "  --speed N|max       run paced to the wall clock: 1 the E-clock in real time, 0.5 half\n"
    "                      of it (above 0, at most 1000); max as fast as the host can (default)\n"
    "  --until ADDR|LABEL  stop when pc reaches it, before executing it (a label of the listing)\n"
    "  --until-wai         stop after a WAI\n"
    "  --steps N, --cycles N  stop (without --until) or limit after N steps or E-cycles\n"
    "                      (default limit: 20000000 cycles)\n"
    "  --sci-in FILE       bytes for the serial receiver, at its baud rate ('-': standard input)\n"
    "  --sci-out FILE      where the serial output goes (default: standard output)\n"
    "  --sci-pty           the serial line on a pseudo-terminal (its name on standard error),\n"
    "                      raw, the run paced to the baud rate (--speed 1); without --cycles or\n"
    "                      --steps it ends when the host closes the terminal, or at a signal\n"
    "  --sci-pty-link PATH also a symbolic link PATH to it (replaces only such a link)\n"
    "  --sci-script FILE   a chat script for the serial line: send TEXT, expect [CYCLES] TEXT,\n"
    "                      wait CYCLES, # comment; without a stop its end ends the run\n"
    "  --expect REG=HEX    register at the stop\n"
    "  --expect-mem ADDR=HEX[,HEX...]  memory at the stop\n"
    "  --expect-sci TEXT|@FILE  the whole serial output (TEXT takes \\n \\r \\t \\\\ \\xHH)\n"
    "  --json FILE         the report as JSON ('-': standard output, with --sci-out)\n"
    "  --trace FILE        one JSON line per instruction\n"
    "  --vcd FILE          a Value Change Dump of the pins (ports A-E, IRQ, XIRQ, the SCI's TxD\n"
    "                      and RxD, the output compares), one E-cycle its timescale\n"
    "  --vcd-mem ADDR[:NAME]  a byte of memory in the dump too, as each write leaves it\n"
    "                      (repeatable; NAME of letters, digits and _)\n"
    "  --coverage FILE     an lcov tracefile of the lines and branches run (for genhtml)\n"
    "  --profile FILE      the E-cycles per routine and line, alone and with their calls\n"
    "  --profile-json FILE the same as JSON\n"
    "  --exact             the chip-exact mode (interrupts, SWI, WAI, STOP, illegal opcodes as on\n"
    "                      the chip; classic mode stops at an unknown opcode)\n"
    "  --irq-at N, --xirq-at N  pull the IRQ or XIRQ pin low at E-cycle N until the CPU takes it\n"
    "  --board NAME|FILE   a board profile: chip, mode, memory, wires, devices, program (exact\n"
    "                      mode; the options given here add to it or replace its values);\n"
    "                      --board list lists the bundled boards (evb: BUFFALO, OC5 to XIRQ)\n"
    "  --mode MODE         the mode pins at reset: single (default), expanded, bootstrap or test\n"
    "                      (exact mode; bootstrap sends the program's $0000-$00FF to the loader)\n"
    "  --map A-B=ram, --map A-B=rom:FILE  memory on the expanded bus (expanded or test mode;\n"
    "                      FILE a binary image from A on); unmapped reads give the address's low byte\n"
    "  --help, --version   this text; the version of KORVU\n"
    "  --analog PEn=VOLTS  voltage of an analog input from the start (0 to 5; also VRL=, VRH=)\n"
    "  --pin PIN=0|1, --pin PORTx=HEX  level of an input pin, or of a port's input pins\n"
    "                      (with --exact also IRQ=0|1, XIRQ=0|1, STRA=0|1)\n"
    "  --stimulus FILE     timed pin changes, one a line: CYCLE PIN VALUE ('#' comments);\n"
    "                      with --exact also IRQ, XIRQ and STRA, 0 or 1; CYCLE KEY N DOWN|UP\n"
    "                      for the keypad of a --device\n"
    "  --plot-png FILE     the A/D channel plot at the stop, as a PNG\n"
    "  --io-screen FILE --io-png OUT  a user I/O screen from its definition, at the stop\n"
    "  --device NAME@WHERE[:KEY=VALUE,...]  a device of the board (repeatable; exact mode):\n"
    "      loopback@spi, hc595@spi:latch=PIN, script@spi:file=FILE, lcd16x2@ADDR (also\n"
    "      lcd20x2, lcd20x4), lcd16x2@pins:RS=PIN,E=PIN[,RW=PIN],D=PORTx|PIN-PIN,\n"
    "      keypad4x4@pins:rows=PINS,cols=PINS[,pull=down|up], button@pins:pin=PIN,\n"
    "      max512@spi:cs=PIN, keypad4x4@ADDR:ddr=ADDR,rows=LINES,cols=LINES (a port\n"
    "      chip of the bus), lcd20x4@hc595:RS=Qx,E=Qx,D=Qx-Qx (on a 74HC595's outputs)\n"
    "exit status: 0 stop reached and every expectation holds, 1 a file could not be read or\n"
    "  an output written, 2 bad options, 3 fatal machine error or (classic) unknown opcode,\n"
    "  4 an expectation or the script failed, 5 a limit came first (or the CPU halted where\n"
    "  nothing can wake it), 6 the source did not assemble (its errors on standard error)\n";

namespace {

// Splits ADDR=HEX[,HEX...] at the first '=': "1000=12,AB" gives addr 0x1000 and the values 0x12
// and 0xAB. On false, `out` may hold the items read before the bad one.
bool parse_bytes(std::string_view s, Bytes& out) {
    std::size_t eq = s.find('=');
    if (eq == std::string_view::npos || !cli::parse_hex(s.substr(0, eq), 4, out.addr)) return false;
    std::string_view list = s.substr(eq + 1);
    out.values.clear();
    for (;;) {
        std::size_t comma = list.find(',');
        uint16_t v = 0;
        // With no comma left, substr(0, npos) is the whole rest, so the last item needs no case of
        // its own.
        if (!cli::parse_hex(list.substr(0, comma), 2, v)) return false;
        out.values.push_back(uint8_t(v));
        // Must come before remove_prefix: npos + 1 wraps to 0, so nothing would be removed and the
        // last item would be read again forever.
        if (comma == std::string_view::npos) break;
        list.remove_prefix(comma + 1);
    }
    // The bytes may not run past $FFFF. At 0xFFFE there is room for 0x10000 - 0xFFFE = 2, so two
    // values pass and three fail.
    return out.values.size() <= 0x10000u - out.addr;
}

// Gives 0 to 15, or -1 for any other character; 'b' is 'b' - 'a' + 10 = 11.
int hex_digit(char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

}  // namespace

bool unescape(const std::string& text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c != '\\') {
            out += c;
            continue;
        }
        // Steps onto the character after the backslash, which the switch then reads; a text ending
        // in a backslash has none.
        if (++i >= text.size()) return false;
        switch (text[i]) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case '\\': out += '\\'; break;
            case 'x': {
                // `i` stands on the 'x' here. A digit past the end of the text counts as -1, so
                // "\x4" fails like "\x4G".
                int hi = i + 1 < text.size() ? hex_digit(text[i + 1]) : -1;
                int lo = i + 2 < text.size() ? hex_digit(text[i + 2]) : -1;
                if (hi < 0 || lo < 0) return false;
                // For "\x4B" this is 4 << 4 | 11 = 75, the letter K.
                out += char(hi << 4 | lo);
                // Leaves `i` on the second digit, and the loop's own step moves past it. Exactly
                // two digits are taken: "\x414" is 'A' followed by a plain '4'.
                i += 2;
                break;
            }
            default: return false;
        }
    }
    return true;
}

namespace {

// The board's settings under the command line's: `given` says which single values it gave.
struct Given {
    // Flags are needed because Options alone cannot tell a value the user typed from an equal
    // default; without them the board would override the former.
    bool config = false, clock = false, mode = false;
};

// Merges the board into `o`: single values only where the user gave none, lists in front of the
// user's, the program only if none was named. It needs the finished flags, so it runs after all
// arguments are read.
void take_board(const devices::BoardProfile& b, const Given& given, Options& o) {
    o.exact = true;  // a board is a chip
    // The `||` lets a profile switch this on but never clear it.
    o.board_evb = o.board_evb || b.oc5_xirq;
    // A setting the profile leaves out keeps what `o` already has, and so does one the user gave.
    if (b.config && !given.config) o.config = *b.config;
    if (b.clock && !given.clock) o.clock = *b.clock;
    if (b.mode && !given.mode) o.chip_mode = *b.mode;
    // Replaced rather than merged: no option in parse_options fills `images`, so nothing from the
    // command line is lost.
    o.images = b.images;
    // The board's entries go in front, here and in the next two lists. With PA0=0 from the board
    // and PA0=1 from --pin the list reads 0, then 1, so applying it in order leaves the user's
    // level.
    o.external.insert(o.external.begin(), b.external.begin(), b.external.end());
    o.pins.insert(o.pins.begin(), b.pins.begin(), b.pins.end());
    o.devices.insert(o.devices.begin(), b.devices.begin(), b.devices.end());
    // Without a program of its own the board runs its image (BUFFALO on the evb).
    if (o.program.empty()) o.program = !b.program.empty() ? b.program : b.images.empty() ? "" : b.images.back();
}

}  // namespace

// `args` must not include the program's own name, since an argument without a leading '-' is taken
// as the file to run. A repeated option adds to its list or, for most single values, replaces the
// earlier one. `data_dirs` only serves the board lookup.
bool parse_options(const std::vector<std::string>& args, Options& o, std::string& error,
                   const std::vector<std::string>& data_dirs) {
    Given given;
    // Every option that takes a value, consulted both to split --name=value and to recognise a
    // name. A new option needs an entry here and a branch below: without the entry it is unknown,
    // without the branch it lands in the last `else` and is stored as the trace file.
    static const char* const with_value[] = {
        "--start", "--set",     "--poke",    "--fill",   "--config",     "--clock", "--speed",      "--until", "--steps",
        "--cycles", "--sci-in", "--sci-pty-link", "--sci-out", "--sci-script", "--expect", "--expect-mem", "--expect-sci", "--json",  "--trace",
        "--coverage", "--profile", "--profile-json", "--vcd", "--vcd-mem",
        "--irq-at", "--xirq-at", "--board", "--mode", "--map",
        "--analog", "--pin", "--stimulus", "--plot-png", "--io-screen", "--io-png", "--device"};
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // Succeeds at once: later arguments are not read, and the checks at the end, such as the
        // one for a program, do not apply.
        if (arg == "--help" || arg == "-h") {
            o.help = true;
            return true;
        }
        if (arg == "--until-wai") {
            o.until_wai = true;
            continue;
        }
        if (arg == "--exact") {
            o.exact = true;
            continue;
        }
        if (arg == "--sci-pty") {
            o.sci_pty = true;
            continue;
        }
        // The program's name. A single "-" is taken as a name too, and "--" makes the next
        // argument one even if it starts with '-', as in "-- -x.asm"; a "--" at the very end is
        // ignored.
        if (arg.empty() || arg[0] != '-' || arg == "--" || arg == "-") {
            if (arg == "--") {
                if (i + 1 >= args.size()) continue;
                arg = args[++i];
            }
            if (!o.program.empty()) {
                error = "more than one program file given";
                return false;
            }
            o.program = arg;
            continue;
        }
        std::string name = arg, value;
        bool has_value = false;
        // The flags without a value were handled above, so "--exact=1" is not split and is refused
        // below under its full text.
        if (std::size_t eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
            // --name=value, unless the name itself takes REG=HEX or ADDR=HEX
            std::string head = arg.substr(0, eq);
            // The split is at the first '=', so "--set=A=12" becomes --set with the value "A=12".
            bool known_head = false;
            for (const char* w : with_value) known_head = known_head || head == w;
            if (known_head) {
                name = head;
                value = arg.substr(eq + 1);
                // Kept apart from `value` because "--json=" carries an empty value; testing for
                // emptiness would swallow the next argument instead.
                has_value = true;
            }
        }
        // Checked before a value is fetched, so a misspelt last option is called unknown rather
        // than short of a value.
        bool known = false;
        for (const char* w : with_value) known = known || name == w;
        if (!known) {
            error = "unknown option " + name;
            return false;
        }
        if (!has_value) {
            if (i + 1 >= args.size()) {
                error = name + " needs a value";
                return false;
            }
            // Taken as it stands, even if it looks like an option: "--sci-out --exact" names a
            // file "--exact".
            value = args[++i];
        }
        uint16_t v = 0;
        uint64_t n = 0;
        // The branches may store a value before `ok` is looked at, after the chain. A refused
        // value can therefore remain in `o`, which is not to be used after false.
        bool ok = true;
        if (name == "--start") {
            ok = cli::parse_hex(value, 4, v);
            o.start = v;
        } else if (name == "--set" || name == "--expect") {
            cli::RegValue r;
            ok = cli::parse_reg_value(value, r, true);
            (name == "--set" ? o.sets : o.expect).push_back(r);
        } else if (name == "--poke" || name == "--expect-mem") {
            Bytes b;
            ok = parse_bytes(value, b);
            (name == "--poke" ? o.pokes : o.expect_mem).push_back(b);
        } else if (name == "--fill") {
            ok = cli::parse_hex(value, 2, v);
            o.fill = v;
        } else if (name == "--config") {
            ok = cli::parse_hex(value, 2, v);
            o.config = uint8_t(v);
            given.config = true;
        } else if (name == "--clock") {
            ok = cli::parse_clock(value, o.clock);
            given.clock = true;
        } else if (name == "--speed") {
            ok = platform::parse_speed(value.c_str(), o.speed);
        } else if (name == "--until") {
            ok = !value.empty();
            // Kept as text, since it may be a label and no listing is at hand here.
            o.until.push_back(value);
        } else if (name == "--irq-at" || name == "--xirq-at") {
            ok = cli::parse_decimal(value, n);
            (name == "--irq-at" ? o.irq_at : o.xirq_at).push_back(n);
        } else if (name == "--board") {
            if (!o.board.empty()) {
                error = "more than one --board given";
                return false;
            }
            ok = !value.empty();
            // "list" is a reserved name. Parsing goes on, so a bad option after it is still
            // reported.
            o.list_boards = value == "list";
            o.board = value;
        } else if (name == "--mode") {
            ok = parse_chip_mode(value, o.chip_mode);
            // Only a mode that parsed turns exact mode on, and an earlier --exact stays.
            o.exact = o.exact || ok;  // the modes are the chip's
            given.mode = true;
        } else if (name == "--map") {
            ExternalRange r;
            std::string why;
            // Returns its own message, here and in the other branches with a `why`, because the
            // general one below has no reason to give.
            if (!parse_external_range(value, r, why)) {
                error = "bad value for --map: " + value + ": " + why;
                return false;
            }
            o.external.push_back(r);
        } else if (name == "--steps" || name == "--cycles") {
            // Zero is refused, so a limit that was given is at least 1.
            ok = cli::parse_decimal(value, n) && n > 0;
            (name == "--steps" ? o.steps : o.cycles) = n;
        } else if (name == "--sci-in") {
            ok = !value.empty();
            o.sci_in = value;
        } else if (name == "--sci-pty-link") {
            ok = !value.empty();
            o.sci_pty_link = value;
            // Asking for the link implies the pseudo-terminal itself.
            o.sci_pty = true;
        } else if (name == "--sci-script") {
            ok = !value.empty();
            o.sci_script = value;
        } else if (name == "--sci-out") {
            // "-" is refused because an empty sci_out is what stands for standard output; the
            // --json check at the end relies on that.
            ok = !value.empty() && value != "-";
            o.sci_out = value;
        } else if (name == "--expect-sci") {
            std::string text;
            // The text is decoded only to refuse a bad escape early, and the result is dropped.
            // The raw value is stored, so whoever reads expect_sci must handle '@' and the
            // escapes. For @FILE only the presence of a name is checked.
            ok = value.rfind("@", 0) == 0 ? value.size() > 1 : unescape(value, text);
            o.expect_sci = value;
        } else if (name == "--json") {
            // "-" is allowed here, subject to the check against sci_out at the end.
            ok = !value.empty();
            o.json = value;
        } else if (name == "--analog" || name == "--pin") {
            PinChange c;
            std::string why;
            if (!parse_pin_assignment(value, name == "--analog", c, why)) {
                error = "bad value for " + name + ": " + value + ": " + why;
                return false;
            }
            // Analog voltages and pin levels share one list, in the order given.
            o.pins.push_back(c);
        } else if (name == "--device") {
            // Only the '@' is checked here; the text is stored whole, so the name and settings are
            // still unverified.
            ok = value.find('@') != std::string::npos;
            o.devices.push_back(value);
            o.exact = true;  // the devices are wired to the chip's pins and bus
        } else if (name == "--stimulus" || name == "--plot-png" || name == "--io-screen" || name == "--io-png") {
            // The chained conditional below picks the member to assign, with io_png as what
            // remains when the other three names do not match.
            ok = !value.empty() && value != "-";
            (name == "--stimulus" ? o.stimulus : name == "--plot-png" ? o.plot_png
                                 : name == "--io-screen"              ? o.io_screen
                                                                      : o.io_png) = value;
        } else if (name == "--vcd-mem") {
            instruments::VcdByte b;
            std::string why;
            if (!instruments::parse_vcd_byte(value, b, why)) {
                error = "bad value for --vcd-mem: " + value + ": " + why;
                return false;
            }
            o.vcd_bytes.push_back(b);
        } else if (name == "--vcd" || name == "--coverage" || name == "--profile" || name == "--profile-json") {
            ok = !value.empty() && value != "-";
            (name == "--vcd"        ? o.vcd
             : name == "--coverage" ? o.coverage
             : name == "--profile"  ? o.profile
                                    : o.profile_json) = value;
        } else {  // --trace
            ok = !value.empty() && value != "-";
            o.trace = value;
        }
        if (!ok) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    // Listing the boards needs no program, so it leaves before the checks below and before "list"
    // is looked up as a board.
    if (o.list_boards) return true;
    if (!o.board.empty()) {
        devices::BoardProfile b;
        if (!devices::load_board(o.board, data_dirs, b, error)) {
            // The `error` on the right is load_board's message; the new text is built in full
            // before it replaces it.
            error = "--board " + o.board + ": " + error;
            return false;
        }
        // Done after the loop so that the place of --board does not matter: "--board evb --clock
        // 1" and "--clock 1 --board evb" give the same clock.
        take_board(b, given, o);
    }
    if (o.program.empty()) {
        error = o.board.empty() ? "no program file given" : "no program file given, and the board has none";
        return false;
    }
    // Tested only now because --board, --mode and --device also turn exact mode on, wherever they
    // stand.
    if (!o.exact && (!o.irq_at.empty() || !o.xirq_at.empty())) {
        error = "--irq-at and --xirq-at need --exact: the pins exist in exact mode";
        return false;
    }
    // A board's own pins are in the list too but cannot fail here, as a board sets exact mode.
    for (const PinChange& p : o.pins)
        if (!o.exact && (p.pin.kind == PinId::irq || p.pin.kind == PinId::xirq || p.pin.kind == PinId::stra)) {
            error = "--pin " + pin_name(p.pin) + " needs --exact: the pin exists in exact mode";
            return false;
        }
    // Both sides may come from the board: a profile with external memory is refused if the user
    // adds --mode single.
    if (!o.external.empty() && o.chip_mode != ChipMode::expanded && o.chip_mode != ChipMode::test) {
        error = "--map needs --mode expanded or --mode test: only they have the expanded bus";
        return false;
    }
    if (!o.vcd_bytes.empty() && o.vcd.empty()) {
        error = "--vcd-mem needs --vcd: the bytes go into the dump";
        return false;
    }
    // True when exactly one of the two is given.
    if (o.io_screen.empty() != o.io_png.empty()) {
        error = "--io-screen and --io-png go together";
        return false;
    }
    // sci_pty is also set by --sci-pty-link, so the link alone conflicts as well.
    if (o.sci_pty && (!o.sci_script.empty() || !o.sci_in.empty())) {
        error = "--sci-pty and --sci-in or --sci-script all feed the serial receiver: give one";
        return false;
    }
    if (!o.sci_script.empty() && !o.sci_in.empty()) {
        error = "--sci-script and --sci-in both feed the serial receiver: give one";
        return false;
    }
    // Otherwise the report and the program's serial output would mix in one stream.
    if (o.json == "-" && o.sci_out.empty()) {
        error = "--json - needs --sci-out: the serial output goes to standard output";
        return false;
    }
    return true;
}

}  // namespace korvu::run
