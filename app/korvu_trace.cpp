// korvu-trace: runs a program on the simulated machine and prints its register trace.
//
//   korvu-trace [--set REG=HEX]... [--fill HEX] [--config HEX] [--clock MHZ]
//               [--until HEX] [--steps N] [--dump A-B] [--quiet] [--exact] FILE.s19
//
// Standard output: the header comment, the state before the first instruction and the state after
// every step (`PPPP AA BB XXXX YYYY SSSS CC N`), the `# mem` lines of --dump, and last the summary
// `# instructions N cycles M`. --quiet prints only the dump and the summary. The machine's messages
// go to standard error, one per line; every warning panel is answered "go on".
//
// Exit status: 0 the run reached its stop, 1 the program file could not be read or standard
// output not written, 2 bad options, 3 the machine raised a fatal error or (classic mode) met an
// unknown opcode, which it names, 5 the step limit came before the --until address.
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/version.h"
#include "cpu/machine.h"
#include "loader/program_file.h"
#include "platform/standard_output.h"
#include "runner/values.h"

namespace {

using korvu::Machine;
using korvu::PanelKind;

// Without --steps a run stops after this many steps, so that a program that never reaches its
// stop (or an --until address it never reaches) cannot run, and print, for ever. Without the
// trace lines a step costs little, so --quiet allows many more.
constexpr uint64_t default_step_limit = 1'000'000;
constexpr uint64_t default_quiet_until_limit = 1'000'000'000;

constexpr int exit_stopped = 0, exit_unreadable = 1, exit_usage = 2, exit_fatal = 3, exit_limit = 5;

constexpr const char* usage_text =
    "usage: korvu-trace [--set REG=HEX]... [--fill HEX] [--config HEX] [--clock MHZ]\n"
    "                   [--until HEX] [--steps N] [--dump A-B] [--quiet] [--exact] FILE.s19\n"
    "  --set REG=HEX  initial pc, a, b, x, y, sp or cc (default: power-on state, pc FFFE)\n"
    "  --fill HEX     byte held by every address the program does not load (default 41)\n"
    "  --config HEX   CONFIG value placing the EEPROM: 0C, 0D, 0F or FF (default 0F); with\n"
    "                 --exact also 0B, 09 (EEPROM as 0F) and 08 (none): the COP watchdog on\n"
    "  --clock MHZ    E-clock frequency, above 0 and at most 1000 (default 2.0)\n"
    "  --until HEX    stop when pc reaches this address, before executing it; not reached\n"
    "                 within 1000000 steps (1000000000 with --quiet): exit status 5\n"
    "  --steps N      stop after N steps (default without --until: 1000000)\n"
    "  --dump A-B     after the stop print memory A..B as '# mem' lines\n"
    "  --quiet        no per-step lines, only the dump and the summary\n"
    "  --exact        the chip-exact mode (interrupts, SWI, WAI, illegal opcodes as on the chip)\n"
    "  --help, --version  this text; the version of KORVU\n";

// Formats a trace line without the C library's format parser: a long trace stays cheap.
class LineWriter {
public:
    void state(const Machine& m) {
        hex(m.pc, 4), sp();
        hex(m.a, 2), sp();
        hex(m.b, 2), sp();
        hex(m.x, 4), sp();
        hex(m.y, 4), sp();
        hex(m.sp, 4), sp();
        hex(m.cc, 2), sp();
        decimal(uint64_t(m.cycles));
        end();
    }
    void dump(Machine& m, uint16_t from, uint16_t to) {
        for (uint32_t a = from; a <= to; a += 16) {
            text("# mem "), hex(a, 4), text(":");
            for (uint32_t b = a; b < a + 16 && b <= to; ++b) sp(), hex(m.peek(uint16_t(b)), 2);
            end();
        }
    }
    void summary(uint64_t steps, int64_t cycles) {
        text("# instructions "), decimal(steps), text(" cycles "), decimal(uint64_t(cycles));
        end();
    }
    void text(std::string_view s) {
        std::memcpy(p_, s.data(), s.size());
        p_ += s.size();
    }
    // The first write that failed, as errno (0: none).
    int failed() const { return error_; }
    // Hands everything to the system; the failure of standard output, if any.
    int finish() {
        if (int err = korvu::platform::flush_standard_output()) note(err);
        return error_;
    }

private:
    void hex(uint32_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i) p_[digits - 1 - i] = "0123456789ABCDEF"[v >> (4 * i) & 0xF];
        p_ += digits;
    }
    void decimal(uint64_t v) {
        char tmp[24];
        int n = 0;
        do tmp[n++] = char('0' + v % 10), v /= 10;
        while (v);
        while (n) *p_++ = tmp[--n];
    }
    void sp() { *p_++ = ' '; }
    void end() {
        *p_++ = '\n';
        const std::size_t n = std::size_t(p_ - buf_);
        errno = 0;
        if (std::fwrite(buf_, 1, n, stdout) != n) note(errno);
        p_ = buf_;
    }
    void note(int err) {
        if (error_ == 0) error_ = err != 0 ? err : EIO;
    }
    char buf_[128];
    char* p_ = buf_;
    int error_ = 0;
};

// The exit status a run ends with, unless standard output failed (`err`, from finish()): a
// trace that was not written whole must not pass for one.
int ended(int err, int status) { return err ? korvu::platform::report_unwritten("korvu-trace", err) : status; }

// Machine messages on stderr, one line each. A status message's back-quotes only toggle
// highlight on the simulator screen, so they are dropped here.
class TraceHost : public korvu::Host {
public:
    explicit TraceHost(LineWriter& out) : out_(out) {}
    void stat_write(std::string_view text) override { print(text, true); }
    bool error_panel(std::string_view message, PanelKind kind) override {
        print(message, false);
        if (kind == PanelKind::fatal) std::_Exit(ended(out_.finish(), exit_fatal));
        return true;
    }

private:
    static void print(std::string_view text, bool drop_quotes) {
        std::string line;
        line.reserve(text.size() + 1);
        for (char c : text) {
            if (c == '`' && drop_quotes) continue;
            line.push_back(c == '\n' || c == '\r' ? ' ' : c);
        }
        line.push_back('\n');
        std::fputs(line.c_str(), stderr);
    }
    LineWriter& out_;
};

struct Options {
    using Set = korvu::cli::RegValue;
    std::vector<Set> sets;
    int fill = -1;  // -1: leave the allocation fill
    uint8_t config = 0x0F;
    float clock = 2.0f;
    int until = -1;  // -1: none (never equals a pc)
    bool has_steps = false;
    uint64_t steps = 0;
    bool dump = false;
    uint16_t dump_from = 0, dump_to = 0;
    bool quiet = false;
    bool exact = false;
    std::string file;
};

using korvu::cli::parse_clock;
using korvu::cli::parse_decimal;
using korvu::cli::parse_hex;

bool parse_set(std::string_view s, Options::Set& out) { return korvu::cli::parse_reg_value(s, out); }

// Fills `o` from the command line; on a bad option writes why to `error` and returns false.
bool parse_options(int argc, char** argv, Options& o, std::string& error, bool& help) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            help = true;
            return true;
        }
        if (arg == "--quiet") {
            o.quiet = true;
            continue;
        }
        if (arg == "--exact") {
            o.exact = true;
            continue;
        }
        if (arg.empty() || arg[0] != '-' || arg == "--") {
            if (arg == "--") {
                if (i + 1 >= argc) continue;
                arg = argv[++i];
            }
            if (!o.file.empty()) {
                error = "more than one program file given";
                return false;
            }
            o.file = arg;
            continue;
        }
        std::string name = arg, value;
        bool has_value = false;
        if (std::size_t eq = arg.find('='); eq != std::string::npos && arg.rfind("--set", 0) != 0) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            has_value = true;
        } else if (arg.rfind("--set=", 0) == 0) {
            name = "--set";
            value = arg.substr(6);
            has_value = true;
        }
        static const char* const with_value[] = {"--set",   "--fill",  "--config", "--clock",
                                                 "--until", "--steps", "--dump"};
        bool known = false;
        for (const char* w : with_value) known = known || name == w;
        if (!known) {
            error = "unknown option " + name;
            return false;
        }
        if (!has_value) {
            if (i + 1 >= argc) {
                error = name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        uint16_t v = 0;
        bool ok = true;
        if (name == "--set") {
            Options::Set set;
            ok = parse_set(value, set);
            if (ok) o.sets.push_back(set);
        } else if (name == "--fill") {
            ok = parse_hex(value, 2, v);
            o.fill = v;
        } else if (name == "--config") {
            ok = parse_hex(value, 2, v);
            o.config = uint8_t(v);
        } else if (name == "--clock") {
            ok = parse_clock(value, o.clock);
        } else if (name == "--until") {
            ok = parse_hex(value, 4, v);
            o.until = v;
        } else if (name == "--steps") {
            ok = parse_decimal(value, o.steps);
            o.has_steps = true;
        } else {  // --dump
            std::size_t dash = value.find('-');
            ok = dash != std::string::npos &&
                 parse_hex(std::string_view(value).substr(0, dash), 4, o.dump_from) &&
                 parse_hex(std::string_view(value).substr(dash + 1), 4, o.dump_to) &&
                 o.dump_from <= o.dump_to;
            o.dump = true;
        }
        if (!ok) {
            error = "bad value for " + name + ": " + value;
            return false;
        }
    }
    if (!help && o.file.empty()) {
        error = "no program file given";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (korvu::asks_version(argc, argv)) return korvu::print_version("korvu-trace");
    Options o;
    std::string error;
    bool help = false;
    if (!parse_options(argc, argv, o, error, help)) {
        std::fprintf(stderr, "korvu-trace: %s\n%s", error.c_str(), usage_text);
        return exit_usage;
    }
    if (help) return korvu::platform::print_text("korvu-trace", usage_text);
    std::signal(SIGPIPE, SIG_IGN);  // a reader gone away is a failed write, reported as one
    static char out_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);

    // Power-on: memory allocated and tested ($41 everywhere), the fill, the EEPROM placed by
    // CONFIG, the on-chip registers reset, start through the reset vector.
    LineWriter out;
    TraceHost host(out);
    Machine m(host);
    if (o.exact) m.set_mode(korvu::ExecMode::exact);
    m.mm(0, 0, 2);
    if (o.fill >= 0)
        for (uint32_t a = 0; a <= 0xFFFF; ++a) m.poke(uint16_t(a), uint8_t(o.fill));
    if (!m.place_eeprom(o.config)) {
        std::fputs("Config register invalid or uninitialized, please reset\n", stderr);
        return exit_usage;
    }
    if (std::string why = korvu::config_refusal(o.config, o.exact); !why.empty()) {
        std::fprintf(stderr, "korvu-trace: %s: add --exact\n", why.c_str());
        return exit_usage;
    }
    m.config_register = o.config;
    m.clock_freq = o.clock;
    m.pwr_reset();
    m.pc = 0xFFFE;
    if (std::string reason; !korvu::load_program_file(m, o.file, true, {}, &reason)) {
        std::fprintf(stderr, "korvu-trace: cannot read %s: %s\n", o.file.c_str(), reason.c_str());
        return exit_unreadable;
    }
    for (const Options::Set& s : o.sets) korvu::cli::set_register(m, s);

    const bool default_limit = !o.has_steps;
    uint64_t limit = o.has_steps                  ? o.steps
                     : o.until >= 0 && o.quiet    ? default_quiet_until_limit
                                                  : default_step_limit;
    const int until = o.until;
    uint64_t n = 0;
    // In classic mode an unknown opcode runs as a free no-op: the trace stops there and names it.
    auto unknown = [&m] { return !m.exact() && m.illegal_seen; };
    if (o.quiet) {
        if (m.pc != until) n = m.run(limit, [until](uint16_t at) { return at == until; }, unknown);
    } else {
        out.text("# pc a b x y sp ccr cycles\n");
        out.state(m);
        while (n < limit && m.pc != until && !out.failed() && !unknown()) {
            m.step();
            ++n;
            out.state(m);
        }
    }
    if (unknown()) {
        const int err = out.finish();  // the trace before the message, where both share a screen
        std::fprintf(stderr, "korvu-trace: %s\n", korvu::cli::unknown_opcode_message(m).c_str());
        return ended(err, exit_fatal);
    }
    const bool limit_reached = default_limit && n == limit && m.pc != until;
    if (limit_reached && o.until < 0)
        std::fprintf(stderr, "korvu-trace: stopped after %llu steps (no --until or --steps given)\n",
                     static_cast<unsigned long long>(limit));
    else if (limit_reached)
        std::fprintf(stderr, "korvu-trace: stopped after %llu steps, pc never reached $%04X (--steps sets the limit)\n",
                     static_cast<unsigned long long>(limit), unsigned(until));
    if (o.dump) out.dump(m, o.dump_from, o.dump_to);
    out.summary(n, m.cycles);
    return ended(out.finish(), limit_reached && o.until >= 0 ? exit_limit : exit_stopped);
}
