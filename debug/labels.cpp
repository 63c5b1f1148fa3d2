/*
 * Builds one table of names and addresses from a listing index and the listing's text, and answers
 * lookups by name or by address from it. build() enters the index's placed labels first, then the
 * values found in the text by the reader that suits the layout. Both go through add(), which
 * ignores a name it already holds, so a placed label wins over a value of the same name. The table
 * is sorted only after the last add().
 */
#include "debug/labels.h"

#include <algorithm>
#include <cctype>

#include "loader/source_line.h"

namespace korvu::debug {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

bool blank(char c) { return c == ' ' || c == '\t'; }

// A ';' ends the line only where a word would begin: "5 ;five" gives the word "5", while "5;five"
// stays one word, which parse_number refuses. The words are views into `s` and must not outlive
// its text.
std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && blank(s[i])) ++i;
        if (i >= s.size() || s[i] == ';') break;
        std::size_t start = i;
        while (i < s.size() && !blank(s[i])) ++i;
        out.push_back(s.substr(start, i - start));
    }
    return out;
}

// Calls `f(line)` for every line of `text`, without its line end.
template <class F>
void for_each_line(std::string_view text, F f) {
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        std::string_view line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        f(line);
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
    }
}

bool label_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '$' || c == '@';
}

// A label word: a name of label characters, not starting with a digit, with an optional colon.
std::optional<std::string> label_word(std::string_view w) {
    if (!w.empty() && w.back() == ':') w.remove_suffix(1);
    if (w.empty() || std::isdigit(static_cast<unsigned char>(w[0]))) return std::nullopt;
    if (!std::all_of(w.begin(), w.end(), label_character)) return std::nullopt;
    return std::string(w);
}

}  // namespace

std::optional<uint16_t> parse_number(std::string_view t) {
    int radix = 10;
    if (t.size() > 1 && t[0] == '$') {
        radix = 16, t.remove_prefix(1);
    } else if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        radix = 16, t.remove_prefix(2);
    } else if (t.size() > 1 && t[0] == '%') {
        radix = 2, t.remove_prefix(1);
    } else if (t.size() > 1 && (t.back() == 'h' || t.back() == 'H')) {
        radix = 16, t.remove_suffix(1);
    }
    // The length limit leaves room for 16 binary digits and for the padded values of a symbol
    // table, such as 0x00000014.
    if (t.empty() || t.size() > 16) return std::nullopt;
    uint32_t v = 0;
    for (char c : t) {
        int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                : std::isxdigit(static_cast<unsigned char>(c)) ? std::tolower(static_cast<unsigned char>(c)) - 'a' + 10
                                                                : 99;
        if (d >= radix) return std::nullopt;
        v = v * uint32_t(radix) + uint32_t(d);
        // Tested after every digit, so `v` is at most 0xFFFF before the next multiplication and
        // cannot overflow 32 bits. "65536" reaches 6553, then 65536, and is refused.
        if (v > 0xFFFF) return std::nullopt;
    }
    return uint16_t(v);
}

void Labels::add(std::string name, uint16_t address, bool equate) {
    for (const Label& l : all_)
        if (l.name == name) return;  // the first definition stands
    all_.push_back({std::move(name), address, equate});
}

void Labels::build(const ListingIndex& index, std::string_view text) {
    all_.clear();
    if (!index.open()) return;
    // The places of code and data are the listing's own labels (with the values an ELF program's
    // symbol table names); the listing's own values are read here.
    for (const ListingLabel& l : index.labels())
        if (l.placed) add(l.name, l.address, l.equate);
    if (index.layout() == ListingLayout::debian)
        read_absolute_symbols(text);
    else
        read_equates(index, text);
    // A stable sort keeps labels of equal address in the order they were added, so placed labels
    // stay ahead of values read from the text.
    std::stable_sort(all_.begin(), all_.end(), [](const Label& a, const Label& b) { return a.address < b.address; });
}

// "demo.s:20     *ABS*:00000000 ticks" after the "DEFINED SYMBOLS" heading.
void Labels::read_absolute_symbols(std::string_view text) {
    bool in_table = false;
    for_each_line(text, [&](std::string_view line) {
        // "UNDEFINED SYMBOLS" contains "DEFINED SYMBOLS", so the second test is needed to keep
        // that heading from opening the table.
        if (line.find("DEFINED SYMBOLS") != std::string_view::npos && line.find("UNDEFINED") == std::string_view::npos) {
            in_table = true;
            return;
        }
        std::vector<std::string_view> w = words(line);
        constexpr std::string_view absolute = "*ABS*:";
        if (!in_table || w.size() != 3 || w[1].substr(0, absolute.size()) != absolute) return;
        // The digits in the listing carry no radix; the "0x" put before them makes 00000014 read
        // as 20, not 14. A value above 0xFFFF gives nothing and is left out.
        if (std::optional<uint16_t> v = parse_number("0x" + std::string(w[1].substr(absolute.size())))) add(std::string(w[2]), *v, true);
    });
}

// "NAME EQU value" and "NAME = value" in the source column.
void Labels::read_equates(const ListingIndex& index, std::string_view text) {
    for_each_line(text, [&](std::string_view line) {
        std::string_view source = source_text(line, index.layout());
        if (source.empty() || blank(source[0]) || source[0] == '*' || source[0] == ';') return;
        std::vector<std::string_view> w = words(source);
        // The operator must stand apart: "NAME=5" is a single word and is passed over. So is a
        // value that is an expression, since parse_number takes only a plain number.
        if (w.size() < 3 || !(same_ignoring_case(w[1], "EQU") || w[1] == "=")) return;
        std::optional<std::string> name = label_word(w[0]);
        std::optional<uint16_t> v = parse_number(w[2]);
        if (name && v) add(*name, *v, true);
    });
}

std::optional<uint16_t> Labels::find(std::string_view name) const {
    // Two passes, so that an exact match late in the table beats a looser one before it. With Loop
    // at $E000 and LOOP at $E100, "LOOP" gives $E100, while "loop" matches neither exactly and
    // gives $E000, the first in address order.
    for (const Label& l : all_)
        if (l.name == name) return l.address;
    for (const Label& l : all_)
        if (same_ignoring_case(l.name, name)) return l.address;
    return std::nullopt;
}

const Label* Labels::containing(uint16_t addr) const {
    const Label* best = nullptr;
    // With labels at $E000 and $E020, $E01F belongs to the first. The strict comparison keeps the
    // earliest entry when several share an address. The pointer leads into `all_`, so the next
    // build() or clear() invalidates it.
    for (const Label& l : all_)
        if (!l.equate && l.address <= addr && (!best || l.address > best->address)) best = &l;
    return best;
}

}  // namespace korvu::debug
