/*
 * Parses the text of a board profile into a BoardProfile, checking each value as it is taken.
 * parse_board_profile cuts the text into lines and gives them to one Parser, whose line() finds
 * the setting and whose take() checks and stores it; finish() then checks what depends on several
 * settings. Devices go through a DeviceTrial, which keeps one scratch chip so that each device is
 * tried beside those before it. The first fault stops the parse, and the caller's profile is
 * written only at the end.
 */
#include "devices/board_profile.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <memory>

#include "cpu/format.h"
#include "cpu/machine.h"
#include "devices/device_option.h"
#include "memory/wiring.h"

namespace korvu::devices {

namespace {

namespace fs = std::filesystem;

// The settings a profile has; the ones taken at most once are marked.
enum class Key { description, config, mode, clock, image, map, wire, jumper, pullup, pulldown, device, program };
struct KeyName {
    const char* name;
    Key key;
    bool once;
};
// Names are in lower case because line() lowers what it read before comparing. Each Key needs one
// row here: seen_ takes its size from this table and is indexed by the Key's number.
constexpr KeyName key_names[] = {
    {"description", Key::description, true}, {"config", Key::config, true},   {"mode", Key::mode, true},
    {"clock", Key::clock, true},             {"image", Key::image, false},    {"map", Key::map, false},
    {"wire", Key::wire, false},              {"jumper", Key::jumper, false},  {"pullup", Key::pullup, false},
    {"pulldown", Key::pulldown, false},      {"device", Key::device, false},  {"program", Key::program, true},
};

// ASCII letters only, so the result does not depend on the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string lower_text(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lower(c);
    return out;
}

// Counting "\r" as a blank lets lines that end in CR LF parse like the others, as the value's
// trailing blanks are dropped.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Quotes at most 24 characters of the profile, so a very long value cannot swamp the message.
std::string shown_text(std::string_view s) {
    std::string shown(s.substr(0, 24));
    if (s.size() > 24) shown += "...";
    return "\"" + shown + "\"";
}

// A file the profile names, from its own folder.
std::string resolved(const std::string& folder, std::string_view file) {
    // With the folder "data/boards", "../buffalo/buf34.s19" becomes "data/buffalo/buf34.s19". An
    // absolute path, or an empty folder, leaves the file where it is, only tidied; the tidying
    // works on the text and does not look at the disk.
    const fs::path p(file);
    if (p.is_absolute() || folder.empty()) return p.lexically_normal().string();
    return (fs::path(folder) / p).lexically_normal().string();
}

// False for a folder too, and for a path that cannot be looked up: the error code keeps that from
// throwing.
bool file_exists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// A hexadecimal byte: 1 or 2 digits, "$" or "0x" allowed.
bool hex_byte(std::string_view s, uint8_t& out) {
    // A prefix goes only when something follows it, so "$" and "0x" alone reach the digit loop and
    // fail there. One prefix at most is taken.
    if (s.size() > 1 && s[0] == '$') s.remove_prefix(1);
    else if (s.size() > 2 && s[0] == '0' && lower(s[1]) == 'x') s.remove_prefix(2);
    if (s.empty() || s.size() > 2) return false;
    unsigned v = 0;
    for (char c : s) {
        c = lower(c);
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return false;
        v = v * 16 + unsigned(d);
    }
    out = uint8_t(v);
    return true;
}

// A chip after reset, in the chip-exact mode, on which a CONFIG value or a device is tried.
struct ScratchChip {
    ScratchChip() {
        m.mm(0, 0, 2);
        m.set_mode(ExecMode::exact);
        m.pwr_reset();
    }
    Host host;
    // Built from `host`, so it has to be declared after it.
    Machine m{host};
};

struct Fault {
    int column;
    std::string why;
};

// Holds what must last from one line to the next: the settings seen, the devices tried and the
// place of the first map. It keeps references to the folder and the profile, so both must outlive
// it.
class Parser {
public:
    Parser(const std::string& folder, BoardProfile& b) : folder_(folder), b_(b) {}

    // One line without its line break; `number` counts from 1.
    std::optional<Fault> line(std::string_view text) {
        std::size_t i = 0;
        while (i < text.size() && blank(text[i])) ++i;
        // "#" opens a comment here even with blanks before it; an empty line is no fault.
        if (i == text.size() || text[i] == '#') return std::nullopt;
        const std::size_t name_at = i;
        while (i < text.size() && text[i] != '=' && !blank(text[i])) ++i;
        // Example: in "Clock = 2 # fast" the name is "clock", the value starts at index 8, so
        // column 9, and ends before the blank and "#", leaving "2".
        const std::string name = lower_text(text.substr(name_at, i - name_at));
        while (i < text.size() && blank(text[i])) ++i;
        if (i == text.size() || text[i] != '=')
            return Fault{int(i) + 1, "expected \"=\" after " + shown_text(name)};
        const KeyName* key = nullptr;
        for (const KeyName& k : key_names)
            if (name == k.name) key = &k;
        if (!key) return Fault{int(name_at) + 1, "unknown setting " + shown_text(name)};
        // The second use is the one reported; repeatable settings are marked as seen too, but that
        // is not tested for them.
        if (key->once && seen_[int(key->key)]) return Fault{int(name_at) + 1, name + " is given twice"};
        seen_[int(key->key)] = true;
        ++i;
        while (i < text.size() && blank(text[i])) ++i;
        const std::size_t value_at = i;
        // The value ends at a comment ("#" after a blank) or the end of the line.
        std::size_t end = value_at;
        while (end < text.size() && !(text[end] == '#' && end > 0 && blank(text[end - 1]))) ++end;
        while (end > value_at && blank(text[end - 1])) --end;
        const std::string_view value = text.substr(value_at, end - value_at);
        if (value.empty()) return Fault{int(value_at) + 1, name + "= needs a value"};
        // Set before take(), which returns only a reason: this is the column reported for a bad
        // value, and the map case saves it for finish().
        column_ = int(value_at) + 1;
        if (std::string why = take(key->key, value); !why.empty()) return Fault{column_, std::move(why)};
        return std::nullopt;
    }

    // What the settings need of each other, once all are read; `at` is where each map was.
    std::optional<std::pair<int, Fault>> finish() const {
        // Checked only after the last line, since mode= may come after map=. Without a mode= line
        // the board counts as single, so a map alone is a fault, reported at the first map.
        const ChipMode mode = b_.mode.value_or(ChipMode::single);
        if (!b_.external.empty() && mode != ChipMode::expanded && mode != ChipMode::test)
            return std::pair{map_line_, Fault{map_column_, "map needs mode=expanded or mode=test: only they have the "
                                                           "expanded bus"}};
        return std::nullopt;
    }

    // The caller raises it before each line(); the map case reads it.
    int line_number = 0;

private:
    // Takes one value; the reason when it is no good.
    std::string take(Key key, std::string_view value) {
        switch (key) {
            case Key::description: b_.description = std::string(value); return {};
            case Key::config: {
                uint8_t v = 0;
                if (!hex_byte(value, v)) return "config is a hexadecimal byte (such as 0F), not " + shown_text(value);
                // The machine itself judges the value, so the profile accepts just the CONFIG
                // bytes that place_eeprom does.
                ScratchChip chip;
                if (!chip.m.place_eeprom(v)) return format("CONFIG %02X places no EEPROM this chip knows", v);
                b_.config = v;
                return {};
            }
            case Key::mode: {
                ChipMode m;
                if (!parse_chip_mode(lower_text(value), m))
                    return "mode is single, expanded, bootstrap or test, not " + shown_text(value);
                b_.mode = m;
                return {};
            }
            case Key::clock: {
                const std::string s(value);
                char* end = nullptr;
                errno = 0;
                // strtod also reads "inf" and "nan" and stops at the first character it can't use,
                // hence the tests for a finite value and for the end of the text. That end test
                // relies on parse_board_profile having refused NUL bytes.
                const double v = std::strtod(s.c_str(), &end);
                if (s.size() > 32 || errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0.0 || v > 1000.0)
                    return "clock is the E-clock in MHz, above 0 and at most 1000, not " + shown_text(value);
                b_.clock = float(v);
                return {};
            }
            case Key::image:
            case Key::program: {
                const std::string file = resolved(folder_, value);
                if (!file_exists(file)) return "no file " + file;
                (key == Key::image ? b_.images.emplace_back() : b_.program) = file;
                return {};
            }
            case Key::map: {
                ExternalRange r;
                std::string why;
                if (!parse_external_range(value, r, why)) return "map " + shown_text(value) + ": " + why;
                // Only a ROM range names a file; it is made a full path before the test and before
                // it is stored.
                if (r.rom) {
                    r.file = resolved(folder_, r.file);
                    if (!file_exists(r.file)) return "no file " + r.file;
                }
                // Both ends belong to a range. C000-DFFF and D000-EFFF overlap, as C000 <= EFFF
                // and D000 <= DFFF; C000-DFFF and E000-FFFF do not, as E000 > DFFF.
                for (const ExternalRange& o : b_.external)
                    if (r.first <= o.last && o.first <= r.last)
                        return external_range_text(r) + " overlaps " + external_range_text(o);
                // Must come before the push_back, while an empty list still means that this is the
                // first map.
                if (b_.external.empty()) map_line_ = line_number, map_column_ = column_;
                b_.external.push_back(r);
                return {};
            }
            case Key::wire:
                if (lower_text(value) != "oc5-xirq") return "the one wire a board has is OC5-XIRQ, not " + shown_text(value);
                b_.oc5_xirq = true;
                return {};
            case Key::jumper: {
                PinChange c;
                std::string why;
                if (!parse_pin_assignment(value, false, c, why)) return "jumper " + shown_text(value) + ": " + why;
                if (c.pin.kind != PinId::bit || !pin_is_input(c.pin))
                    return "a jumper ties an input pin (such as PE0=1), not " + shown_text(value);
                b_.pins.push_back(c);
                return {};
            }
            case Key::pullup:
            case Key::pulldown: {
                PinChange c;
                if (!parse_pin_name(value, false, c.pin) || c.pin.kind != PinId::bit || !pin_is_input(c.pin))
                    return "a resistor pulls an input pin (such as PD2), not " + shown_text(value);
                // Resistors share the list with jumpers, in the order of the file: 1 for a
                // pull-up, 0 for a pull-down.
                c.value = key == Key::pullup ? 1 : 0;
                b_.pins.push_back(c);
                return {};
            }
            case Key::device: return device(value);
        }
        return "unknown setting";
    }

    // A device tried on the chip of the devices before it, as it will be wired: a part wired
    // to another part's outputs (an LCD on a 74HC595) finds the one named before it.
    std::string device(std::string_view value) {
        std::string text, why;
        if (!trial_.attach(value, folder_, text, why)) return why;
        // Stores the form that attach() wrote, with file paths resolved, so it can be attached
        // later without knowing the profile's folder.
        b_.devices.push_back(text);
        return {};
    }

    DeviceTrial trial_;  // the devices so far
    const std::string& folder_;
    BoardProfile& b_;
    bool seen_[std::size(key_names)] = {};
    int column_ = 1;
    int map_line_ = 0, map_column_ = 0;
};

}  // namespace

// The chip is made at the first device, its wiring destroyed before it.
struct DeviceTrial::Chip {
    ScratchChip chip;
    Wiring wiring{chip.m};
};

// Defined here, as the destructor is, because unique_ptr needs the full Chip to delete it and the
// header only declares that type.
DeviceTrial::DeviceTrial() = default;
DeviceTrial::DeviceTrial(const std::vector<std::string>& before) {
    for (const std::string& d : before) {
        std::string same, fault;
        // The folder is empty because these forms already carry resolved paths. A form that fails
        // is passed over and the next one is still tried.
        attach(d, "", same, fault);
    }
}
DeviceTrial::~DeviceTrial() = default;

bool DeviceTrial::attach(std::string_view value, const std::string& folder, std::string& out, std::string& error) {
    DeviceOption o;
    if (!parse_device_option(value, o, error)) return false;
    std::string text = o.name + "@" + o.bus;
    for (std::size_t i = 0; i < o.settings.size(); ++i) {
        auto& [k, v] = o.settings[i];
        // Changed in the option itself, so attach_device opens the resolved path; the same path
        // goes into `text`. From the folder "boards", "script@spi:file=a.txt" becomes
        // "script@spi:file=boards/a.txt".
        if (k == "file") v = resolved(folder, v);
        text += (i ? "," : ":") + k + "=" + v;
    }
    // Made once and kept, so later calls find the earlier devices on it; a form that does not
    // parse never makes a chip.
    if (!chip_) chip_ = std::make_unique<Chip>();
    if (!attach_device(o, chip_->wiring, error)) return false;
    out = std::move(text);
    return true;
}

bool parse_board_profile(std::string_view text, const std::string& folder, BoardProfile& out, std::string& error) {
    BoardProfile b;
    Parser p(folder, b);
    auto fail = [&](int line, const Fault& f) {
        // The reason is joined on after format(), so a "%" quoted from the profile is not taken as
        // a format code.
        error = format("line %d, column %d: ", line, f.column) + f.why;
        return false;
    };
    // The line number test lets an empty text through once, as one blank line; it gives a profile
    // with default values.
    while (!text.empty() || p.line_number == 0) {
        ++p.line_number;
        const std::size_t nl = text.find('\n');
        const std::string_view one = text.substr(0, nl);
        if (one.find('\0') != std::string_view::npos)
            return fail(p.line_number, Fault{int(one.find('\0')) + 1, "a NUL byte: this is no board profile"});
        if (std::optional<Fault> f = p.line(one)) return fail(p.line_number, *f);
        // The last line has no line break. When the text does end in one, the remainder is empty
        // and the loop stops without counting another line.
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    if (auto f = p.finish()) return fail(f->first, f->second);
    // The only write to `out`, after finish() has passed.
    out = std::move(b);
    return true;
}

}  // namespace korvu::devices
