/*
 * Turns a SessionState into the text of a session file and back, and moves the memory images
 * between that state and the machine through peek and poke callbacks. Saving runs capture_images,
 * then write_session, which formats the state; restoring runs read_session, which parses the text,
 * then apply_images with the bases the parse settled on. The reader walks the text once with a
 * single Scanner, in the order in which format_session writes, so a field added or moved in one
 * must change at the same place in the other. A field that cannot be read ends the parse with an
 * empty state, while a readable but unusable clock, base, prescaler or cycle count is replaced by
 * a default after a warning panel.
 */
#include "session/session_file.h"

#include "cpu/format.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "loader/file_names.h"
#include "platform/atomic_file.h"
#include "platform/files.h"

namespace korvu {

namespace {

// Layout of the written images only: the reader takes any white space between bytes, so changing
// this leaves older files readable.
constexpr std::size_t bytes_per_line = 16;

// Carriage return counts as white space, so a file with CR LF line ends reads the same as one with
// LF alone.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// The -1 lets callers use one call both to test for a digit and to get its value.
int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the file's fields in order. Every read is bounded by the text; a value too large for
// its field is an error, never an overflow.
class Scanner {
public:
    // Holds a view, not a copy: the text must outlive the scanner.
    explicit Scanner(std::string_view text) : s_(text) {}

    void skip_space() {
        while (i_ < s_.size() && is_space(s_[i_])) ++i_;
    }
    bool at_end() {
        skip_space();
        return i_ >= s_.size();
    }
    // The literal, where a blank stands for any white space (also none).
    bool expect(std::string_view literal) {
        // On a mismatch the cursor stays behind whatever part of the literal did match. That is
        // harmless where the caller then gives up; where another literal is to be tried at the
        // same place, accept is needed.
        skip_space();
        for (char c : literal) {
            if (c == ' ') {
                skip_space();
            } else if (i_ < s_.size() && s_[i_] == c) {
                ++i_;
            } else {
                return false;
            }
        }
        return true;
    }
    // The literal if it stands next; otherwise nothing is read.
    bool accept(std::string_view literal) {
        // Going back matters because the optional lines share beginnings: trying "Mode=" on a
        // "Map=" line has already consumed the M when it fails, and "Chip=" on "ChipMode=" has
        // consumed four letters.
        const std::size_t at = i_;
        if (expect(literal)) return true;
        i_ = at;
        return false;
    }
    // The rest of the current line, without surrounding blanks.
    std::string rest_of_line() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t')) ++i_;
        // Only blanks and tabs were skipped, so an empty field such as "Start=" gives an empty
        // string instead of taking the next line. The newline itself is left for the next
        // skip_space.
        std::size_t start = i_;
        while (i_ < s_.size() && s_[i_] != '\n') ++i_;
        // Trimming the end with is_space also removes the carriage return of a CR LF line.
        std::size_t end = i_;
        while (end > start && is_space(s_[end - 1])) --end;
        return std::string(s_.substr(start, end - start));
    }
    // A hexadecimal number; false when none is there. Values above `limit` come back as
    // limit + 1, whatever their length.
    bool hex(uint32_t limit, uint32_t& value) {
        skip_space();
        std::size_t start = i_;
        uint64_t v = 0;
        while (i_ < s_.size() && hex_digit(s_[i_]) >= 0) {
            // Clamping at each digit keeps a long run of digits from overflowing while all of them
            // are still consumed. With limit FF, "1234" goes 1, 12, then 123 is cut to 100, and
            // 1004 is cut to 100 again, so the caller sees 100 > FF and refuses it.
            v = std::min<uint64_t>(v * 16 + uint64_t(hex_digit(s_[i_])), uint64_t(limit) + 1);
            ++i_;
        }
        value = uint32_t(v);
        return i_ > start;
    }
    // Tells whether an optional run of image bytes follows. The headings "Pins" and "Watch stops"
    // begin with letters that are no hex digits, so they cannot be mistaken for the second part of
    // the EEPROM.
    bool peek_hex() {
        skip_space();
        return i_ < s_.size() && hex_digit(s_[i_]) >= 0;
    }
    bool decimal(int64_t& value) {
        skip_space();
        std::size_t start = i_;
        bool negative = false;
        if (i_ < s_.size() && (s_[i_] == '-' || s_[i_] == '+')) negative = s_[i_++] == '-';
        std::size_t digits = i_;
        int64_t v = 0;
        while (i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9') {
            int d = s_[i_++] - '0';
            // Tests before multiplying, as signed overflow is undefined. With v =
            // 922337203685477580 a following 7 still fits and gives the largest int64_t; a
            // following 8 is refused.
            if (v > (std::numeric_limits<int64_t>::max() - d) / 10) return false;
            v = v * 10 + d;
        }
        // A sign without digits is no number: the cursor goes back in front of the sign.
        if (i_ == digits) {
            i_ = start;
            return false;
        }
        value = negative ? -v : v;
        return true;
    }
    bool floating(float& value) {
        skip_space();
        std::size_t start = i_;
        while (i_ < s_.size() && !is_space(s_[i_])) ++i_;
        std::string token(s_.substr(start, i_ - start));
        if (token.empty()) return false;
        char* end = nullptr;
        value = std::strtof(token.c_str(), &end);
        // The whole token must be used up, so "2.0x" is refused. Words that strtof knows, such as
        // "nan", do pass here, and the callers' range checks have to catch them.
        return end == token.c_str() + token.size();
    }

private:
    std::string_view s_;
    std::size_t i_ = 0;
};

// Writes exactly `count` bytes, with 00 for those past the end of `bytes`. The reader insists on
// full images, so a short or empty image must still fill its block.
void image_lines(std::string& out, const std::vector<uint8_t>& bytes, std::size_t from, std::size_t count) {
    for (std::size_t k = 0; k < count; ++k) {
        const uint8_t v = from + k < bytes.size() ? bytes[from + k] : 0;
        out += format("%02X ", unsigned(v));
        if (k % bytes_per_line == bytes_per_line - 1) out += '\n';
    }
}

// `fmt` is a printf format, so each value must have the type its conversion expects; hence the
// casts at the calls.
void line(std::string& out, const char* fmt, auto... values) {
    out += format(fmt, values...);
    out += '\n';
}

// Reads `count` image bytes; false with the fitting message, and what was found, when one is
// missing or too large.
bool read_image(Scanner& in, std::size_t count, std::vector<uint8_t>& out, std::string_view sync,
                std::string_view too_large, std::string& message) {
    // Bytes are appended to `out`, which lets a second call extend the EEPROM image. After a
    // failure `out` holds the bytes read so far; parse_session then drops the whole state.
    for (std::size_t k = 0; k < count; ++k) {
        uint32_t v;
        if (!in.hex(0xFF, v)) {
            // at_end skips white space first, so trailing blank lines count as a file that ends
            // early, not as a bad digit.
            message = std::string(sync).append(in.at_end() ? session_ends_early : session_not_hex);
            return false;
        }
        if (v > 0xFF) {
            message = std::string(too_large).append(session_above_ff);
            return false;
        }
        out.push_back(uint8_t(v));
    }
    return true;
}

// The words of the "Chip=" line: a flag stands there when it is set, a number as WORD=VALUE when
// it is not 0 (protected in hex, the cycles in decimal).
struct ChipFlag {
    // Both chip tables serve chip_line and parse_chip alike, so a new row is written and read
    // without further code. Renaming a word makes files that hold the old one unreadable.
    const char* word;
    bool SessionChip::*member;
};
constexpr ChipFlag chip_flags[] = {
    {"wai", &SessionChip::waiting},     {"stop", &SessionChip::stopped},
    {"delay", &SessionChip::mask_delay}, {"irq-held", &SessionChip::irq_held},
    {"xirq-held", &SessionChip::xirq_held}, {"irq-low", &SessionChip::irq_low},
    {"xirq-low", &SessionChip::xirq_low},  {"irq-edge", &SessionChip::irq_latch},
    {"cop-armed", &SessionChip::cop_armed}, {"stra-high", &SessionChip::stra_high},
    {"staf-read", &SessionChip::staf_read}, {"data-ready", &SessionChip::data_ready},
};
struct ChipCycle {
    const char* word;
    int64_t SessionChip::*member;
};
constexpr ChipCycle chip_cycles[] = {
    {"irq-from", &SessionChip::irq_seen_from},
    {"xirq-from", &SessionChip::xirq_seen_from},
    {"cop-start", &SessionChip::cop_start},
    {"cop-from", &SessionChip::cop_count_from},
    {"rti-from", &SessionChip::rti_origin},
    {"strb-until", &SessionChip::strb_until},
};

std::string chip_line(const SessionChip& c) {
    std::string out = "Chip=";
    // "Chip=" is five characters long, so the first word gets no blank before it and the later
    // ones do: "Chip=wai protected=0F".
    auto word = [&out](const std::string& w) { out += (out.size() > 5 ? " " : "") + w; };
    for (const ChipFlag& f : chip_flags)
        if (c.*f.member) word(f.word);
    if (c.protect_written) word(format("protected=%02X", unsigned(c.protect_written)));
    // Negative means no value is held. Zero is a real one and is written as "config=00", unlike
    // `protected` and the cycles, which are left out when 0.
    if (c.config_cell >= 0) word(format("config=%02X", unsigned(c.config_cell)));
    for (const ChipCycle& f : chip_cycles)
        if (c.*f.member) word(format("%s=%lld", f.word, static_cast<long long>(c.*f.member)));
    return out + "\n";
}

// The words after "Chip="; false at one it does not know or a value it cannot take.
bool parse_chip(std::string_view words, SessionChip& c) {
    // Words may come in any order, and a repeated one overwrites the earlier value. An empty list
    // is accepted and changes nothing.
    std::size_t at = 0;
    while (at < words.size()) {
        const std::size_t end = std::min(words.find_first_of(" \t", at), words.size());
        const std::string_view w = words.substr(at, end - at);
        at = words.find_first_not_of(" \t", end);
        if (at == std::string_view::npos) at = words.size();
        const std::size_t eq = w.find('=');
        const std::string_view name = w.substr(0, eq);
        // A word without "=" gets an empty scanner, so a name that needs a value, such as "config"
        // alone, fails at its number below.
        Scanner value(eq == std::string_view::npos ? std::string_view() : w.substr(eq + 1));
        bool known = false;
        // A flag must stand bare: "wai=1" matches no row and is refused as unknown.
        for (const ChipFlag& f : chip_flags)
            if (name == f.word && eq == std::string_view::npos) c.*f.member = known = true;
        if (name == "protected" || name == "config") {
            uint32_t v = 0;
            if (!value.hex(0xFF, v) || v > 0xFF || !value.at_end()) return false;
            if (name == "protected") c.protect_written = uint8_t(v);
            else c.config_cell = int16_t(v);
            known = true;
        }
        for (const ChipCycle& f : chip_cycles) {
            if (name != f.word) continue;
            int64_t v = 0;
            // at_end refuses anything left after the digits, as in "cop-start=12x".
            if (!value.decimal(v) || v < 0 || !value.at_end()) return false;
            c.*f.member = v;
            known = true;
        }
        if (!known) return false;
    }
    return true;
}

}  // namespace

// The reader takes the lines up to the images in just this order. The optional ones are written
// only when they say something, and those below "Mode=" only for an exact session, since
// parse_session refuses them in any other.
std::string format_session(const SessionState& st) {
    std::string out;
    out += "Basename: " + st.base_name + "\n";
    out += "Start=" + st.start_text + "\n";
    line(out, "SA=%04X", unsigned(st.start_add));
    line(out, "Clock=%f", double(st.clock_freq));
    line(out, "RegBase=%04X", unsigned(st.reg_base));
    line(out, "RamBase=%04X", unsigned(st.ram_base));
    line(out, "PC=%04X", unsigned(st.pc));
    line(out, "SP=%04X", unsigned(st.sp));
    line(out, "A=%02X", unsigned(st.a));
    line(out, "B=%02X", unsigned(st.b));
    line(out, "X=%04X", unsigned(st.x));
    line(out, "Y=%04X", unsigned(st.y));
    line(out, "CC=%02X", unsigned(st.cc));
    line(out, "Cycles=%lld", static_cast<long long>(st.cycles));
    line(out, "Prescaler=%d", st.prescaler);
    // Every slot gets its line, used or not, because the reader expects one line for each slot of
    // a fresh state.
    for (uint16_t b : st.breakpoints) line(out, "Brkpt -> %04X", unsigned(b));
    for (const SessionWatch& w : st.watch) line(out, "Watch -> %04X %d", unsigned(w.address), w.used);
    line(out, "Printer=%d", st.printer);
    line(out, "Disk_log=%d", st.disk_log);
    line(out, "C_start=%lld", static_cast<long long>(st.cycle_start));
    line(out, "C_end=%lld", static_cast<long long>(st.cycle_end));
    line(out, "RM=%d", st.run_mode);
    line(out, "SI=%d", st.show_instructions);
    if (st.exact) out += st.board_evb ? "Mode=exact evb\n" : "Mode=exact\n";  // classic: as ever
    if (st.exact && st.chip.given()) out += chip_line(st.chip);
    if (st.exact && st.chip_mode != ChipMode::single) out += std::string("ChipMode=") + chip_mode_name(st.chip_mode) + "\n";
    if (st.exact)
        for (const ExternalRange& r : st.external) out += "Map=" + external_range_text(r) + "\n";
    if (st.exact && !st.board.empty()) out += "Board=" + st.board + "\n";
    if (st.exact)
        for (const std::string& d : st.devices) out += "Device=" + d + "\n";
    out += "\nOn-chip RAM\n";
    image_lines(out, st.ram, 0, session_ram_bytes);
    out += "\nRegisters\n";
    image_lines(out, st.registers, 0, session_register_bytes);
    out += "\nOn-chip EEPROM\n";
    image_lines(out, st.eeprom, 0, session_eeprom_bytes);
    // The second part is padded to the full larger size: once the reader sees one more byte there,
    // it demands all of them.
    if (st.eeprom.size() > session_eeprom_bytes)
        image_lines(out, st.eeprom, session_eeprom_bytes, session_eeprom_max_bytes - session_eeprom_bytes);
    if (st.pins.given()) {
        const SessionPins& p = st.pins;
        out += "\nPins\nLevels=";
        for (uint8_t v : p.level) out += format(" %02X", unsigned(v));
        out += "\nDriven=";
        for (uint8_t v : p.driven) out += format(" %02X", unsigned(v));
        out += "\nVolts=";
        for (float v : p.volts) out += format(" %.3f", double(v));
        line(out, "\nVRL=%.3f", double(p.vrl));
        line(out, "VRH=%.3f", double(p.vrh));
        out += "Stimulus=" + p.stimulus + "\n";  // whole, whatever bytes the name holds
        line(out, "Played=%lld", static_cast<long long>(p.played));
    }
    // This block must stay last, as the reader takes everything after its heading as "Stop" lines.
    // The heading appears only once a slot with a condition is found, and each line carries its
    // slot number because slots without one are skipped.
    bool any = false;
    for (std::size_t k = 0; k < st.watch.size(); ++k) {
        const SessionWatch& w = st.watch[k];
        if (w.condition == debug::DataCondition::none) continue;
        if (!any) out += "\nWatch stops\n";
        any = true;
        line(out, "Stop -> %d %s %02X", int(k), std::string(debug::condition_name(w.condition)).c_str(),
             unsigned(w.value));
    }
    return out;
}

// The complete text is built in memory before the file is touched; a failure to write comes back
// through the result and `error`.
bool write_session(const std::string& path, const SessionState& state, std::string* error) {
    return write_file_atomically(path, format_session(state), error);
}

std::string session_header_error_text(std::string_view field) {
    return "Session file read error at '" + std::string(field) + "'";
}


std::string session_bad_clock_text(float max_clock) {
    return format("The clock in the session file must be > 0 and <= %1.1f MHz, the default is used",
                  double(max_clock));
}

// Works in two stages. First all fields are read, and any that does not fit ends the parse; only
// then are values checked for use, so a file that is refused raises no warning panel here.
SessionRead parse_session(std::string_view text, const SessionLimits& limits, Host& host) {
    SessionRead r;
    SessionState& st = r.state;
    Scanner in(text);
    // Clears the state too, so no half-read session can be taken over by a caller. The result is
    // returned as a copy, which lets each failing check be a single return.
    auto fail = [&](std::string message) {
        r.status = SessionRead::bad_file;
        r.message = std::move(message);
        r.state = SessionState{};
        return r;
    };
    auto hex_field = [&](std::string_view label, uint32_t limit, auto& field) {
        uint32_t v;
        // The scanner returns limit + 1 for anything too large, so the comparison with `limit` is
        // what refuses it. An empty label only skips white space, as for the bare numbers of the
        // pins.
        if (!in.expect(label) || !in.hex(limit, v) || v > limit) return false;
        field = static_cast<std::remove_reference_t<decltype(field)>>(v);
        return true;
    };
    auto int_field = [&](std::string_view label, auto& field) {
        int64_t v;
        using T = std::remove_reference_t<decltype(field)>;
        if (!in.expect(label) || !in.decimal(v)) return false;
        // Checked against the field's own type before narrowing: 3000000000 is a valid int64_t but
        // is refused for a 32-bit int.
        if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) return false;
        field = T(v);
        return true;
    };

    if (!in.expect("Basename:")) return fail(session_header_error_text("Basename"));
    st.base_name = in.rest_of_line();
    if (!in.expect("Start=")) return fail(session_header_error_text("Start"));
    st.start_text = in.rest_of_line();
    if (!hex_field("SA=", 0xFFFF, st.start_add)) return fail(session_header_error_text("SA"));
    if (!in.expect("Clock=") || !in.floating(st.clock_freq)) return fail(session_header_error_text("Clock"));
    if (!hex_field("RegBase=", 0xFFFF, st.reg_base)) return fail(session_header_error_text("RegBase"));
    if (!hex_field("RamBase=", 0xFFFF, st.ram_base)) return fail(session_header_error_text("RamBase"));
    if (!hex_field("PC=", 0xFFFF, st.pc)) return fail(session_header_error_text("PC"));
    if (!hex_field("SP=", 0xFFFF, st.sp)) return fail(session_header_error_text("SP"));
    if (!hex_field("A=", 0xFF, st.a)) return fail(session_header_error_text("A"));
    if (!hex_field("B=", 0xFF, st.b)) return fail(session_header_error_text("B"));
    if (!hex_field("X=", 0xFFFF, st.x)) return fail(session_header_error_text("X"));
    if (!hex_field("Y=", 0xFFFF, st.y)) return fail(session_header_error_text("Y"));
    if (!hex_field("CC=", 0xFF, st.cc)) return fail(session_header_error_text("CC"));
    if (!int_field("Cycles=", st.cycles)) return fail(session_header_error_text("Cycles"));
    if (!int_field("Prescaler=", st.prescaler)) return fail(session_header_error_text("Prescaler"));
    for (uint16_t& b : st.breakpoints)
        if (!hex_field("Brkpt -> ", 0xFFFF, b)) return fail(session_header_error_text("Brkpt"));
    for (SessionWatch& w : st.watch)
        if (!hex_field("Watch -> ", 0xFFFF, w.address) || !int_field("", w.used))
            return fail(session_header_error_text("Watch"));
    if (!int_field("Printer=", st.printer)) return fail(session_header_error_text("Printer"));
    if (!int_field("Disk_log=", st.disk_log)) return fail(session_header_error_text("Disk_log"));
    if (!int_field("C_start=", st.cycle_start)) return fail(session_header_error_text("C_start"));
    if (!int_field("C_end=", st.cycle_end)) return fail(session_header_error_text("C_end"));
    if (!int_field("RM=", st.run_mode)) return fail(session_header_error_text("RM"));
    if (!int_field("SI=", st.show_instructions)) return fail(session_header_error_text("SI"));
    // Comes before the other optional lines because each of them is refused unless `exact` is
    // already set. Without a "Mode=" line the state keeps its initial mode.
    if (in.accept("Mode=")) {
        const std::string mode = in.rest_of_line();
        if (mode != "exact" && mode != "exact evb" && mode != "classic") return fail(session_header_error_text("Mode"));
        st.exact = mode != "classic";
        st.board_evb = mode == "exact evb";
    }
    if (in.accept("Chip=") && (!st.exact || !parse_chip(in.rest_of_line(), st.chip)))
        return fail(session_header_error_text("Chip"));
    if (in.accept("ChipMode=") && (!st.exact || !parse_chip_mode(in.rest_of_line(), st.chip_mode)))
        return fail(session_header_error_text("ChipMode"));
    while (in.accept("Map=")) {
        ExternalRange r;
        std::string why;
        if (!st.exact || !parse_external_range(in.rest_of_line(), r, why)) return fail(session_header_error_text("Map"));
        st.external.push_back(r);
    }
    if (in.accept("Board=")) {
        st.board = in.rest_of_line();
        if (!st.exact || st.board.empty()) return fail(session_header_error_text("Board"));
    }
    // The optional lines are looked for once, in this order. One that stands out of place, such as
    // "Map=" after "Board=", is not recognised and ends up reported as a missing "On-chip RAM"
    // heading.
    while (in.accept("Device=")) {
        st.devices.push_back(in.rest_of_line());
        if (!st.exact || st.devices.back().find('@') == std::string::npos) return fail(session_header_error_text("Device"));
    }

    // A heading that is not there: the file ends before it, or something else stands there.
    auto heading = [&](std::string_view text, std::string_view sync) {
        if (in.at_end()) return std::string(sync).append(session_ends_early);
        return std::string(sync) + ": no \"" + std::string(text) + "\" heading";
    };
    // Each image must be complete; the message tells a file that stops short from one with
    // something else where a byte should be.
    std::string message;
    if (!in.expect("On-chip RAM")) return fail(heading("On-chip RAM", session_ram_sync));
    if (!read_image(in, session_ram_bytes, st.ram, session_ram_sync, session_ram_value, message))
        return fail(message);
    if (!in.expect("Registers")) return fail(heading("Registers", session_register_sync));
    if (!read_image(in, session_register_bytes, st.registers, session_register_sync, session_register_sync,
                    message))
        return fail(message);
    if (!in.expect("On-chip EEPROM")) return fail(heading("On-chip EEPROM", session_eeprom_sync));
    if (!read_image(in, session_eeprom_bytes, st.eeprom, session_eeprom_sync, session_eeprom_value, message))
        return fail(message);
    // The rest of a 2 K EEPROM, in files that have it.
    if (in.peek_hex() && !read_image(in, session_eeprom_max_bytes - session_eeprom_bytes, st.eeprom,
                                     session_eeprom_sync, session_eeprom_value, message))
        return fail(message);
    // The pins, in files of sessions that gave them some.
    if (in.expect("Pins")) {
        SessionPins& p = st.pins;
        auto volts = [&](float& v) { return in.floating(v) && v >= 0.0f && v <= 5.0f; };
        // Once `ok` is false the && chain reads nothing more, so the remaining loops run through
        // without effect and the whole block gives one error.
        bool ok = in.expect("Levels=");
        for (uint8_t& v : p.level) ok = ok && hex_field("", 0xFF, v);
        ok = ok && in.expect("Driven=");
        for (uint8_t& v : p.driven) ok = ok && hex_field("", 0xFF, v);
        ok = ok && in.expect("Volts=");
        for (float& v : p.volts) ok = ok && volts(v);
        ok = ok && in.expect("VRL=") && volts(p.vrl) && in.expect("VRH=") && volts(p.vrh) && in.expect("Stimulus=");
        if (ok) p.stimulus = in.rest_of_line();
        ok = ok && int_field("Played=", p.played) && p.played >= 0;
        if (!ok) return fail(session_header_error_text("Pins"));
    }

    // The data breakpoints, in files that have them (whatever else follows the images is
    // ignored, as it always was).
    if (in.expect("Watch stops")) {
        // Runs to the end of the text, so here, unlike after the images, trailing text is an
        // error. If a slot is named twice, the later line counts.
        while (!in.at_end()) {
            int64_t slot = 0;
            uint32_t value = 0;
            // The slot is bounded before it is used as an index into `watch` below.
            if (!in.expect("Stop -> ") || !in.decimal(slot) || slot < 0 || slot >= int64_t(st.watch.size()))
                return fail(session_header_error_text("Stop"));
            in.skip_space();
            const std::string rest = in.rest_of_line();  // "changed 00"
            const std::size_t blank = rest.find(' ');
            const auto condition = debug::condition_of(std::string_view(rest).substr(0, blank));
            // A condition without a value leaves this scanner empty, and the line is refused at
            // the hex read.
            Scanner v(blank == std::string::npos ? std::string_view() : std::string_view(rest).substr(blank));
            if (!condition || !v.hex(0xFF, value) || value > 0xFF || !v.at_end())
                return fail(session_header_error_text("Stop"));
            st.watch[std::size_t(slot)].condition = *condition;
            st.watch[std::size_t(slot)].value = uint8_t(value);
        }
    }

    // Values the simulator cannot run with: say so, and go on with the default.
    if (!(st.clock_freq > 0.0f && st.clock_freq <= limits.max_clock)) {
        host.error_panel(session_bad_clock_text(limits.max_clock), PanelKind::warning);
        st.clock_freq = limits.default_clock;
    }
    // Bases must lie on a 4 K boundary: 1000 passes, while 1040 leaves a remainder of 40 and is
    // replaced.
    if (st.reg_base % 0x1000 != 0) {
        host.error_panel(session_bad_reg_base, PanelKind::warning);
        st.reg_base = 0x1000;
    }
    if (st.ram_base % 0x1000 != 0) {
        host.error_panel(session_bad_ram_base, PanelKind::warning);
        st.ram_base = 0x0000;
    }
    if (st.prescaler != 1 && st.prescaler != 4 && st.prescaler != 8 && st.prescaler != 16) {
        host.error_panel(session_bad_prescaler, PanelKind::warning);
        st.prescaler = 1;
    }
    if (st.cycles < 0 || st.cycles > session_max_cycles) {
        host.error_panel(session_bad_cycles, PanelKind::warning);
        st.cycles = 0;
    }
    if (st.cycle_start < 0 || st.cycle_start > session_max_cycles) {
        host.error_panel(session_bad_cycle_start, PanelKind::warning);
        st.cycle_start = 0;
    }
    return r;
}

// A file that cannot be read gives open_failed with the platform's reason; one that is read but
// does not parse gives bad_file, so callers can tell the two apart.
SessionRead read_session(const std::string& path, const SessionLimits& limits, Host& host) {
    std::string text, reason;
    if (!platform::read_whole_file(path, text, reason)) {
        SessionRead r;
        r.status = SessionRead::open_failed;
        r.message = reason;
        return r;
    }
    return parse_session(text, limits, host);
}

// "run1" becomes "run1.sav"; a name that already has an extension is kept as typed.
std::string save_file_name(std::string_view typed) {
    if (typed.empty()) return std::string(session_default_name);
    std::string name(typed);
    if (!has_extension(name)) name += ".sav";
    return name;
}

// The bases in `st` must be set before the call, as the RAM and register images are read from
// there.
void capture_images(SessionState& st, const EepromPlace& eeprom, const PeekFn& peek) {
    auto take = [&](std::vector<uint8_t>& image, uint16_t base, std::size_t count) {
        image.resize(count);
        // The address is cut to 16 bits, so a block running past FFFF continues at 0000.
        for (std::size_t k = 0; k < count; ++k) image[k] = peek(uint16_t(base + k));
    };
    take(st.ram, st.ram_base, session_ram_bytes);
    take(st.registers, st.reg_base, session_register_bytes);
    if (eeprom.present) {
        // `top` is the last byte, not one past it: B600 to B7FF gives 1FF + 1 = 200 hex, 512
        // bytes.
        std::size_t size = std::size_t(eeprom.top - eeprom.base) + 1;
        // Only two image sizes exist, matching the one or two parts that format_session writes. If
        // the EEPROM ends inside the larger one, the bytes beyond it are captured too, and
        // apply_images stops at the real size.
        take(st.eeprom, eeprom.base, size > session_eeprom_bytes ? session_eeprom_max_bytes : session_eeprom_bytes);
    } else {
        // The file always has an EEPROM block, so without an EEPROM the bytes from address 0 fill
        // it.
        take(st.eeprom, 0, session_eeprom_bytes);
    }
}

// The loops follow the sizes of the images, so an empty state pokes nothing. Registers come after
// RAM: where the two blocks share addresses, the register bytes are the last ones written.
void apply_images(const SessionState& st, const EepromPlace& eeprom, const PokeFn& poke) {
    for (std::size_t k = 0; k < st.ram.size(); ++k) poke(uint16_t(st.ram_base + k), st.ram[k]);
    for (std::size_t k = 0; k < st.registers.size(); ++k) poke(uint16_t(st.reg_base + k), st.registers[k]);
    if (!eeprom.present) return;
    std::size_t size = std::size_t(eeprom.top - eeprom.base) + 1;
    // Bounded by both the image and the EEPROM in place now, which may be smaller than the one the
    // image was taken from; nothing is poked above `top`.
    for (std::size_t k = 0; k < st.eeprom.size() && k < size; ++k) poke(uint16_t(eeprom.base + k), st.eeprom[k]);
}

}  // namespace korvu
