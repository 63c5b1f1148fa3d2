#include "runner/run.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "cpu/format.h"
#include "cpu/machine.h"
#include "loader/listing.h"
#include "loader/srecord.h"

namespace korvu::run {

namespace {

using FilePtr = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;

int no_close(std::FILE*) { return 0; }

// The machine's messages on standard error, one a line (and kept for the report); the serial
// line to and from files.
class RunHost : public Host {
public:
    std::vector<std::string> messages;
    std::string sci_out;
    std::FILE* out = nullptr;
    std::FILE* in = nullptr;
    bool fatal = false;
    bool interrupt_prompt = false;  // WAI or SWI ended the step

    void stat_write(std::string_view text) override { note(text, true); }
    bool error_panel(std::string_view message, PanelKind kind) override {
        note(message, false);
        if (kind == PanelKind::fatal) fatal = true;
        return true;
    }
    void do_int() override { interrupt_prompt = true; }
    void sci_transmit(uint8_t byte) override {
        sci_out.push_back(char(byte));
        if (out) {
            std::fputc(byte, out);
            if (in == stdin) std::fflush(out);  // someone may be typing at it
        }
    }
    bool sci_receive(uint8_t& byte) override {
        if (!in) return false;
        int c = std::fgetc(in);
        if (c == EOF) {
            in = nullptr;
            return false;
        }
        byte = uint8_t(c);
        return true;
    }

private:
    void note(std::string_view text, bool drop_quotes) {
        std::string line;
        for (char c : text) {
            if (c == '`' && drop_quotes) continue;
            line.push_back(c == '\n' || c == '\r' ? ' ' : c);
        }
        std::fprintf(stderr, "%s\n", line.c_str());
        messages.push_back(line);
    }
};

std::string hex(unsigned v, int digits) { return format("%0*X", digits, v); }

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    out = s.str();
    return !in.bad();
}

// The address of a label of the listing: the first indexed line whose label field names it
// (with or without a colon).
std::optional<uint16_t> find_label(const ListingIndex& index, const std::string& label) {
    for (std::size_t n = 0; n < index.size(); ++n) {
        auto fields = parse(index.line(n), index.layout());
        if (!fields) continue;
        std::string name = fields->label;
        while (!name.empty() && name.back() == ' ') name.pop_back();
        if (!name.empty() && name.back() == ':') name.pop_back();
        if (name == label) return index.address(n);
    }
    return std::nullopt;
}

struct Check {
    std::string what, expected, found;
    bool ok = false;
};

std::string registers_json(const Machine& m) {
    return format(R"({"a":"%02X","b":"%02X","d":"%04X","x":"%04X","y":"%04X","sp":"%04X","pc":"%04X","cc":"%02X"})",
                  m.a, m.b, m.d(), m.x, m.y, m.sp, m.pc, m.cc);
}

}  // namespace

std::string json_string(const std::string& bytes) {
    std::string s = "\"";
    for (char ch : bytes) {
        auto c = uint8_t(ch);
        switch (c) {
            case '"': s += "\\\""; break;
            case '\\': s += "\\\\"; break;
            case '\n': s += "\\n"; break;
            case '\r': s += "\\r"; break;
            case '\t': s += "\\t"; break;
            default:
                if (c < 0x20 || c >= 0x7F)
                    s += format("\\u%04X", c);
                else
                    s += char(c);
        }
    }
    return s + "\"";
}

int run(const Options& o) {
    auto fail = [](int status, const std::string& why) {
        std::fprintf(stderr, "korvu-run: %s\n", why.c_str());
        return status;
    };

    RunHost host;
    Machine m(host);
    if (o.exact) m.set_mode(ExecMode::exact);
    m.board_evb = o.board_evb;
    m.mm(0, 0, 2);
    if (o.fill >= 0)
        for (uint32_t a = 0; a <= 0xFFFF; ++a) m.poke(uint16_t(a), uint8_t(o.fill));
    if (!m.place_eeprom(o.config)) return fail(usage, format("CONFIG %02X places no EEPROM this chip knows", o.config));
    m.config_register = o.config;
    m.clock_freq = o.clock;
    m.pwr_reset();
    m.pc = 0xFFFE;
    if (!load_srecord_file(m, o.program, true)) return fail(unreadable, "cannot read " + o.program);
    if (host.fatal) return fatal;

    // Stops: an address, or a label of the listing beside the program.
    std::vector<uint8_t> stops(0x10000, 0);
    ListingIndex listing;
    bool listing_read = false;
    for (const std::string& u : o.until) {
        uint16_t at = 0;
        bool prefixed = u[0] == '$' || u.rfind("0x", 0) == 0 || u.rfind("0X", 0) == 0;
        std::optional<uint16_t> label;
        if (!prefixed) {
            if (!listing_read) {
                const LoadedImage image{[&m](uint16_t a) { return m.peek(a); },
                                        [&m](uint16_t a) { return m.map[a >> 12][(a >> 8) & 15]; }};
                map_file(listing, o.program, false, image, host);
                listing_read = true;
            }
            label = find_label(listing, u);
        }
        if (label)
            at = *label;
        else if (!cli::parse_hex(u, 4, at))
            return fail(usage, listing.open() ? "no label " + u + " in the listing"
                                              : "no listing beside the program for the label " + u);
        stops[at] = 1;
    }

    for (const Bytes& p : o.pokes)
        for (std::size_t i = 0; i < p.values.size(); ++i) m.poke(uint16_t(p.addr + i), p.values[i]);
    for (const cli::RegValue& s : o.sets) cli::set_register(m, s);
    if (o.start) m.pc = *o.start;
    m.qq = m.pc;

    std::string expected_sci;
    if (o.expect_sci) {
        const std::string& e = *o.expect_sci;
        if (e[0] == '@') {
            if (!read_file(e.substr(1), expected_sci)) return fail(unreadable, "cannot read " + e.substr(1));
        } else {
            unescape(e, expected_sci);
        }
    }

    FilePtr in(nullptr, no_close), out(stdout, no_close), trace(nullptr, no_close);
    if (o.sci_in == "-")
        in = FilePtr(stdin, no_close);
    else if (!o.sci_in.empty()) {
        in = FilePtr(std::fopen(o.sci_in.c_str(), "rb"), std::fclose);
        if (!in) return fail(unreadable, "cannot read " + o.sci_in);
    }
    if (!o.sci_out.empty()) {
        out = FilePtr(std::fopen(o.sci_out.c_str(), "wb"), std::fclose);
        if (!out) return fail(unreadable, "cannot write " + o.sci_out);
    }
    if (!o.trace.empty()) {
        trace = FilePtr(std::fopen(o.trace.c_str(), "w"), std::fclose);
        if (!trace) return fail(unreadable, "cannot write " + o.trace);
    }
    host.in = in.get();
    host.out = out.get();

    // The run. Without a stop, --steps and --cycles are the stop; with one, they are limits.
    uint64_t step_limit = o.steps.value_or(UINT64_MAX);
    bool default_limit = !o.steps && !o.cycles;
    int64_t cycle_limit = o.cycles ? int64_t(std::min<uint64_t>(*o.cycles, INT64_MAX))
                                   : default_limit ? int64_t(default_cycle_limit) : INT64_MAX;
    bool wai = false;
    // The pins, pulled low at their cycles (exact mode), in the order of their cycles.
    std::vector<std::pair<uint64_t, bool>> pulls;  // cycle, XIRQ
    for (uint64_t c : o.irq_at) pulls.push_back({c, false});
    for (uint64_t c : o.xirq_at) pulls.push_back({c, true});
    std::sort(pulls.begin(), pulls.end());
    std::size_t next_pull = 0;
    auto drive_pins = [&] {
        for (; next_pull < pulls.size() && uint64_t(m.cycles) >= pulls[next_pull].first; ++next_pull)
            m.force_interrupt(pulls[next_pull].second ? 0xFFF4 : 0xFFF2);
        m.input_due = next_pull < pulls.size() ? int64_t(std::min<uint64_t>(pulls[next_pull].first, INT64_MAX))
                                               : INT64_MAX;
    };
    drive_pins();
    bool unknown = false, halted = false;
    auto stop = [&](uint16_t at) {
        if (host.interrupt_prompt) {
            host.interrupt_prompt = false;
            wai = o.until_wai && m.text.kind == InsnText::op && m.text.row &&
                  std::strcmp(m.text.row->mnemonic, "WAI") == 0;
        }
        if (m.waiting && o.until_wai) wai = true;
        if (next_pull < pulls.size()) drive_pins();
        // Classic mode runs an unknown opcode as a free no-op: a run must not slide through garbage.
        unknown = !m.exact() && m.illegal_seen;
        halted = m.cannot_wake();
        return stops[at] || host.fatal || wai || unknown || halted || m.cycles >= cycle_limit;
    };
    uint64_t steps = 0;
    if (!stops[m.pc]) {
        if (!trace) {
            steps = m.run(step_limit, stop);
        } else {
            while (steps < step_limit) {
                m.step();
                ++steps;
                std::fprintf(trace.get(), R"({"addr":"%04X","text":%s,"registers":%s,"cycles":%lld})" "\n",
                             m.qq, json_string(m.string()).c_str(), registers_json(m).c_str(),
                             static_cast<long long>(m.cycles));
                if (stop(m.pc)) break;
            }
        }
    }
    std::fflush(out.get());

    if (unknown) {
        std::string why = cli::unknown_opcode_message(m);
        std::fprintf(stderr, "korvu-run: %s\n", why.c_str());
        host.messages.push_back(why);
    }
    const char* reason = host.fatal ? "fatal" : unknown ? "unknown opcode" : stops[m.pc] ? "until" : wai ? "wai"
                         : halted ? "halted" : m.cycles >= cycle_limit ? "cycles" : "steps";
    int status = passed;
    if (host.fatal || unknown)
        status = fatal;
    else if (halted && !stops[m.pc]) {
        status = limit;
        std::fprintf(stderr, "korvu-run: the CPU halted where nothing can wake it\n");
    }
    else if (o.has_stop() && !stops[m.pc] && !wai) {
        status = limit;
        std::fprintf(stderr, "korvu-run: the %s limit came before the stop\n", reason);
    } else if (!o.has_stop() && default_limit) {
        status = limit;
        std::fprintf(stderr, "korvu-run: stopped after %lld cycles (no stop, --steps or --cycles given)\n",
                     static_cast<long long>(cycle_limit));
    }

    // The expectations, each with what was found.
    std::vector<Check> checks;
    for (const cli::RegValue& e : o.expect) {
        int digits = int(cli::register_digits(e.reg, true));
        checks.push_back({e.reg, hex(e.value, digits), hex(cli::get_register(m, e.reg), digits), false});
    }
    for (const Bytes& e : o.expect_mem) {
        std::string found, expected;
        for (std::size_t i = 0; i < e.values.size(); ++i) {
            if (i) found += ',', expected += ',';
            found += hex(m.peek(uint16_t(e.addr + i)), 2);
            expected += hex(e.values[i], 2);
        }
        checks.push_back({hex(e.addr, 4), expected, found, false});
    }
    if (o.expect_sci) checks.push_back({"sci", expected_sci, host.sci_out, false});
    bool all = true;
    for (Check& c : checks) {
        c.ok = c.expected == c.found;
        all = all && c.ok;
        if (!c.ok)
            std::fprintf(stderr, "korvu-run: expected %s %s, found %s\n", c.what.c_str(),
                         json_string(c.expected).c_str(), json_string(c.found).c_str());
    }
    if (!all && status == passed) status = failed;

    if (!o.json.empty()) {
        std::string j = "{\"program\":" + json_string(o.program) + ",\"mode\":\"" +
                        (o.exact ? "exact" : "classic") + "\",\"stop\":\"" + reason + "\"" +
                        ",\"status\":" + std::to_string(status) + ",\"registers\":" + registers_json(m) +
                        ",\"cycles\":" + std::to_string(m.cycles) + ",\"instructions\":" + std::to_string(steps) +
                        ",\"sci\":" + json_string(host.sci_out) + ",\"expectations\":[";
        for (std::size_t i = 0; i < checks.size(); ++i) {
            const Check& c = checks[i];
            j += std::string(i ? "," : "") + "{\"what\":" + json_string(c.what) + ",\"expected\":" +
                 json_string(c.expected) + ",\"found\":" + json_string(c.found) +
                 ",\"ok\":" + (c.ok ? "true" : "false") + "}";
        }
        j += "],\"messages\":[";
        for (std::size_t i = 0; i < host.messages.size(); ++i) j += (i ? "," : "") + json_string(host.messages[i]);
        j += "]}\n";
        if (o.json == "-") {
            std::fputs(j.c_str(), stdout);
        } else {
            std::ofstream f(o.json, std::ios::binary);
            f << j;
            if (!f) return fail(unreadable, "cannot write " + o.json);
        }
    }
    return status;
}

}  // namespace korvu::run
