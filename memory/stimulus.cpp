// Names and values of pins as the command line, the pins dialog and stimulus files write them,
// and the stimulus file format.
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "cpu/format.h"
#include "memory/pins.h"

namespace korvu {

namespace {

// Folds ASCII letters only, whatever the locale; other bytes pass unchanged and so match nothing
// but themselves.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Only `s` is folded. `name` must already be in capitals, because a small letter in it could never
// match.
bool equal_upper(std::string_view s, std::string_view name) {
    if (s.size() != name.size()) return false;
    for (std::size_t i = 0; i < s.size(); ++i)
        if (upper(s[i]) != name[i]) return false;
    return true;
}

// Bits a port has: PD6 and PD7 do not exist.
constexpr uint8_t port_bits[port_count] = {8, 8, 8, 6, 8};

// Takes the whole text as one number or refuses it. The copy into a string is needed because
// strtod wants a terminated buffer, which a string_view does not promise. The range of 0 to 5 is
// checked by parse_pin_value, not here.
bool parse_volts(std::string_view text, double& out) {
    std::string s(text);
    // Empty text has to be caught here: strtod would return 0 and stop at the terminator, so it
    // would pass as 0 volts.
    if (s.empty() || s.size() > 32) return false;
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(s.c_str(), &end);
    // Three ways to fail: a value out of double's range sets errno, trailing text as in "3.3V"
    // leaves `end` short of the terminator, and strtod itself accepts "inf" and "nan".
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

// Accepts one or two hex digits, bare or after "$" or "0x", so "3F", "$3f" and "0x3F" all give 63.
bool parse_hex_byte(std::string_view s, unsigned& out) {
    // A lone "$" leaves nothing and fails the length test below. A lone "0x" keeps its prefix,
    // since more than two characters are required, and fails on the X.
    if (!s.empty() && s[0] == '$')
        s.remove_prefix(1);
    else if (s.size() > 2 && s[0] == '0' && upper(s[1]) == 'X')
        s.remove_prefix(2);
    // Two digits at most keep the result within 0 to 255, so the loop needs no overflow test.
    if (s.empty() || s.size() > 2) return false;
    unsigned v = 0;
    for (char c : s) {
        c = upper(c);
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return false;
        v = v << 4 | unsigned(d);
    }
    out = v;
    return true;
}

// Digits only, at most `max_digits` of them.
bool parse_decimal(std::string_view s, std::size_t max_digits, uint64_t& out) {
    // The digit limit is the overflow guard: the loop does not check, so a caller must pass a
    // limit whose largest number fits 64 bits.
    if (s.empty() || s.size() > max_digits) return false;
    // Written before the digits are checked, so after a failure `out` may hold part of a number;
    // use it only when the result is true.
    out = 0;
    for (char ch : s) {
        if (ch < '0' || ch > '9') return false;
        out = out * 10 + uint64_t(ch - '0');
    }
    return true;
}

}  // namespace

// Case does not matter. `analog` decides only what PE0 to PE7 mean: a voltage input when true, a
// digital bit when false. `out` is left untouched when the name is unknown.
bool parse_pin_name(std::string_view s, bool analog, PinId& out) {
    if (equal_upper(s, "VRL")) return out = PinId{PinId::vrl}, true;
    if (equal_upper(s, "VRH")) return out = PinId{PinId::vrh}, true;
    if (equal_upper(s, "IRQ")) return out = PinId{PinId::irq}, true;
    if (equal_upper(s, "XIRQ")) return out = PinId{PinId::xirq}, true;
    if (equal_upper(s, "STRA")) return out = PinId{PinId::stra}, true;
    if (equal_upper(s, "STRB")) return out = PinId{PinId::strb}, true;
    if (s.size() == 5 && equal_upper(s.substr(0, 4), "PORT")) {
        char p = upper(s[4]);
        if (p < 'A' || p > 'E') return false;
        out = PinId{PinId::byte, Port(p - 'A'), 0};
        return true;
    }
    if (s.size() != 3 || upper(s[0]) != 'P') return false;
    char p = upper(s[1]);
    if (p < 'A' || p > 'E' || s[2] < '0' || s[2] > '7') return false;
    uint8_t n = uint8_t(s[2] - '0');
    // The digit test allows 0 to 7 for every port; this one applies the port's own width. For PD6,
    // n is 6 and port D has 6 bits, so it is refused, while PD5 passes.
    if (n >= port_bits[p - 'A']) return false;
    PinId::Kind kind = (p == 'E' && analog) ? PinId::analog : PinId::bit;
    out = PinId{kind, Port(p - 'A'), n};
    return true;
}

// Gives the spelling parse_pin_name reads back. PE3 as a voltage and PE3 as a bit share one name,
// so the kind returns only with the same `analog` argument.
std::string pin_name(const PinId& pin) {
    char p = char('A' + int(pin.port));
    switch (pin.kind) {
        case PinId::vrl: return "VRL";
        case PinId::vrh: return "VRH";
        case PinId::irq: return "IRQ";
        case PinId::xirq: return "XIRQ";
        case PinId::stra: return "STRA";
        case PinId::strb: return "STRB";
        case PinId::byte: return std::string("PORT") + p;
        case PinId::analog: return std::string("PE") + char('0' + pin.n);
        case PinId::bit: break;
    }
    return std::string("P") + p + char('0' + pin.n);
}

// Port B is tested together with the kind because `port` has a meaning only for bits, bytes and
// analog inputs. PORTA as a whole byte counts as an input, although PA3 to PA6 taken singly do
// not.
bool pin_is_input(const PinId& pin) {
    if (pin.port == Port::B && (pin.kind == PinId::bit || pin.kind == PinId::byte)) return false;
    if (pin.kind == PinId::strb) return false;
    if (pin.kind == PinId::bit && pin.port == Port::A) return pin.n <= 2 || pin.n == 7;
    return true;
}

// What `out` holds depends on the pin's kind: volts, 0 or 1, or a byte from 0 to 255. `error` is
// set on failure only, but `out` may change then too: "7" for an analog input is stored before the
// range test refuses it.
bool parse_pin_value(const PinId& pin, std::string_view text, double& out, std::string& error) {
    if (!pin_is_input(pin)) {
        error = pin_name(pin) + " is an output: only the program drives it";
        return false;
    }
    switch (pin.kind) {
        case PinId::analog:
        case PinId::vrl:
        case PinId::vrh:
            if (!parse_volts(text, out) || out < 0 || out > pins::vdd) {
                error = pin_name(pin) + " takes volts from 0 to 5, not " + quoted(text);
                return false;
            }
            return true;
        case PinId::bit:
        case PinId::irq:
        case PinId::xirq:
        case PinId::stra:
        case PinId::strb:
            if (text == "0" || text == "1") {
                out = text == "1";
                return true;
            }
            error = pin_name(pin) + " takes 0 or 1, not " + quoted(text);
            return false;
        case PinId::byte: {
            unsigned v = 0;
            if (!parse_hex_byte(text, v)) {
                error = pin_name(pin) + " takes a hex byte, not " + quoted(text);
                return false;
            }
            out = v;
            return true;
        }
    }
    return false;
}

// Splits at the first "=" and trims nothing, so "PA0 =1" fails as an unknown pin.
bool parse_pin_assignment(std::string_view text, bool analog, PinChange& out, std::string& error) {
    std::size_t eq = text.find('=');
    std::string_view name = text.substr(0, eq);
    if (eq == std::string_view::npos) {
        error = analog ? "expected PEn=VOLTS" : "expected PIN=0|1 or PORTx=HEX";
        return false;
    }
    // Starts from defaults because `fits` reads the pin's kind even when the name was not
    // recognised.
    out = PinChange{};
    bool known = parse_pin_name(name, analog, out.pin);
    // Keeps the two forms apart: volts for analog inputs and the reference pins, digital values
    // for the rest. VRH is therefore refused when `analog` is false, and STRB in both forms.
    bool fits = analog ? out.pin.kind == PinId::analog || out.pin.kind == PinId::vrl || out.pin.kind == PinId::vrh
                       : out.pin.kind == PinId::bit || out.pin.kind == PinId::byte || out.pin.kind == PinId::irq ||
                             out.pin.kind == PinId::xirq || out.pin.kind == PinId::stra;
    if (!known || !fits) {
        error = "unknown " + std::string(analog ? "analog input" : "pin") + " " + quoted(name);
        return false;
    }
    return parse_pin_value(out.pin, text.substr(eq + 1), out.value, error);
}

// Stops at the first bad line and returns false with its number in `error`; the entries of the
// lines before it stay in `out` and `keys`. Without `keys`, KEY lines are errors.
bool parse_stimulus(std::string_view text, std::vector<PinChange>& out, std::string& error, bool interrupt_pins,
                    std::vector<KeyEvent>* keys) {
    out.clear();
    if (keys) keys->clear();
    int64_t last = 0;
    int line_no = 0;
    while (!text.empty()) {
        std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        // Drops the newline along with the line. A last line without one takes all that is left,
        // which ends the loop.
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        ++line_no;
        if (std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        std::vector<std::string_view> words;
        for (std::size_t i = 0; i < line.size();) {
            // Counting the carriage return as a blank lets files with CRLF line ends through.
            if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
                ++i;
                continue;
            }
            std::size_t j = i;
            while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
            words.push_back(line.substr(i, j - i));
            i = j;
        }
        if (words.empty()) continue;
        auto fail = [&](const std::string& why) {
            error = format("line %d: ", line_no) + why;
            return false;
        };
        // The second word settles the form first, since a KEY line has four words and a pin line
        // three.
        const bool key_line = words.size() >= 2 && equal_upper(words[1], "KEY");
        if (words.size() != (key_line ? 4u : 3u)) return fail(key_line ? "expected CYCLE KEY N DOWN|UP" : "expected CYCLE PIN VALUE");
        PinChange c;
        uint64_t cycle = 0;
        // Eighteen digits stay below 10^18, so the cast to int64_t cannot overflow.
        if (!parse_decimal(words[0], 18, cycle)) return fail("bad cycle count " + quoted(words[0]));
        c.cycle = int64_t(cycle);
        // Equal counts are allowed, so several pins can change in one cycle. Pin and KEY lines
        // share `last`, which keeps both lists in ascending order; cycle_compute_slow looks only
        // at the next change and relies on that.
        if (c.cycle < last) return fail("cycle counts must not go down");
        last = c.cycle;
        if (key_line) {
            if (!keys) return fail("a KEY line needs a keypad on the board");
            uint64_t key = 0;
            if (!parse_decimal(words[2], 2, key) || key > 15) return fail("bad key " + quoted(words[2]) + " (0 to 15)");
            const bool down = equal_upper(words[3], "DOWN");
            if (!down && !equal_upper(words[3], "UP")) return fail("a key goes DOWN or UP, not " + quoted(words[3]));
            keys->push_back({c.cycle, int(key), down});
            continue;
        }
        // With `analog` true, PE0 to PE7 take volts in a file; digital levels on port E are given
        // through PORTE.
        if (!parse_pin_name(words[1], true, c.pin))
            return fail("unknown pin " + quoted(words[1]));
        if ((c.pin.kind == PinId::irq || c.pin.kind == PinId::xirq || c.pin.kind == PinId::stra) && !interrupt_pins)
            return fail(pin_name(c.pin) + " needs the chip-exact mode");
        std::string why;
        if (!parse_pin_value(c.pin, words[2], c.value, why)) return fail(why);
        out.push_back(c);
    }
    return true;
}

}  // namespace korvu
