#include "runner/run.h"

#include <algorithm>
#include <filesystem>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "cpu/format.h"
#include "cpu/machine.h"
#include "debug/debug_host.h"
#include "debug/debugger.h"
#include "debug/run_record.h"
#include "debug/labels.h"
#include "assembler/source_assembler.h"
#include "assembler/source_listing.h"
#include "loader/external_memory.h"
#include "loader/listing.h"
#include "loader/program_file.h"
#include "platform/atomic_file.h"
#include "platform/pacer.h"
#include "platform/serial_pty.h"
#include "runner/input_files.h"
#include "runner/messages.h"
#include "runner/output_file.h"
#include "runner/device_report.h"
#include "runner/pin_report.h"
#include "runner/report.h"
#include "runner/run_views.h"
#include "runner/sci_script.h"
#include "runner/serial_input.h"
#include "runner/stop_signals.h"

namespace korvu::run {

namespace {

// The serial output kept for the report; the whole of it is compared with the expectation as
// it comes, so a program that talks for hours runs in bounded memory.
constexpr std::size_t sci_kept = std::size_t(1) << 20;

// The machine's messages on standard error and in the log; the serial line to and from files
// or the script.
class RunHost : public debug::DebugHost {
public:
    const Machine* machine = nullptr;
    MessageLog messages;
    std::string sci_kept_bytes;      // the first sci_kept bytes sent
    uint64_t sci_bytes = 0;          // all of them
    const std::string* expected_sci = nullptr;
    bool sci_matches = true;         // the bytes so far are the expectation's first ones
    OutputFile* out = nullptr;
    SerialInput* in = nullptr;
    SciScript* script = nullptr;
    platform::SerialPty* pty = nullptr;
    bool fatal = false;
    bool end_now = false;            // an output failed or the script ended the run
    bool script_ends_run = false;
    int64_t script_due = INT64_MAX;  // when time alone moves the script on

    std::vector<Report::ChipReset> resets;  // the first Report::resets_kept
    uint64_t reset_count = 0;

    void stat_write(std::string_view text) override { note(text, true); }
    void chip_reset(ResetCause cause, int64_t cycle) override {
        if (resets.size() < Report::resets_kept) resets.push_back({cycle, cause});
        ++reset_count;
    }
    bool error_panel(std::string_view message, PanelKind kind) override {
        note(message, false);
        if (kind == PanelKind::fatal) fatal = true;
        return DebugHost::error_panel(message, kind);
    }
    // Ends the run at the step in progress.
    void end() {
        end_now = true;
        if (debugger) debugger->end_run(debug::Stop::exit);
    }
    void sci_transmit(uint8_t byte) override {
        if (expected_sci)
            sci_matches = sci_matches && sci_bytes < expected_sci->size() && uint8_t((*expected_sci)[sci_bytes]) == byte;
        ++sci_bytes;
        if (sci_kept_bytes.size() < sci_kept) sci_kept_bytes.push_back(char(byte));
        if (out) {
            out->put(char(byte));
            if (in && in->interactive()) out->flush();  // someone may be typing at it
            if (out->failed()) end();
        }
        if (script) {
            script->transmitted(byte, now());
            script_moved();
        }
        if (pty) pty->write(byte);
    }
    bool sci_receive(uint8_t& byte) override {
        if (script) {
            bool got = script->receive(byte, now());
            script_moved();
            return got;
        }
        if (pty) return pty->read(byte);
        return in && in->next(byte);
    }
    // Time alone moved the script on.
    void script_time() {
        script->advance(now());
        script_moved();
    }

private:
    int64_t now() const { return machine ? machine->cycles : 0; }
    void script_moved() {
        script_due = script->due();
        if (script->state() == SciScript::State::timed_out ||
            (script->state() == SciScript::State::done && script_ends_run))
            end();
    }
    void note(std::string_view text, bool drop_quotes) {
        std::string line;
        for (char c : text) {
            if (c == '`' && drop_quotes) continue;
            line.push_back(c == '\n' || c == '\r' ? ' ' : c);
        }
        messages.add(line);
    }
};

std::string hex(unsigned v, int digits) { return format("%0*X", digits, v); }

// At most the first `limit` bytes of `s` as a JSON string, "..." after it when cut.
std::string shown(const std::string& s, std::size_t limit = 1000) {
    return s.size() <= limit ? json_string(s) : json_string(s.substr(0, limit)) + "...";
}

bool has_prefix(const std::string& u) { return u[0] == '$' || u.rfind("0x", 0) == 0 || u.rfind("0X", 0) == 0; }

// The address of one --until: a label of the listing beside the program, else an address.
class StopResolver {
public:
    // `listing`: the listing of a program assembled in memory; else the one beside the program.
    StopResolver(Machine& m, const std::string& program, Host& host, const std::string* listing = nullptr)
        : m_(m), program_(program), host_(host), assembled_(listing) {}

    bool resolve(const std::string& u, uint16_t& at, std::string& error) {
        if (has_prefix(u)) {
            if (cli::parse_hex(u, 4, at)) return true;
            error = "--until " + u + ": not an address from $0000 to $FFFF";
            return false;
        }
        read_listing();
        if (std::optional<uint16_t> label = labels_.find(u)) {
            at = *label;
            return true;
        }
        if (cli::parse_hex(u, 4, at)) return true;
        bool hex_digits = u.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
        if (!listing_.open())
            error = hex_digits ? "--until " + u + ": not an address from 0000 to FFFF"
                               : "no listing beside the program for the label " + u;
        else if (!listing_.in_sync())
            error = "no label " + u + " in the listing where it fits the program: the listing is out of sync "
                    "with it (its code is nowhere in the loaded memory)";
        else if (hex_digits)
            error = "no label " + u + " in the listing, and not an address from 0000 to FFFF";
        else
            error = "no label " + u + " in the listing";
        return false;
    }

private:
    void read_listing() {
        if (read_) return;
        read_ = true;
        if (assembled_) {
            const LoadedImage image = loaded_image(m_);
            listing_.build(*assembled_, ListingLayout::standard, &image);
            labels_.build(listing_, *assembled_);
            return;
        }
        map_file(listing_, program_, false, loaded_image(m_), host_);
        if (listing_.open()) labels_.build(listing_, listing_.text());
    }
    Machine& m_;
    const std::string& program_;
    Host& host_;
    const std::string* assembled_;
    ListingIndex listing_;
    debug::Labels labels_;
    bool read_ = false;
};

// The coverage tracefile and the profiles the options ask for.
bool write_run_views(Machine& m, const Options& o, const debug::Program& program, const debug::RunRecord& record,
                     std::string& why) {
    auto write = [&](const std::string& path, const std::string& text) {
        if (path.empty() || write_file_atomically(path, text, &why, SpecialFile::write_into)) return true;
        why = "cannot write " + path + ": " + why;
        return false;
    };
    if (!o.coverage.empty()) {
        // Without source lines the disassembly of what ran is the source, beside the tracefile.
        const std::string dis = std::filesystem::path(o.coverage).replace_extension(".dis").string();
        const Tracefile t = coverage_tracefile(m, program, record, dis);
        if (!write(o.coverage, t.info) || (!t.disassembly.empty() && !write(dis, t.disassembly))) return false;
    }
    return write(o.profile, o.profile.empty() ? std::string() : profile_table(m, program, record)) &&
           write(o.profile_json, o.profile_json.empty() ? std::string() : profile_json(m, program, record));
}

// Two of the named files that are one: the outputs would be written mixed, or an input
// overwritten. Empty when they are all distinct.
std::string shared_file(const Options& o) {
    struct Named {
        const char* option;
        std::string path;
        bool output;
    };
    std::vector<Named> files = {{"--json", o.json == "-" ? "" : o.json, true},
                                {"--trace", o.trace, true},
                                {"--coverage", o.coverage, true},
                                {"--vcd", o.vcd, true},
                                {"--profile", o.profile, true},
                                {"--profile-json", o.profile_json, true},
                                {"--sci-out", o.sci_out, true},
                                {"the program", o.program, false},
                                {"--sci-in", o.sci_in == "-" ? "" : o.sci_in, false},
                                {"--sci-script", o.sci_script, false},
                                {"--expect-sci", o.expect_sci && (*o.expect_sci)[0] == '@' ? o.expect_sci->substr(1) : "",
                                 false},
                                {"--stimulus", o.stimulus, false},
                                {"--io-screen", o.io_screen, false},
                                {"--plot-png", o.plot_png, true},
                                {"--io-png", o.io_png, true}};
    for (std::size_t i = 0; i < files.size(); ++i)
        for (std::size_t k = i + 1; k < files.size(); ++k) {
            const Named &a = files[i], &b = files[k];
            if (a.path.empty() || b.path.empty() || !(a.output || b.output)) continue;
            if (same_file(a.path, b.path))
                return std::string(a.option) + " and " + b.option + " name the same file " + b.path;
        }
    return {};
}

}  // namespace

int run(const Options& o) {
    auto fail = [](int status, const std::string& why) {
        std::fprintf(stderr, "korvu-run: %s\n", why.c_str());
        return status;
    };
    if (std::string shared = shared_file(o); !shared.empty()) return fail(usage, shared);

    RunHost host;
    Machine m(host);
    host.machine = &m;
    if (o.exact) m.set_mode(ExecMode::exact);
    m.set_chip_mode(o.chip_mode);
    m.board_evb = o.board_evb;
    m.mm(0, 0, 2);
    if (o.fill >= 0)
        for (uint32_t a = 0; a <= 0xFFFF; ++a) m.poke(uint16_t(a), uint8_t(o.fill));
    if (!m.place_eeprom(o.config)) return fail(usage, format("CONFIG %02X places no EEPROM this chip knows", o.config));
    if (std::string why = config_refusal(o.config, o.exact); !why.empty()) return fail(usage, why + ": add --exact");
    m.config_register = o.config;
    m.clock_freq = o.clock;
    m.pwr_reset();
    m.pc = 0xFFFE;
    if (std::string why; !map_external_memory(m, o.external, why)) return fail(unreadable, why);
    if (o.fill < 0) m.erase_eeprom();  // as a session starts it; --fill holds for every address
    for (const std::string& image : o.images) {  // the board's, under the program
        std::string text, error;
        if (ReadResult r = read_input(image, text, error); r != ReadResult::ok)
            return fail(r == ReadResult::too_big ? usage : unreadable, error);
        if (!load_program_bytes(m, text, true, &error)) return fail(unreadable, "cannot read " + image + ": " + error);
    }
    // A source is assembled in memory; its errors end the run before it starts.
    std::optional<std::string> assembled_listing;
    if (assembler::is_source_file(o.program)) {
        const assembler::SourceResult r = assembler::assemble_file(o.program);
        std::fputs(assembler::diagnostics_text(r).c_str(), stderr);
        if (!r.ok()) return assembly_failed;
        load_srecord_text(m, assembler::srecords(r.image, r.start.value_or(0)), true);
        assembled_listing = r.listing;
    } else {
        // Bounded as every input: a program of /dev/zero would be read for ever.
        std::string text, error;
        if (ReadResult r = read_input(o.program, text, error); r != ReadResult::ok)
            return fail(r == ReadResult::too_big ? usage : unreadable, error);
        const std::optional<ProgramLoad> loaded = load_program_bytes(m, text, true, &error);
        if (!loaded) return fail(unreadable, "cannot read " + o.program + ": " + error);
        if (loaded->entry) m.pc = *loaded->entry;  // an ELF program starts at its entry point
    }
    if (host.fatal) return fatal;

    // Stops: an address, or a label of the listing beside the program.
    // The call chain is kept for the profile's routines.
    debug::Debugger d(m, !o.profile.empty() || !o.profile_json.empty());
    host.debugger = &d;
    std::vector<uint16_t> stops;
    StopResolver resolver(m, o.program, host, assembled_listing ? &*assembled_listing : nullptr);
    for (const std::string& u : o.until) {
        uint16_t at = 0;
        std::string error;
        if (!resolver.resolve(u, at, error)) return fail(usage, error);
        stops.push_back(at);
    }
    d.set_breakpoints(debug::by_owner, stops);
    // Coverage and profile: the program's lines and labels, and every step recorded.
    std::unique_ptr<debug::RunRecord> record;
    debug::Program described;
    if (o.recorded()) {
        debug::ProgramFiles files;
        files.program = o.program;
        std::string why;  // a program without a listing is described by its disassembly
        described.describe(m, host, files, why);
        record = std::make_unique<debug::RunRecord>(d, !o.profile.empty() || !o.profile_json.empty());
    }

    for (const Bytes& p : o.pokes)
        for (std::size_t i = 0; i < p.values.size(); ++i) m.poke(uint16_t(p.addr + i), p.values[i]);
    for (const cli::RegValue& s : o.sets) cli::set_register(m, s);
    if (o.start) m.pc = *o.start;
    m.qq = m.pc;
    DeviceSetup devices;
    if (std::string why; !attach_devices(m, o, devices, why)) return fail(why.find("cannot read") != std::string::npos ? unreadable : usage, why);
    // The waveforms: one more part on the wiring (made for them alone in the classic mode),
    // from the levels after the pins' setup.
    OutputFile vcd_out;
    std::unique_ptr<Wiring> vcd_wiring;
    instruments::VcdWriter* vcd = nullptr;
    PinSetup pin_setup;
    if (std::string why; !apply_pins(m, o, pin_setup, why)) return fail(why.rfind("cannot read", 0) == 0 ? unreadable : usage, why);
    if (std::string why; !schedule_keys(devices, std::move(pin_setup.keys), o.stimulus, why)) return fail(usage, why);

    if (!o.vcd.empty()) {
        if (!vcd_out.open(o.vcd)) return fail(unreadable, vcd_out.error());
        if (!devices.wiring) vcd_wiring = std::make_unique<Wiring>(m);
        Wiring& w = devices.wiring ? *devices.wiring : *vcd_wiring;
        vcd = &w.own(std::make_unique<instruments::VcdWriter>(w, [&vcd_out](std::string_view t) { vcd_out.write(t); },
                                                               o.vcd_bytes));
    }

    // The files read whole: bounded, and a folder is no file.
    auto read_whole = [&](const std::string& path, std::string& text) {
        std::string error;
        ReadResult r = read_input(path, text, error);
        if (r == ReadResult::ok) return int(passed);
        return fail(r == ReadResult::too_big ? usage : unreadable, error);
    };
    std::string expected_sci;
    if (o.expect_sci) {
        const std::string& e = *o.expect_sci;
        if (e[0] == '@') {
            if (int s = read_whole(e.substr(1), expected_sci)) return s;
        } else {
            unescape(e, expected_sci);
        }
        host.expected_sci = &expected_sci;
    }
    std::unique_ptr<SciScript> script;
    if (!o.sci_script.empty()) {
        std::string text, error;
        if (int s = read_whole(o.sci_script, text)) return s;
        std::vector<ScriptLine> lines;
        if (!parse_script(text, lines, error)) return fail(usage, o.sci_script + ": " + error);
        script = std::make_unique<SciScript>(std::move(lines));
    }

    SerialInput in;
    OutputFile out, trace;
    std::string error;
    if (!o.sci_in.empty() && !in.open(o.sci_in, error)) return fail(unreadable, error);
    // On a pseudo-terminal the serial output goes there, and to --sci-out only when it is given.
    if (!out.open(o.sci_out.empty() ? (o.sci_pty ? "/dev/null" : "-") : o.sci_out)) return fail(unreadable, out.error());
    platform::SerialPty pty;
    if (o.sci_pty) {
        if (!pty.open(error) || (!o.sci_pty_link.empty() && !pty.link(o.sci_pty_link, error))) return fail(unreadable, error);
        std::fprintf(stderr, "korvu-run: serial port on %s%s\n", pty.name().c_str(),
                     o.sci_pty_link.empty() ? "" : (" (" + o.sci_pty_link + ")").c_str());
        host.pty = &pty;
    }
    if (!o.trace.empty() && !trace.open(o.trace)) return fail(unreadable, trace.error());
    host.in = in.is_open() ? &in : nullptr;
    host.out = &out;
    if (script) {
        host.script = script.get();
        host.script_ends_run = o.script_ends_run();
        script->start(m.cycles);
        host.script_time();
    }

    // The run. Without a stop, --steps and --cycles are the stop; with one, they are limits.
    uint64_t step_limit = o.steps.value_or(UINT64_MAX);
    // A run on a pseudo-terminal goes on until the host closes it.
    bool default_limit = !o.steps && !o.cycles && !o.sci_pty;
    int64_t cycle_limit = o.cycles ? int64_t(std::min<uint64_t>(*o.cycles, INT64_MAX))
                                   : default_limit ? int64_t(default_cycle_limit) : INT64_MAX;
    // The run, on the debugger core. Its stops: the --until addresses, WAI with --until-wai, a
    // fatal error, the limits and an end the host asks for; the cycle at which time alone moves
    // the script on is a stop after which the run goes on.
    d.stop_on_wai = o.until_wai;
    // Classic mode runs an unknown opcode as a free no-op: a run must not slide through garbage.
    // In exact mode it traps, as on the chip.
    d.stop_on_unknown = !o.exact;
    d.step_limit = step_limit;
    bool wai = false;
    // The pins, pulled low at their cycles (exact mode), in the order of their cycles: a run
    // stops at each such cycle to pull it.
    std::vector<std::pair<int64_t, bool>> pulls;  // cycle, XIRQ
    for (uint64_t c : o.irq_at) pulls.push_back({int64_t(std::min<uint64_t>(c, INT64_MAX)), false});
    for (uint64_t c : o.xirq_at) pulls.push_back({int64_t(std::min<uint64_t>(c, INT64_MAX)), true});
    std::sort(pulls.begin(), pulls.end());
    std::size_t next_pull = 0;
    auto drive_pins = [&] {
        for (; next_pull < pulls.size() && m.cycles >= pulls[next_pull].first; ++next_pull)
            m.force_interrupt(pulls[next_pull].second ? 0xFFF4 : 0xFFF2);
        // A wait does not pass it: neither the next pull, nor the run's limit, nor the cycle at
        // which the script moves on.
        m.input_due = std::min({next_pull < pulls.size() ? pulls[next_pull].first : INT64_MAX, cycle_limit,
                                host.script_due});
    };
    drive_pins();
    auto script_time = [&] {
        if (m.cycles >= host.script_due) host.script_time();
    };
    // A paced run goes a slice of wall time at a time and sleeps until the next is due.
    platform::SystemClock wall;
    platform::Pacer pacer(wall);
    // On a pseudo-terminal the host sees the board's timing: the baud rate in real time.
    pacer.set(o.sci_pty && o.speed == 0.0 ? 1.0 : o.speed, double(m.clock_freq) * 1e6);
    pacer.start(m.cycles);
    auto pace = [&] {
        if (!pacer.paced()) return;
        out.flush();  // what the board sent is seen when it sent it
        if (o.sci_pty) {
            pty.flush();
            if (pty.hung_up()) host.end();
        }
        pacer.pace(m.cycles);
    };
    // From here a stop signal ends the run with its report; a second one ends at once.
    StopSignals signals;
    // The goal in slices, a stop signal looked for between them (Stop::none when one came).
    auto run_goal = [&](debug::Goal goal) {
        d.start(goal);
        debug::Stop r;
        while ((r = d.advance(uint64_t(1) << 20)) == debug::Stop::none && !StopSignals::caught()) {
        }
        return r;
    };
    if (!d.breakpoint_at(m.pc) && !host.end_now) {
        if (!trace.is_open()) {
            for (;;) {
                d.cycle_limit = std::min({cycle_limit, std::max(host.script_due, m.cycles + 1),
                                          std::max(m.input_due, m.cycles + 1), pacer.slice_end(m.cycles)});
                const debug::Stop r = run_goal(debug::Goal::run);
                wai = r == debug::Stop::wai;
                script_time();
                drive_pins();
                if (r != debug::Stop::limit || host.end_now || m.cycles >= cycle_limit || d.steps() >= step_limit) break;
                pace();
            }
        } else {
            d.cycle_limit = cycle_limit;
            for (int64_t pace_at = pacer.slice_end(m.cycles); d.steps() < step_limit;) {
                if (m.cycles >= pace_at) {
                    pace();
                    pace_at = pacer.slice_end(m.cycles);
                }
                const debug::Stop r = run_goal(debug::Goal::instruction);
                trace.write(format(R"({"addr":"%04X","text":%s,"registers":%s,"cycles":%lld})" "\n", m.qq,
                                   json_string(m.string()).c_str(), registers_json(m).c_str(),
                                   static_cast<long long>(m.cycles)));
                if (trace.failed()) host.end();
                script_time();
                drive_pins();
                wai = r == debug::Stop::wai;
                if (r != debug::Stop::step || d.breakpoint_at(m.pc) || m.cycles >= cycle_limit || host.end_now ||
                    StopSignals::caught())
                    break;
            }
        }
    }
    const uint64_t steps = d.steps();
    const bool unknown = !m.exact() && m.illegal_seen, halted = m.cannot_wake();
    if (unknown) {
        // Once: the message log shows it on standard error as it takes it.
        host.messages.add(cli::unknown_opcode_message(m));
    }

    // The stop and what it means.
    const bool output_failed = out.failed() || trace.failed() || vcd_out.failed();
    const int signal = StopSignals::caught();
    const bool script_failed = script && script->state() == SciScript::State::timed_out;
    const bool script_done = script && script->state() == SciScript::State::done;
    const bool pty_closed = o.sci_pty && pty.hung_up();
    const char* reason = host.fatal              ? "fatal"
                         : unknown               ? "unknown opcode"
                         : output_failed         ? "output"
                         : signal != 0           ? "signal"
                         : d.breakpoint_at(m.pc)           ? "until"
                         : wai                   ? "wai"
                         : script_failed || (script_done && o.script_ends_run()) ? "script"
                         : pty_closed            ? "closed"
                         : halted                ? "halted"
                         : m.cycles >= cycle_limit ? "cycles"
                                                   : "steps";
    const bool stop_reached =
        d.breakpoint_at(m.pc) || wai || (script_done && o.script_ends_run()) || (pty_closed && !o.has_stop());
    int status = passed;
    if (host.fatal || unknown) {
        status = fatal;
    } else if (output_failed) {
        status = unreadable;
    } else if (signal != 0) {
        status = 128 + signal;
        std::fprintf(stderr, "korvu-run: stopped by %s\n", signal_name(signal));
    } else if (script_failed) {
        status = failed;
        const ScriptLine* l = script->line();
        std::fprintf(stderr, "korvu-run: %s line %d: %s did not come within %lld cycles; since the last expect: %s\n",
                     o.sci_script.c_str(), l->number, json_string(l->text).c_str(), static_cast<long long>(l->cycles),
                     shown(script->seen(200)).c_str());
    } else if (halted && !stop_reached) {
        status = limit;
        std::fprintf(stderr, "korvu-run: the CPU halted where nothing can wake it\n");
    } else if ((o.has_stop() || script) && !stop_reached) {
        status = limit;
        std::fprintf(stderr, "korvu-run: the %s limit came before the %s\n", reason,
                     o.has_stop() ? "stop" : "end of the script");
    } else if (!o.has_stop() && !script && default_limit) {
        status = limit;
        std::fprintf(stderr, "korvu-run: stopped after %lld cycles (no stop, --steps or --cycles given)\n",
                     static_cast<long long>(cycle_limit));
    }

    // The transmitter sends what the program already gave it (the machine otherwise stands
    // still), so that the output holds every byte the program wrote.
    const int64_t stopped_at = m.cycles;
    if (record) {
        d.record = nullptr;  // the drain below is no part of the run
        if (std::string why; !write_run_views(m, o, described, *record, why)) return fail(unreadable, why);
    }
    if (std::string why; !write_pin_pictures(m, o, pin_setup, why)) return fail(unreadable, why);
    const int64_t drain = host.fatal ? 0 : m.sci_drain_output();
    pty.flush();
    if (vcd) vcd->finish(stopped_at + drain);  // with the frames the drain sent
    out.close();
    trace.close();
    vcd_out.close();
    host.messages.print_summary();

    // The expectations, each with what was found.
    Report r;
    for (const cli::RegValue& e : o.expect) {
        int digits = int(cli::register_digits(e.reg, true));
        r.checks.push_back({e.reg, hex(e.value, digits), hex(cli::get_register(m, e.reg), digits), false});
    }
    for (const Bytes& e : o.expect_mem) {
        std::string found, expected;
        for (std::size_t i = 0; i < e.values.size(); ++i) {
            if (i) found += ',', expected += ',';
            found += hex(m.peek(uint16_t(e.addr + i)), 2);
            expected += hex(e.values[i], 2);
        }
        r.checks.push_back({hex(e.addr, 4), expected, found, false});
    }
    for (Check& c : r.checks) c.ok = c.expected == c.found;
    if (o.expect_sci) {
        bool ok = host.sci_matches && host.sci_bytes == expected_sci.size();
        r.checks.push_back({"sci", expected_sci.substr(0, sci_kept), host.sci_kept_bytes, ok});
    }
    if (script && !script_done && (script_failed || !o.has_stop())) {
        // The line it was carrying out when it failed or the limit came: an expect with what it
        // waited for and what came instead since the last expect matched.
        const ScriptLine* l = script->line();
        const std::string waited = !l ? "every line carried out"
                                   : l->kind == ScriptLine::expect ? l->text
                                                                   : "line " + std::to_string(l->number) + " carried out";
        Check c{"script", waited, script->seen(sci_kept), false, l ? l->source : std::string()};
        c.said = true;  // the run's own message said it
        r.checks.push_back(std::move(c));
    } else if (script && o.has_stop()) {
        // A stop or a limit came while the script still had lines to carry out.
        const ScriptLine* l = script->line();
        bool ok = script_done;
        r.checks.push_back({"script", "every line carried out",
                            ok ? "every line carried out" : format("line %d: %s", l->number, l->source.c_str()), ok});
    }
    bool all = true;
    for (const Check& c : r.checks) {
        all = all && c.ok;
        if (!c.ok && !c.said)
            std::fprintf(stderr, "korvu-run: expected %s %s, found %s\n", c.what.c_str(), shown(c.expected).c_str(),
                         shown(c.found).c_str());
    }
    if (!all && status == passed) status = failed;
    for (const OutputFile* f : {&out, &trace, &vcd_out})
        if (f->failed()) {
            std::fprintf(stderr, "korvu-run: %s\n", f->error().c_str());
            status = unreadable;
        }

    if (!o.json.empty()) {
        r.program = o.program;
        r.mode = o.exact ? "exact" : "classic";
        if (o.exact) r.chip_mode = chip_mode_name(o.chip_mode);
        r.board = o.board;
        r.stop = reason;
        r.status = status;
        r.registers = registers_json(m);
        r.pins = pins_json(m);
        r.devices = devices_json(devices);
        r.cycles = stopped_at;
        r.drain_cycles = drain;
        r.instructions = steps;
        r.sci = host.sci_kept_bytes;
        r.sci_bytes = host.sci_bytes;
        r.script_line = script && script->line() ? script->line()->number : 0;
        r.resets = host.resets;
        r.reset_count = host.reset_count;
        r.messages = &host.messages;
        std::string j = report_json(r);
        if (o.json == "-") {
            OutputFile report;
            report.open("-");
            report.write(j);
            if (!report.close()) return fail(unreadable, report.error());
        } else if (std::string why; !write_file_atomically(o.json, j, &why, SpecialFile::write_into)) {
            return fail(unreadable, "cannot write " + o.json + ": " + why);
        }
    }
    return status;
}

}  // namespace korvu::run
