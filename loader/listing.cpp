#include "loader/listing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "loader/file_names.h"

namespace korvu {

namespace {

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }
bool is_lower_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }
bool is_upper_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (std::toupper(static_cast<unsigned char>(c)) - 'A' + 10) & 0xF;
}

// Position n of a line; past its end a line reads as blanks.
char at(std::string_view line, std::size_t n) { return n < line.size() ? line[n] : ' '; }

std::optional<uint16_t> four_hex(std::string_view line, std::size_t first) {
    unsigned v = 0;
    for (std::size_t i = first; i < first + 4; ++i) {
        if (!is_hex(at(line, i))) return std::nullopt;
        v = v << 4 | unsigned(hex_value(line[i]));
    }
    return uint16_t(v);
}

// The address of a code line of the fixed layouts, or nothing for a line that is not one.
std::optional<uint16_t> fixed_layout_address(std::string_view line, ListingLayout layout) {
    if (!is_hex(at(line, 6)) || is_blank(at(line, 1))) return std::nullopt;
    if (layout == ListingLayout::pe) {
        if (!is_hex(at(line, 7))) return std::nullopt;
        return four_hex(line, 1);
    }
    if (is_blank(at(line, 10))) return std::nullopt;
    return four_hex(line, 5);
}

// One line of an m68hc11-as listing.
struct GasLine {
    enum Kind { other, code, continuation, source_only } kind = other;
    uint32_t offset = 0;         // section offset of a code line
    std::vector<uint8_t> bytes;  // object code shown on the line
    std::string_view source;     // the text after the tab
    bool padded_number = false;  // the line number is right-aligned with blanks
};

// Reads "HH HH HH" from position i; stops at the first character that does not continue it.
std::size_t read_bytes(std::string_view line, std::size_t i, std::vector<uint8_t>& out) {
    while (i + 1 < line.size() && is_upper_hex(line[i]) && is_upper_hex(line[i + 1])) {
        out.push_back(uint8_t(hex_value(line[i]) << 4 | hex_value(line[i + 1])));
        i += 2;
        if (i < line.size() && line[i] == ' ') ++i;
    }
    return i;
}

GasLine parse_gas_line(std::string_view line) {
    GasLine g;
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    g.padded_number = i > 0;
    std::size_t digits = i;
    while (i < line.size() && std::isdigit(static_cast<unsigned char>(line[i]))) ++i;
    if (i == digits || i >= line.size() || line[i] != ' ') return g;
    ++i;

    std::size_t addr_start = i;
    while (i < line.size() && is_lower_hex(line[i])) ++i;
    std::size_t addr_len = i - addr_start;
    if (addr_len >= 4 && addr_len <= 8 && i < line.size() && line[i] == ' ') {
        for (std::size_t k = addr_start; k < i; ++k) g.offset = g.offset << 4 | unsigned(hex_value(line[k]));
        i = read_bytes(line, i + 1, g.bytes);
        while (i < line.size() && line[i] == ' ') ++i;
        if (g.bytes.empty() || i >= line.size() || line[i] != '\t') return GasLine{};
        g.kind = GasLine::code;
        g.source = line.substr(i + 1);
        return g;
    }
    if (addr_len != 0) return GasLine{};
    while (i < line.size() && line[i] == ' ') ++i;
    if (i < line.size() && line[i] == '\t') {
        g.kind = GasLine::source_only;
        g.source = line.substr(i + 1);
        return g;
    }
    i = read_bytes(line, i, g.bytes);
    while (i < line.size() && line[i] == ' ') ++i;
    if (g.bytes.empty() || i != line.size()) return GasLine{};
    g.kind = GasLine::continuation;
    return g;
}

// Splits a text into lines: [start, end) without the line end, and the start of the next.
struct LineCursor {
    std::string_view text;
    std::size_t pos = 0;
    bool next(std::size_t& start, std::string_view& line) {
        if (pos >= text.size()) return false;
        start = pos;
        std::size_t nl = text.find('\n', pos);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl;
        pos = nl == std::string_view::npos ? text.size() : nl + 1;
        line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return true;
    }
};

std::size_t count_lines(std::string_view text) {
    std::size_t n = std::size_t(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') ++n;
    return n;
}

// The words of a source text up to its comment.
std::vector<std::string_view> source_words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size() || s[i] == ';') break;
        std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t' && s[i] != ',') ++i;
        out.push_back(s.substr(start, i - start));
        if (i < s.size() && s[i] == ',') ++i;
    }
    return out;
}

// What a source line says about sections: the directive word, or empty for an instruction.
struct SourceKind {
    std::string_view directive;  // ".byte", ".sect", ... ; empty for an instruction
    std::string_view argument;   // the first word after it
};

SourceKind classify(std::string_view source) {
    std::vector<std::string_view> w = source_words(source);
    std::size_t k = 0;
    if (k < w.size() && w[k].size() > 1 && w[k].back() == ':') ++k;  // label
    SourceKind s;
    if (k < w.size() && w[k].front() == '.') {
        s.directive = w[k];
        if (k + 1 < w.size()) s.argument = w[k + 1];
    }
    return s;
}

std::string section_name(std::string_view arg) {
    std::string name(arg);
    name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
    return name;
}

// Keeps track of the section the assembler is filling, from the directives of the source.
class SectionTracker {
public:
    const std::string& current() const { return current_; }
    void apply(const SourceKind& s) {
        std::string_view d = s.directive;
        if (d == ".sect" || d == ".section") {
            if (!s.argument.empty()) enter(section_name(s.argument));
        } else if (d == ".text" || d == ".data" || d == ".bss") {
            enter(std::string(d));
        } else if (d == ".pushsection") {
            stack_.push_back(current_);
            if (!s.argument.empty()) enter(section_name(s.argument));
        } else if (d == ".popsection") {
            if (!stack_.empty()) {
                enter(stack_.back());
                stack_.pop_back();
            }
        } else if (d == ".previous") {
            std::swap(current_, previous_);
        }
    }

private:
    void enter(std::string name) {
        previous_ = current_;
        current_ = std::move(name);
    }
    std::string current_ = ".text";
    std::string previous_ = ".text";
    std::vector<std::string> stack_;
};

// The object code of one section, as the listing shows it.
struct SectionCode {
    std::string name;
    struct Byte {
        uint32_t offset;
        uint8_t value;
    };
    std::vector<Byte> all;      // every byte shown
    std::vector<Byte> opcodes;  // the opcode (and prebyte) of each instruction: never relocated
    uint32_t end = 0;           // one past the highest offset
};

bool prebyte(uint8_t b) { return b == 0x18 || b == 0x1A || b == 0xCD; }

// A symbol of the listing's table: "file.s:25     .text:00000000 _start".
struct Symbol {
    std::string section;  // "*ABS*" for an absolute value
    uint32_t offset;
};

std::optional<std::pair<std::string, Symbol>> parse_symbol_line(std::string_view line) {
    std::vector<std::string_view> w;
    for (std::size_t i = 0; i < line.size();) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
        if (i > start) w.push_back(line.substr(start, i - start));
    }
    if (w.size() != 3 || w[0].find(':') == std::string_view::npos) return std::nullopt;
    std::size_t colon = w[1].rfind(':');
    if (colon == std::string_view::npos || colon == 0 || colon + 1 >= w[1].size()) return std::nullopt;
    uint32_t v = 0;
    for (char c : w[1].substr(colon + 1)) {
        if (!is_hex(c)) return std::nullopt;
        v = v << 4 | unsigned(hex_value(c));
    }
    return std::pair{std::string(w[2]), Symbol{std::string(w[1].substr(0, colon)), v}};
}

// A ".word a, b+2, 0x10" line of a data section: its operands and where its bytes are kept.
struct WordLine {
    std::size_t section;
    std::size_t first;  // index of its first byte in the section's `all`
    std::size_t count;  // bytes shown
    std::vector<std::string> operands;
};

// The value of a ".word" operand, when it is a number or a symbol (plus or minus a number) whose
// section has been placed.
std::optional<uint16_t> word_value(std::string_view op, const std::map<std::string, Symbol>& symbols,
                                   const std::map<std::string, uint16_t>& bases) {
    auto number = [](std::string_view t) -> std::optional<uint32_t> {
        if (t.empty()) return std::nullopt;
        int radix = 10;
        if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
            radix = 16;
            t.remove_prefix(2);
        } else if (t[0] == '$') {
            radix = 16;
            t.remove_prefix(1);
        }
        if (t.empty()) return std::nullopt;
        uint32_t v = 0;
        for (char c : t) {
            int d = radix == 16 ? (is_hex(c) ? hex_value(c) : -1) : (c >= '0' && c <= '9' ? c - '0' : -1);
            if (d < 0) return std::nullopt;
            v = v * uint32_t(radix) + uint32_t(d);
        }
        return v;
    };
    std::size_t split = op.find_first_of("+-", 1);
    std::string_view name = op.substr(0, split);
    int32_t addend = 0;
    if (split != std::string_view::npos) {
        std::optional<uint32_t> a = number(op.substr(split + 1));
        if (!a) return std::nullopt;
        addend = op[split] == '-' ? -int32_t(*a) : int32_t(*a);
    }
    if (std::optional<uint32_t> n = number(name)) return uint16_t(*n + uint32_t(addend));
    auto sym = symbols.find(std::string(name));
    if (sym == symbols.end()) return std::nullopt;
    uint32_t base = 0;
    if (sym->second.section != "*ABS*") {
        auto b = bases.find(sym->second.section);
        if (b == bases.end()) return std::nullopt;
        base = b->second;
    }
    return uint16_t(base + sym->second.offset + uint32_t(addend));
}

bool never_loaded(const std::string& name) {
    return name == ".bss" || name == ".sbss" || name.rfind(".bss.", 0) == 0;
}

// Finds the base at which a section's bytes best agree with memory. Every byte must lie in
// loaded memory not taken by another section; in a section of code every opcode must agree (its
// operands may have been relocated), in one of data only at least half of the bytes. Two equally
// good bases leave the section unplaced.
SectionPlacement place(const SectionCode& sec, const std::array<uint8_t, 65536>& mem,
                       const std::vector<uint8_t>& usable) {
    SectionPlacement p;
    p.name = sec.name;
    p.code = !sec.opcodes.empty();
    p.bytes = sec.all.size();
    if (sec.all.empty() || sec.end > 0x10000) return p;

    std::size_t best = 0, ties = 0;
    uint32_t best_base = 0;
    std::size_t n = sec.all.size();
    bool code = p.code;
    for (uint32_t base = 0; base + sec.end <= 0x10000; ++base) {
        bool ok = true;
        for (const SectionCode::Byte& b : sec.opcodes) {
            uint32_t a = base + b.offset;
            if (mem[a] != b.value || !usable[a]) {
                ok = false;
                break;
            }
        }
        if (!ok) continue;
        std::size_t agree = 0, missed = 0;
        for (const SectionCode::Byte& b : sec.all) {
            uint32_t a = base + b.offset;
            if (!usable[a]) {
                ok = false;
                break;
            }
            if (mem[a] == b.value) {
                ++agree;
            } else if (++missed > n - best) {
                ok = false;  // cannot reach the best so far
                break;
            }
        }
        if (!ok || (!code && agree * 2 < n)) continue;
        if (agree > best) {
            best = agree;
            best_base = base;
            ties = 0;
        } else if (agree == best) {
            ++ties;
        }
    }
    if (best > 0 && ties == 0) {
        p.placed = true;
        p.base = uint16_t(best_base);
        p.agreeing = best;
    }
    return p;
}

}  // namespace

ListingLayout detect_layout(std::string_view text, ListingLayout requested) {
    LineCursor cur{text};
    std::size_t start;
    std::string_view line;
    while (cur.next(start, line)) {
        GasLine g = parse_gas_line(line);
        if (g.kind == GasLine::code && g.padded_number) return ListingLayout::debian;
    }
    return requested;
}

std::size_t ListingIndex::build(std::string text, ListingLayout requested, const LoadedImage* image,
                                const ListingProgress& progress) {
    release();
    text_ = std::move(text);
    open_ = true;
    layout_ = detect_layout(text_, requested);
    address_.reserve(block);
    offset_.reserve(block);
    first_.assign(0x10000, -1);
    if (layout_ == ListingLayout::debian)
        index_debian(image, progress);
    else
        index_fixed(progress);
    return size();
}

bool ListingIndex::index(const std::string& path, ListingLayout requested, const LoadedImage* image,
                         const ListingProgress& progress) {
    release();
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return false;
    build(std::move(text).str(), requested, image, progress);
    path_ = path;
    return true;
}

void ListingIndex::release() {
    text_.clear();
    text_.shrink_to_fit();
    path_.clear();
    address_ = {};
    offset_ = {};
    first_ = {};
    sections_.clear();
    open_ = false;
    in_sync_ = true;
    pass_ = 1;
    layout_ = ListingLayout::standard;
}

std::string_view ListingIndex::line(std::size_t n) const {
    std::size_t start = offset_.at(n);
    std::string_view rest = std::string_view(text_).substr(start);
    std::string_view l = rest.substr(0, rest.find('\n'));
    if (!l.empty() && l.back() == '\r') l.remove_suffix(1);
    return l;
}

void ListingIndex::add(uint16_t addr, std::size_t pos) {
    int32_t n = int32_t(address_.size());
    address_.push_back(addr);
    offset_.push_back(pos);
    if (first_[addr] < 0) first_[addr] = n;
    if (address_.size() == std::size_t(pass_) * block) {
        ++pass_;
        address_.reserve(std::size_t(pass_) * block);
        offset_.reserve(std::size_t(pass_) * block);
    }
}

void ListingIndex::index_fixed(const ListingProgress& progress) {
    std::size_t divisor = std::max<std::size_t>(1, count_lines(text_) / 16);
    LineCursor cur{text_};
    std::size_t start, count = 0;
    std::string_view line;
    while (cur.next(start, line)) {
        if (progress) progress(++count, divisor);
        if (std::optional<uint16_t> a = fixed_layout_address(line, layout_)) add(*a, start);
    }
}

void ListingIndex::index_debian(const LoadedImage* image, const ListingProgress& progress) {
    struct Entry {
        std::size_t section;
        uint32_t offset;
        std::size_t pos;
    };
    std::vector<Entry> entries;
    std::vector<WordLine> words;
    std::map<std::string, Symbol> symbols;
    std::vector<SectionCode> code;
    std::map<std::string, std::size_t> by_name;
    SectionTracker tracker;

    std::size_t divisor = std::max<std::size_t>(1, count_lines(text_) / 16);
    LineCursor cur{text_};
    std::size_t start, count = 0;
    std::string_view line;
    SectionCode* last = nullptr;  // the section the previous code line belongs to
    bool last_words = false;      // and that line was a ".word" line
    uint32_t next_offset = 0;     // where its continuation bytes go
    while (cur.next(start, line)) {
        if (progress) progress(++count, divisor);
        GasLine g = parse_gas_line(line);
        if (g.kind == GasLine::continuation) {
            if (last) {
                for (uint8_t b : g.bytes) last->all.push_back({next_offset++, b});
                if (last_words) words.back().count += g.bytes.size();
            }
            if (last) last->end = std::max(last->end, next_offset);
            continue;
        }
        last = nullptr;
        if (g.kind == GasLine::source_only) {
            tracker.apply(classify(g.source));
            continue;
        }
        if (g.kind != GasLine::code) {
            if (auto sym = parse_symbol_line(line)) symbols.insert(*sym);
            continue;
        }

        SourceKind kind = classify(g.source);
        tracker.apply(kind);
        auto [it, fresh] = by_name.try_emplace(tracker.current(), code.size());
        if (fresh) code.push_back(SectionCode{tracker.current(), {}, {}, 0});
        SectionCode& sec = code[it->second];
        bool word_line = kind.directive == ".word" || kind.directive == ".addr" || kind.directive == ".short";
        if (word_line) {
            std::vector<std::string_view> w = source_words(g.source);
            auto d = std::find(w.begin(), w.end(), kind.directive);
            words.push_back({it->second, sec.all.size(), g.bytes.size(), {}});
            for (auto k = d + 1; k != w.end(); ++k) words.back().operands.emplace_back(*k);
        }
        for (std::size_t k = 0; k < g.bytes.size(); ++k) sec.all.push_back({g.offset + uint32_t(k), g.bytes[k]});
        if (kind.directive.empty()) {
            sec.opcodes.push_back({g.offset, g.bytes[0]});
            if (prebyte(g.bytes[0]) && g.bytes.size() > 1) sec.opcodes.push_back({g.offset + 1, g.bytes[1]});
        }
        next_offset = g.offset + uint32_t(g.bytes.size());
        sec.end = std::max(sec.end, next_offset);
        last = &sec;
        last_words = word_line;
        entries.push_back({it->second, g.offset, start});
    }

    sections_.assign(code.size(), SectionPlacement{});
    for (std::size_t s = 0; s < code.size(); ++s) {
        sections_[s].name = code[s].name;
        sections_[s].code = !code[s].opcodes.empty();
        sections_[s].bytes = code[s].all.size();
    }
    if (image && image->read) {
        auto mem = std::make_unique<std::array<uint8_t, 65536>>();
        std::vector<uint8_t> usable(0x10000);
        for (uint32_t a = 0; a < 0x10000; ++a) {
            (*mem)[a] = image->read(uint16_t(a));
            usable[a] = !image->loaded || image->loaded(uint16_t(a));
        }
        // Largest sections first: they are placed most surely and keep the small ones off
        // the addresses they occupy.
        std::vector<std::size_t> order(code.size());
        for (std::size_t s = 0; s < order.size(); ++s) order[s] = s;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) {
            return code[x].all.size() > code[y].all.size();
        });
        // Code first; then data, whose address words can be worked out once the sections
        // they point into are placed (the listing shows them before linking).
        std::map<std::string, uint16_t> bases;
        for (bool want_code : {true, false}) {
            for (std::size_t s : order) {
                if (never_loaded(code[s].name) || code[s].opcodes.empty() != !want_code) continue;
                if (!want_code) {
                    for (const WordLine& w : words) {
                        if (w.section != s || w.count != 2 * w.operands.size()) continue;
                        for (std::size_t k = 0; k < w.operands.size(); ++k) {
                            std::optional<uint16_t> v = word_value(w.operands[k], symbols, bases);
                            if (!v) continue;
                            code[s].all[w.first + 2 * k].value = uint8_t(*v >> 8);
                            code[s].all[w.first + 2 * k + 1].value = uint8_t(*v);
                        }
                    }
                }
                sections_[s] = place(code[s], *mem, usable);
                if (!sections_[s].placed) continue;
                bases[code[s].name] = sections_[s].base;
                for (const SectionCode::Byte& b : code[s].all) usable[sections_[s].base + b.offset] = 0;
            }
        }
    }
    for (const SectionPlacement& p : sections_)
        if (p.code && !p.placed) in_sync_ = false;

    for (const Entry& e : entries) {
        const SectionPlacement& p = sections_[e.section];
        if (p.placed) add(uint16_t(p.base + e.offset), e.pos);
    }
}

std::size_t map_file(ListingIndex& index, const std::string& s19_path, bool pe_mode,
                     const LoadedImage& image, Host& host, const ListingProgress& progress) {
    index.release();
    std::optional<std::string> lst = find_case_insensitive(listing_name(s19_path));
    if (!lst) return 0;
    if (!index.index(*lst, pe_mode ? ListingLayout::pe : ListingLayout::standard, &image, progress))
        return 0;
    bool out_of_sync;
    if (index.layout() == ListingLayout::debian) {
        out_of_sync = !index.in_sync();
    } else {
        namespace fs = std::filesystem;
        using std::chrono::duration_cast;
        using std::chrono::seconds;
        std::error_code e1, e2;
        auto t_lst = fs::last_write_time(*lst, e1);
        auto t_s19 = fs::last_write_time(s19_path, e2);
        out_of_sync = !e1 && !e2 &&
                      duration_cast<seconds>(t_lst.time_since_epoch()) !=
                          duration_cast<seconds>(t_s19.time_since_epoch());
    }
    if (out_of_sync) host.error_panel(listing_out_of_sync, PanelKind::warning);
    return index.size();
}

}  // namespace korvu
