/*
 * Reads the text that defines the I/O devices on the screen and turns it into a list of IoDevice,
 * or into one message with line and column. A device is a run of name=value fields parted by
 * commas and ended by a semicolon. Reader walks the characters and tracks the position; Parser
 * reads the fields of a device one by one, checks each value alone, and only at the semicolon
 * checks that the fields suit the kind, since they may come in any order. An empty optional Fault
 * means success, and the first fault ends the whole parse.
 */
#include "instruments/io_definition.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "cpu/format.h"

namespace korvu::instruments {

namespace {

// Touches ASCII letters only, so the result does not depend on the locale.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

std::string upper_text(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = upper(c);
    return out;
}

// The characters of the text with their line and column, comments skipped.
class Reader {
public:
    // Keeps a view and no copy: the text must outlive the reader and the views that word()
    // returns.
    explicit Reader(std::string_view text) : text_(text) {}

    // Skips blanks, line breaks and comments.
    void skip() {
        // Loops because a comment may be followed by blanks and further comments; it stops at the
        // first character that is neither.
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '#') {
                while (pos_ < text_.size() && text_[pos_] != '\n') advance();
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
                advance();
            } else {
                break;
            }
        }
    }
    bool done() const { return pos_ >= text_.size(); }
    // The end reads as '\0', which fits no expected character, so callers can compare without
    // asking done() first.
    char peek() const { return done() ? '\0' : text_[pos_]; }
    char take() {
        char c = peek();
        advance();
        return c;
    }
    int line() const { return line_; }
    int column() const { return column_; }
    // A run of letters, digits, '$', '.', '-', '+' (a name, number or bare word).
    std::string_view word() {
        // Does not skip blanks first: the result is empty when the current character cannot be
        // part of a word, and callers treat that as a fault.
        std::size_t start = pos_;
        while (!done()) {
            char c = text_[pos_];
            bool ok = (c >= '0' && c <= '9') || (upper(c) >= 'A' && upper(c) <= 'Z') || c == '$' || c == '.' ||
                      c == '-' || c == '+' || c == '_';
            if (!ok) break;
            advance();
        }
        return text_.substr(start, pos_ - start);
    }

private:
    // The one place where the position moves, so line and column stay in step with pos_. Columns
    // count bytes from 1, a tab being one.
    void advance() {
        if (done()) return;
        if (text_[pos_] == '\n') {
            ++line_;
            column_ = 1;
        } else {
            ++column_;
        }
        ++pos_;
    }
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1, column_ = 1;
};

// Takes decimal, "$" or "0x" hexadecimal: "$1004" gives 4100. A minus sign is accepted in decimal
// only and a plus sign not at all; a bare "$" or "-" leaves nothing to read and is refused.
std::optional<long> parse_integer(std::string_view s) {
    int base = 10;
    if (!s.empty() && s[0] == '$') {
        s.remove_prefix(1);
        base = 16;
    } else if (s.size() > 2 && s[0] == '0' && upper(s[1]) == 'X') {
        s.remove_prefix(2);
        base = 16;
    }
    bool negative = base == 10 && !s.empty() && s[0] == '-';
    if (negative) s.remove_prefix(1);
    if (s.empty() || s.size() > 9) return std::nullopt;
    long v = 0;
    for (char c : s) {
        c = upper(c);
        // Anything but a digit or A to F becomes 99, above both bases; A to F become 10 to 15,
        // which the next line refuses in decimal.
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
        if (d >= base) return std::nullopt;
        v = v * base + d;
    }
    return negative ? -v : v;
}

std::optional<double> parse_number(std::string_view s) {
    if (s.empty() || s.size() > 32) return std::nullopt;
    // strtod needs a terminated string, which a view into the text is not.
    std::string text(s);
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(text.c_str(), &end);
    // Refuses values out of range, trailing characters such as "5V", and the words "inf" and
    // "nan", which strtod itself accepts.
    if (errno != 0 || *end != '\0' || !std::isfinite(v)) return std::nullopt;
    return v;
}

struct Fault {
    int line, column;
    std::string why;
};

// The on-chip port registers a switch can drive, by offset in the register block.
std::optional<Port> port_of_register(uint16_t address) {
    // Bits 6 to 11 must be clear while the top four are ignored, so the register block may start
    // at any 4 KB boundary: $1003 and $B003 are both port C, $1043 is none.
    if (address & 0x0FC0) return std::nullopt;
    switch (address & 0x3F) {
        case 0x00: return Port::A;
        case 0x03: return Port::C;
        case 0x08: return Port::D;
        case 0x0A: return Port::E;
        default: return std::nullopt;
    }
}

// Serves both ways, from the name in the text to the kind and from the kind to the name in a
// message.
constexpr struct {
    const char* name;
    IoDevice::Kind kind;
} kKinds[] = {{"LED", IoDevice::led},       {"SSEG", IoDevice::sseg},     {"GAUGE", IoDevice::gauge},
              {"SWITCH", IoDevice::switch_}, {"SLIDER", IoDevice::slider}, {"LCD", IoDevice::lcd},
              {"KEYPAD", IoDevice::keypad},  {"BUTTON", IoDevice::button}};

const char* kind_name(IoDevice::Kind kind) {
    for (const auto& k : kKinds)
        if (k.kind == kind) return k.name;
    return "?";
}

// The keys the screen itself takes (upper case), which no keypad label may be.
constexpr std::string_view kScreenKeys = " R+-=";

class Parser {
public:
    explicit Parser(std::string_view text) : in_(text) {}

    std::optional<Fault> run(std::vector<IoDevice>& out) {
        for (;;) {
            in_.skip();
            if (in_.done()) return std::nullopt;
            IoDevice d;
            // Remembers where the device starts, for faults that concern it as a whole and are
            // found only after its end.
            d.line = in_.line();
            d.column = in_.column();
            if (auto f = device(d)) return f;
            out.push_back(d);
        }
    }

private:
    // Reports where the reader stands now; fault_at is for a place passed earlier, such as the
    // start of a name or value.
    Fault fault(std::string why) const { return {in_.line(), in_.column(), std::move(why)}; }
    Fault fault_at(int line, int column, std::string why) const { return {line, column, std::move(why)}; }

    // One device up to and with its ";".
    std::optional<Fault> device(IoDevice& d) {
        // A field's index in names is also its index in seen, its case in value() and the number
        // in the checks below, so a new field goes at the end and kFields grows with it.
        constexpr int kFields = 12;
        bool seen[kFields] = {};
        static constexpr const char* names[kFields] = {"DEVICE", "POSITION", "PORT", "BIT",    "DIGITS", "MIN",
                                                       "MAX",    "TITLE",    "PIN",  "PART",   "LABELS", "BYTE"};
        bool has_kind = false;
        for (;;) {
            in_.skip();
            // Taken before the word is read, so that an unknown or repeated field is reported at
            // its first letter.
            const int line = in_.line(), column = in_.column();
            if (in_.done()) return fault("the device is not ended by \";\"");
            std::string name = upper_text(in_.word());
            if (name.empty()) {
                const char c = in_.peek();
                return fault("expected a field name, found " + quoted(std::string_view(&c, 1)));
            }
            int index = -1;
            for (int i = 0; i < kFields; ++i)
                if (name == names[i]) index = i;
            if (index < 0) return fault_at(line, column, "unknown field " + quoted(name, 20));
            if (seen[index]) return fault_at(line, column, "field " + name + " given twice");
            seen[index] = true;
            in_.skip();
            if (in_.peek() != '=') return fault("expected \"=\" after " + name);
            in_.take();
            in_.skip();
            if (auto f = value(index, d, has_kind)) return f;
            in_.skip();
            char c = in_.peek();
            if (c == ',') {
                in_.take();
                // Another field must follow a comma: in "bit=3,;" the next round finds no name and
                // reports the semicolon.
                continue;
            }
            if (c == ';') {
                in_.take();
                break;
            }
            // peek() gives '\0' at the end of the text, so this test comes first to name the
            // missing semicolon instead of an odd character.
            if (in_.done()) return fault("the device is not ended by \";\"");
            return fault("expected \",\" or \";\", found " + quoted(std::string_view(&c, 1)));
        }
        // What each kind needs.
        auto missing = [&](const char* what) {
            return fault_at(d.line, d.column, std::string("the device has no ") + what);
        };
        if (!has_kind) return missing("device= field");
        if (!seen[1]) return missing("position");
        // Stands before the part-only branch, which returns early and would let labels= through on
        // other kinds.
        if (seen[10] && d.kind != IoDevice::keypad) return fault_at(d.line, d.column, "only a KEYPAD takes labels=");
        if (shows_part(d.kind)) {
            if (!seen[9]) return missing("part");
            // These are port, bit, digits, min, max and pin. The return after the loop skips the
            // port, pin and range rules below, which do not concern these kinds.
            for (int f : {2, 3, 4, 5, 6, 8})
                if (seen[f])
                    return fault_at(d.line, d.column,
                                    "device=" + std::string(kind_name(d.kind)) + " takes part=, position=, title=" +
                                        (d.kind == IoDevice::keypad ? " and labels=" : "") + ", not " + names[f]);
            return std::nullopt;
        }
        if (seen[9] && d.kind != IoDevice::led && d.kind != IoDevice::gauge)
            return fault_at(d.line, d.column, "only an LED, a GAUGE, an LCD, a KEYPAD or a BUTTON takes part=");
        // The check above has left only LED and GAUGE with a part, so the message need only tell
        // these two apart.
        if (seen[9] && seen[2])
            return fault_at(d.line, d.column, d.kind == IoDevice::led ? "an LED shows a port or a part, not both"
                                                                      : "a GAUGE shows a port or a part, not both");
        if (seen[11] && !(d.kind == IoDevice::gauge && seen[9]))
            return fault_at(d.line, d.column, "only a GAUGE on a part takes byte=");
        // A SLIDER is left out because its own pin rules follow further down.
        if (seen[8] && d.kind != IoDevice::slider) {  // a strobe pin in place of a port's bit
            if (d.kind != IoDevice::led && d.kind != IoDevice::switch_)
                return fault_at(d.line, d.column, "only a SLIDER, an LED or a SWITCH takes pin=");
            if (seen[2] || seen[3] || seen[9])
                return fault_at(d.line, d.column, "an LED or a SWITCH on a pin takes no port=, part= or bit=");
            // value() lets analog inputs, STRA and STRB through for any kind; here the choice is
            // narrowed to what an LED or a SWITCH can use.
            if (d.kind == IoDevice::led && d.pin.kind != PinId::stra && d.pin.kind != PinId::strb)
                return fault_at(d.line, d.column, "an LED's pin is STRA or STRB");
            if (d.kind == IoDevice::switch_ && d.pin.kind != PinId::stra)
                return fault_at(d.line, d.column, "a SWITCH's pin is STRA (STRB is the chip's output)");
        }
        // A SLIDER works on a pin, and a part or a strobe pin takes the place of the port for the
        // others that may have one.
        const bool needs_port = d.kind != IoDevice::slider && !seen[9] && !seen[8];
        if (needs_port && !seen[2]) return missing("port");
        if (d.kind == IoDevice::slider && !seen[8]) return missing("pin");
        if (d.kind == IoDevice::slider && seen[2]) return fault_at(d.line, d.column, "a SLIDER drives a pin, not a port");
        if (d.kind == IoDevice::slider && d.pin.kind != PinId::analog)
            return fault_at(d.line, d.column, "a SLIDER's pin is an analog input, PE0 to PE7");
        if ((seen[3]) && d.kind != IoDevice::led && d.kind != IoDevice::switch_)
            return fault_at(d.line, d.column, "only an LED or a SWITCH takes bit=");
        if (seen[4] && d.kind != IoDevice::sseg) return fault_at(d.line, d.column, "only an SSEG takes digits=");
        if ((seen[5] || seen[6]) && d.kind != IoDevice::gauge && d.kind != IoDevice::slider)
            return fault_at(d.line, d.column, "only a GAUGE or a SLIDER takes min= and max=");
        if (d.kind == IoDevice::slider) {
            // Tests whether the field was given and not its value, as 0 is a proper limit.
            if (!seen[5]) d.min = 0;
            if (!seen[6]) d.max = pins::vdd;
            if (d.min < 0 || d.max > pins::vdd)
                return fault_at(d.line, d.column, "a SLIDER's min and max lie within 0 to 5 volts");
        }
        // Comes after the slider's defaults are filled in, so a SLIDER with min= equal to
        // pins::vdd and no max= is refused here.
        if (!(d.min < d.max)) return fault_at(d.line, d.column, "min must be below max");
        if (d.kind == IoDevice::switch_ && !seen[8]) {
            std::optional<Port> p = port_of_register(d.port);
            // Port::B only fills the pin when the address names no port; the !p test comes first,
            // so that pin is never looked at.
            PinId pin{PinId::bit, p.value_or(Port::B), uint8_t(d.bit)};
            // Bits 6 and 7 of port D are refused separately, whatever pin_is_input says of them.
            if (!p || !pin_is_input(pin) || (p == Port::D && d.bit > 5))
                return fault_at(d.line, d.column,
                                format("a SWITCH drives an input pin of PORTA, PORTC, PORTD or PORTE; "
                                       "$%04X bit %d is none", d.port, d.bit));
        }
        return std::nullopt;
    }

    // Expects the reader on the value's first character and, on success, leaves it just behind the
    // value. Most faults point at that first character, even when the trouble is found later.
    std::optional<Fault> value(int field, IoDevice& d, bool& has_kind) {
        const int line = in_.line(), column = in_.column();
        auto bad = [&](std::string why) { return fault_at(line, column, std::move(why)); };
        switch (field) {
            case 0: {  // device
                std::string kind = upper_text(in_.word());
                for (const auto& k : kKinds)
                    if (kind == k.name) {
                        d.kind = k.kind;
                        has_kind = true;
                        return std::nullopt;
                    }
                return bad("unknown device " + quoted(kind, 20));
            }
            case 1: {  // position=(x,y)
                if (in_.peek() != '(') return bad("position is written (x,y)");
                in_.take();
                in_.skip();
                // An empty word gives no number, so "(,5)" fails the next check; blanks and
                // comments are allowed around both numbers.
                auto x = parse_integer(in_.word());
                in_.skip();
                if (!x || in_.peek() != ',') return bad("position is written (x,y)");
                in_.take();
                in_.skip();
                auto y = parse_integer(in_.word());
                in_.skip();
                if (!y || in_.peek() != ')') return bad("position is written (x,y)");
                in_.take();
                // Checked while still long, before the narrowing to int.
                if (*x < 0 || *x > 639 || *y < 0 || *y > 479)
                    return bad(format("position (%ld,%ld) is off the 640 x 480 screen", *x, *y));
                d.x = int(*x);
                d.y = int(*y);
                return std::nullopt;
            }
            case 2: {  // port
                auto v = parse_integer(in_.word());
                // The range is checked before the cast, which would otherwise wrap: $11004 would
                // become $1004.
                if (!v || *v < 0 || *v > 0xFFFF) return bad("port is an address from $0000 to $FFFF");
                d.port = uint16_t(*v);
                return std::nullopt;
            }
            case 3: {  // bit
                auto v = parse_integer(in_.word());
                if (!v || *v < 0 || *v > 7) return bad("bit is 0 to 7");
                d.bit = int(*v);
                return std::nullopt;
            }
            case 4: {  // digits
                auto v = parse_integer(in_.word());
                if (!v || *v < 1 || *v > 8) return bad("digits is 1 to 8");
                d.digits = int(*v);
                return std::nullopt;
            }
            case 5:
            case 6: {  // min, max
                auto v = parse_number(in_.word());
                if (!v || std::fabs(*v) > 1e6) return bad(std::string(field == 5 ? "min" : "max") + " is a number");
                (field == 5 ? d.min : d.max) = *v;
                return std::nullopt;
            }
            case 7: {  // title="..."
                std::string title;
                // Passes on the fault as it is, since quoted_text has already placed it.
                if (auto f = quoted_text(title, "a title is", "title's")) return f;
                if (title.size() > kTitleLength)
                    return bad(format("a title has at most %zu characters", kTitleLength));
                // The cast makes characters from 0x80 up count as large and not negative, so they
                // pass where char is signed; only control characters are refused.
                for (char c : title)
                    if (uint8_t(c) < 0x20) return bad("a title holds printable characters only");
                d.title = title;
                return std::nullopt;
            }
            case 10: {  // labels="..."
                std::string labels;
                if (auto f = quoted_text(labels, "labels are", "labels'")) return f;
                if (labels.empty() || labels.size() > 16) return bad("labels are 1 to 16 characters, one a key");
                for (size_t i = 0; i < labels.size(); ++i) {
                    const char c = labels[i];
                    if (kScreenKeys.find(upper(c)) != std::string_view::npos || uint8_t(c) < 0x21 || uint8_t(c) > 0x7E)
                        return bad(format("label '%c' is not a key a keypad can take (not a blank, R, +, - nor =)", c));
                    // Finds the first place of the character regardless of case; an earlier one
                    // than i means a repeat. In "aA" the second letter is found at 0, not 1.
                    if (upper_text(labels).find(upper(c)) != i) return bad(format("label '%c' is given twice", c));
                }
                d.labels = labels;
                return std::nullopt;
            }
            case 11: {  // byte
                auto v = parse_integer(in_.word());
                if (!v || *v < 0 || *v > 3) return bad("byte is 0 to 3");
                d.byte = int(*v);
                return std::nullopt;
            }
            case 9: {  // part
                // Only the length is checked here, and the name keeps its case; whether such a
                // part exists is not looked at.
                const std::string_view name = in_.word();
                if (name.empty() || name.size() > 20) return bad("part is the name of a part, such as hc595");
                d.part = std::string(name);
                return std::nullopt;
            }
            // Reached by field 8 alone, as the other indices have a case of their own.
            default: {  // pin
                std::string_view name = in_.word();
                PinId pin;
                if (!parse_pin_name(name, true, pin) ||
                    (pin.kind != PinId::analog && pin.kind != PinId::stra && pin.kind != PinId::strb))
                    return bad("pin is an analog input (PE0 to PE7), STRA or STRB");
                d.pin = pin;
                return std::nullopt;
            }
        }
    }

    // A text in double quotes, on one line.
    std::optional<Fault> quoted_text(std::string& out, const char* what, const char* whose) {
        // Reads raw characters without skip(), so blanks and '#' inside the quotes belong to the
        // text. There is no escape, so a quote cannot be part of it. A missing closing quote is
        // reported at the opening one, and the line break stops the search from swallowing later
        // devices.
        const int line = in_.line(), column = in_.column();
        if (in_.peek() != '"') return fault_at(line, column, std::string(what) + " written in double quotes");
        in_.take();
        while (!in_.done() && in_.peek() != '"' && in_.peek() != '\n') out += in_.take();
        if (in_.peek() != '"') return fault_at(line, column, std::string("the ") + whose + " closing quote is missing");
        in_.take();
        return std::nullopt;
    }

    Reader in_;
};

}  // namespace

// All or nothing: on a fault the devices already read are dropped too, so out is never a partial
// list. On success error is left as it was.
bool parse_io_definition(std::string_view text, std::vector<IoDevice>& out, std::string& error) {
    out.clear();
    Parser parser(text);
    if (auto f = parser.run(out)) {
        out.clear();
        error = format("line %d, column %d: ", f->line, f->column) + f->why;
        return false;
    }
    return true;
}

}  // namespace korvu::instruments
