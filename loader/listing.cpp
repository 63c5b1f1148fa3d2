#include "loader/listing.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <system_error>

#include "cpu/machine.h"
#include "loader/elf.h"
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

// The address of a line of the standard layout that shows one but no object code (RMB, a label
// alone, or an EQU's value), or nothing.
std::optional<uint16_t> data_address(std::string_view line, ListingLayout layout) {
    if (layout != ListingLayout::standard || !is_blank(at(line, 4)) || !is_blank(at(line, 9)) ||
        !is_blank(at(line, 10)))
        return std::nullopt;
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
    if (k < w.size() && !w[k].empty() && w[k].front() == '.') {  // ",x" starts with an empty word
        s.directive = w[k];
        if (k + 1 < w.size()) s.argument = w[k + 1];
    }
    return s;
}

// The label a source text defines: its first word when that starts the text in the fixed
// layouts, or ends in a colon in m68hc11-as's; `alone` when nothing but a comment follows.
struct SourceLabel {
    std::string_view name;
    bool alone = false;
};

SourceLabel source_label(std::string_view source, ListingLayout layout) {
    SourceLabel l;
    std::vector<std::string_view> w = source_words(source);
    if (w.empty()) return l;
    std::string_view name = w[0];
    if (name.empty()) return l;  // a text that begins with a comma
    if (layout == ListingLayout::debian) {
        if (name.size() < 2 || name.back() != ':') return l;
    } else if (source.empty() || is_blank(source[0]) || source[0] == '*') {
        return l;
    }
    if (name.back() == ':') name.remove_suffix(1);
    // Local labels of m68hc11-as ("1:") and anything that could not be a name.
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) || name[0] == '*') return l;
    l.name = name;
    // ",x" after the label starts with an empty word: an operand, so not alone.
    l.alone = w.size() == 1 || (!w[1].empty() && (w[1][0] == '*' || w[1][0] == ';'));
    return l;
}

// True for a source line that gives its label a value (EQU, SET, "="), not a place.
bool defines_value(std::string_view source) {
    std::vector<std::string_view> w = source_words(source);
    if (w.size() < 2) return false;
    std::string op(w[1]);
    std::transform(op.begin(), op.end(), op.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return op == "equ" || op == "set" || op == "=";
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
        uint64_t offset;  // an 8-digit offset plus the bytes of its line must not wrap
        uint8_t value;
    };
    std::vector<Byte> all;      // every byte shown
    std::vector<Byte> opcodes;  // the opcode (and prebyte) of each instruction: never relocated
    uint64_t end = 0;           // one past the highest offset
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
    uint32_t addend = 0;  // modulo 2^32, like the address arithmetic it feeds
    if (split != std::string_view::npos) {
        std::optional<uint32_t> a = number(op.substr(split + 1));
        if (!a) return std::nullopt;
        addend = op[split] == '-' ? 0u - *a : *a;
    }
    if (std::optional<uint32_t> n = number(name)) return uint16_t(*n + addend);
    auto sym = symbols.find(std::string(name));
    if (sym == symbols.end()) return std::nullopt;
    uint32_t base = 0;
    if (sym->second.section != "*ABS*") {
        auto b = bases.find(sym->second.section);
        if (b == bases.end()) return std::nullopt;
        base = b->second;
    }
    return uint16_t(base + sym->second.offset + addend);
}

bool never_loaded(const std::string& name) {
    return name == ".bss" || name == ".sbss" || name.rfind(".bss.", 0) == 0;
}

// Memory as the placement sees it: its bytes, the addresses a section may still take, and for
// each byte value a bit set of where memory holds it.
class PlacementMemory {
public:
    static constexpr std::size_t words = 0x10000 / 64;
    using Bits = std::array<uint64_t, words>;

    explicit PlacementMemory(const LoadedImage& image) {
        if (image.bytes)
            std::copy_n(image.bytes, 0x10000, mem_.begin());
        else
            for (uint32_t a = 0; a < 0x10000; ++a) mem_[a] = image.read(uint16_t(a));
        if (!image.loaded) {
            usable_bits_.fill(~uint64_t(0));
        } else if (image.loaded_by_page) {
            for (uint32_t page = 0; page < 0x100; ++page)
                if (image.loaded(uint16_t(page << 8)))
                    std::fill_n(usable_bits_.begin() + page * 4, 4, ~uint64_t(0));  // 4 words of 64 a page
        } else {
            for (uint32_t a = 0; a < 0x10000; ++a)
                if (image.loaded(uint16_t(a))) usable_bits_[a / 64] |= uint64_t(1) << (a % 64);
        }
        // The addresses a section may take, sorted by the value they hold; a value's bit set is
        // made from its run when first asked for, since a placement asks for few of the 256. No
        // section lies where nothing was loaded, so those addresses are left out from the start.
        for_each_usable([&](uint32_t a) { ++occurrences_[mem_[a]]; });
        for (unsigned v = 0; v < 256; ++v) first_[v + 1] = first_[v] + occurrences_[v];
        by_value_.resize(first_[256]);
        std::array<uint32_t, 257> next = first_;
        for_each_usable([&](uint32_t a) { by_value_[next[mem_[a]]++] = uint16_t(a); });
    }
    template <class F>
    void for_each_usable(F f) const {
        for (std::size_t w = 0; w < words; ++w)
            for (uint64_t b = usable_bits_[w]; b; b &= b - 1) f(uint32_t(w * 64 + std::size_t(std::countr_zero(b))));
    }
    uint8_t byte(uint32_t a) const { return mem_[a]; }
    bool usable(uint32_t a) const { return usable_bits_[a / 64] >> (a % 64) & 1; }
    void take(uint32_t a) { usable_bits_[a / 64] &= ~(uint64_t(1) << (a % 64)); }
    const Bits& holding(uint8_t value) const {
        std::unique_ptr<Bits>& bits = holding_[value];
        if (!bits) {
            bits = std::make_unique<Bits>();
            for (uint32_t k = first_[value]; k < first_[value + 1]; ++k) {
                const uint16_t a = by_value_[k];
                (*bits)[a / 64] |= uint64_t(1) << (a % 64);
            }
        }
        return *bits;
    }
    uint32_t occurrences(uint8_t value) const { return occurrences_[value]; }
    const Bits& usable_bits() const { return usable_bits_; }

    // The 64 bits of `b` from bit `pos` on; none past the end.
    static uint64_t bits_at(const Bits& b, std::size_t pos) {
        std::size_t q = pos / 64, r = pos % 64;
        uint64_t lo = q < words ? b[q] >> r : 0;
        uint64_t hi = r != 0 && q + 1 < words ? b[q + 1] << (64 - r) : 0;
        return lo | hi;
    }

private:
    std::array<uint8_t, 65536> mem_{};
    Bits usable_bits_{};
    std::array<uint32_t, 256> occurrences_{};
    std::array<uint32_t, 257> first_{};      // where each value's addresses begin in by_value_
    std::vector<uint16_t> by_value_;
    mutable std::array<std::unique_ptr<Bits>, 256> holding_;
};

// Set bits of a word, without the library call a build for any x86-64 makes of std::popcount.
std::size_t bit_count(uint64_t v) {
    v = v - (v >> 1 & 0x5555555555555555u);
    v = (v & 0x3333333333333333u) + (v >> 2 & 0x3333333333333333u);
    v = (v + (v >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return std::size_t(v * 0x0101010101010101u >> 56);
}

// Bases a section may still have, 64 to a word, narrowed one condition at a time: memory at
// base + offset is in a bit set (holds a given value, or may be taken).
class BaseSet {
public:
    using Bits = PlacementMemory::Bits;
    explicit BaseSet(std::size_t last_base) : lo_(0), hi_(last_base / 64 + 1), alive_(last_base + 1) {
        for (std::size_t w = 0; w < hi_; ++w) bits_[w] = ~uint64_t(0);
        if (last_base % 64 != 63) bits_[last_base / 64] = (uint64_t(1) << (last_base % 64 + 1)) - 1;
    }
    void narrow(const Bits& holds, uint64_t offset) {
        std::size_t count = 0, lo = hi_, hi = lo_;
        for (std::size_t w = lo_; w < hi_; ++w) {
            bits_[w] &= PlacementMemory::bits_at(holds, w * 64 + offset);
            if (bits_[w]) {
                count += bit_count(bits_[w]);
                lo = std::min(lo, w);
                hi = w + 1;
            }
        }
        lo_ = lo, hi_ = std::max(lo, hi), alive_ = count;
    }
    // Whether trying the bases one by one costs less than a further narrowing.
    bool sparse() const { return alive_ <= hi_ - lo_; }
    std::size_t alive() const { return alive_; }
    std::size_t lo() const { return lo_; }
    std::size_t hi() const { return hi_; }
    uint64_t word(std::size_t w) const { return bits_[w]; }
    template <class Keep>
    void keep_if(Keep keep) {
        alive_ = 0;
        for (std::size_t w = lo_; w < hi_; ++w) {
            for (uint64_t b = bits_[w]; b; b &= b - 1) {
                const int bit = std::countr_zero(b);
                if (!keep(uint32_t(w * 64 + std::size_t(bit)))) bits_[w] &= ~(uint64_t(1) << bit);
            }
            alive_ += bit_count(bits_[w]);
        }
    }
    std::vector<uint32_t> list() const {
        std::vector<uint32_t> out;
        out.reserve(alive_);
        for (std::size_t w = lo_; w < hi_; ++w)
            for (uint64_t b = bits_[w]; b; b &= b - 1) out.push_back(uint32_t(w * 64 + std::size_t(std::countr_zero(b))));
        return out;
    }

private:
    Bits bits_{};
    std::size_t lo_, hi_;  // the words that can still hold a base
    std::size_t alive_;
};

// Finds the base at which a section's bytes best agree with memory. Every byte must lie in
// loaded memory not taken by another section; in a section of code every opcode must agree (its
// operands may have been relocated), in one of data only at least half of the bytes. Two equally
// good bases leave the section unplaced.
//
// The bases are narrowed as bit sets by each opcode's value and each byte's address, and tried
// one by one once few are left. Memory that repeats itself (unrolled code, a blank EEPROM) can
// keep many bases alive to the end: a base where every byte agrees is then looked for the same
// way, and failing that the agreement of all bases is counted at once with bit-sliced counters.
// The cost stays linear in the section's bytes.
SectionPlacement place(const SectionCode& sec, const PlacementMemory& memory) {
    SectionPlacement p;
    p.name = sec.name;
    p.code = !sec.opcodes.empty();
    p.bytes = sec.all.size();
    if (sec.all.empty() || sec.end > 0x10000) return p;
    const std::size_t n = sec.all.size();
    const bool code = p.code;

    std::size_t best = 0, ties = 0;
    uint32_t best_base = 0;
    auto consider = [&](uint32_t base, std::size_t agree) {
        if (!code && agree * 2 < n) return;
        if (agree > best) {
            best = agree;
            best_base = base;
            ties = 0;
        } else if (agree == best) {
            ++ties;
        }
    };
    auto result = [&] {
        if (best > 0 && ties == 0) {
            p.placed = true;
            p.base = uint16_t(best_base);
            p.agreeing = best;
        }
        return p;
    };
    // The opcodes that memory holds least often narrow the bases most.
    std::vector<SectionCode::Byte> opcodes = sec.opcodes;
    std::stable_sort(opcodes.begin(), opcodes.end(), [&](const SectionCode::Byte& x, const SectionCode::Byte& y) {
        return memory.occurrences(x.value) < memory.occurrences(y.value);
    });
    // One base, byte by byte: every opcode agrees, every byte is usable; how many agree.
    auto try_base = [&](uint32_t base) {
        for (const SectionCode::Byte& b : opcodes) {
            const uint32_t a = base + uint32_t(b.offset);
            if (memory.byte(a) != b.value || !memory.usable(a)) return;
        }
        std::size_t agree = 0, missed = 0;
        for (const SectionCode::Byte& b : sec.all) {
            const uint32_t a = base + uint32_t(b.offset);
            if (!memory.usable(a)) return;
            if (memory.byte(a) == b.value)
                ++agree;
            else if (++missed > n - best)
                return;  // cannot reach the best so far
        }
        consider(base, agree);
    };

    BaseSet bases(0x10000 - std::size_t(sec.end));
    std::size_t step = 0;
    for (; step < opcodes.size() && !bases.sparse(); ++step)
        bases.narrow(memory.holding(opcodes[step].value), opcodes[step].offset);
    auto one_by_one = [&] {
        for (uint32_t base : bases.list()) {
            try_base(base);
            if (best == n && ties > 0) break;  // two bases where every byte agrees
        }
        return result();
    };
    if (step < opcodes.size() || bases.alive() == 0) return one_by_one();

    // Every byte usable. A section's bytes mostly lie in a few runs of addresses: a base keeps
    // them all usable when the usable run at the start of each is long enough.
    std::vector<uint64_t> offsets;
    offsets.reserve(n);
    for (const SectionCode::Byte& b : sec.all) offsets.push_back(b.offset);
    std::sort(offsets.begin(), offsets.end());
    offsets.erase(std::unique(offsets.begin(), offsets.end()), offsets.end());
    std::vector<std::pair<uint32_t, uint32_t>> runs;  // offset, length
    for (uint64_t o : offsets) {
        if (!runs.empty() && runs.back().first + runs.back().second == o)
            ++runs.back().second;
        else
            runs.emplace_back(uint32_t(o), 1);
    }
    if (bases.alive() * runs.size() <= (bases.hi() - bases.lo()) * n) {
        std::vector<uint32_t> usable_run(0x10001, 0);  // usable addresses from each one on
        for (uint32_t a = 0x10000; a-- > 0;) usable_run[a] = memory.usable(a) ? usable_run[a + 1] + 1 : 0;
        bases.keep_if([&](uint32_t base) {
            for (const auto& [o, length] : runs)
                if (usable_run[base + o] < length) return false;
            return true;
        });
    } else {
        for (std::size_t k = 0; k < n && bases.alive() > 0; ++k) {
            if (bases.sparse()) return one_by_one();
            bases.narrow(memory.usable_bits(), sec.all[k].offset);
        }
    }
    if (bases.sparse()) return one_by_one();

    // Many bases where every opcode agrees and every byte is usable. One where every byte
    // agrees is the best there can be; two of them tie.
    BaseSet perfect = bases;
    std::size_t k = 0;
    for (; k < n && !perfect.sparse(); ++k) perfect.narrow(memory.holding(sec.all[k].value), sec.all[k].offset);
    for (uint32_t base : perfect.list()) {
        bool all = true;
        for (std::size_t j = k; j < n && all; ++j)
            all = memory.byte(base + uint32_t(sec.all[j].offset)) == sec.all[j].value;
        if (all) consider(base, n);
        if (ties > 0) break;
    }
    if (best == n) return result();

    // Count how many bytes agree at each base, all bases at once, one bit plane of the count per
    // word of bases.
    const std::size_t planes = std::size_t(std::bit_width(n));
    const std::size_t lo = bases.lo(), hi = bases.hi();
    std::vector<uint64_t> count((hi - lo) * planes);
    for (const SectionCode::Byte& b : sec.all) {
        const PlacementMemory::Bits& holds = memory.holding(b.value);
        for (std::size_t w = lo; w < hi; ++w) {
            uint64_t carry = bases.word(w) & PlacementMemory::bits_at(holds, w * 64 + b.offset);
            for (uint64_t* c = &count[(w - lo) * planes]; carry; ++c) {
                const uint64_t next = *c & carry;
                *c ^= carry;
                carry = next;
            }
        }
    }
    for (uint32_t base : bases.list()) {
        const uint64_t* c = &count[(base / 64 - lo) * planes];
        std::size_t agree = 0;
        for (std::size_t j = 0; j < planes; ++j) agree |= std::size_t(c[j] >> (base % 64) & 1) << j;
        consider(base, agree);
    }
    return result();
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
    source_name_.clear();
    address_ = {};
    offset_ = {};
    first_.clear();
    sections_.clear();
    labels_.clear();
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
    if (first_[addr] == 0) first_[addr] = n + 1;
    if (address_.size() == std::size_t(pass_) * block) {
        ++pass_;
        address_.reserve(std::size_t(pass_) * block);
        offset_.reserve(std::size_t(pass_) * block);
    }
}

const ListingLabel* ListingIndex::find_label(std::string_view name) const {
    if (!name.empty() && name.back() == ':') name.remove_suffix(1);
    for (const ListingLabel& l : labels_)
        if (l.name == name) return &l;
    return nullptr;
}

void ListingIndex::define_label(std::string_view name, uint16_t addr, bool equate) {
    if (!find_label(name)) labels_.push_back({std::string(name), addr, true, equate});
}

void ListingIndex::add_label(std::string_view name, uint16_t addr, bool placed) {
    if (!find_label(name)) labels_.push_back({std::string(name), addr, placed});
}

void ListingIndex::index_fixed(const ListingProgress& progress) {
    std::size_t divisor = std::max<std::size_t>(1, count_lines(text_) / 16);
    LineCursor cur{text_};
    std::size_t start, count = 0;
    std::string_view line;
    std::vector<std::string_view> waiting;  // labels alone on their lines, before the next code
    while (cur.next(start, line)) {
        if (progress) progress(++count, divisor);
        SourceLabel label = source_label(source_text(line, layout_), layout_);
        if (std::optional<uint16_t> a = fixed_layout_address(line, layout_)) {
            add(*a, start);
            for (std::string_view name : waiting) add_label(name, *a, true);
            waiting.clear();
            if (!label.name.empty()) add_label(label.name, *a, true);
        } else if (std::optional<uint16_t> place = data_address(line, layout_); place && !label.name.empty()) {
            // A label of reserved memory, or alone with the address it names (korvu-as lists both).
            if (!defines_value(source_text(line, layout_))) add_label(label.name, *place, true);
        } else if (label.alone) {
            waiting.push_back(label.name);
        }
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
    struct EntryLabel {
        std::string_view name;
        std::size_t entry;  // the code line whose address it names
    };
    std::vector<EntryLabel> entry_labels;
    std::vector<std::string_view> waiting;  // labels alone on their lines, before the next code
    SectionCode* last = nullptr;  // the section the previous code line belongs to
    bool last_words = false;      // and that line was a ".word" line
    uint64_t next_offset = 0;     // where its continuation bytes go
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
            if (SourceLabel l = source_label(g.source, layout_); l.alone) waiting.push_back(l.name);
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
        for (std::size_t k = 0; k < g.bytes.size(); ++k) sec.all.push_back({uint64_t(g.offset) + k, g.bytes[k]});
        if (kind.directive.empty()) {
            sec.opcodes.push_back({g.offset, g.bytes[0]});
            if (prebyte(g.bytes[0]) && g.bytes.size() > 1) sec.opcodes.push_back({uint64_t(g.offset) + 1, g.bytes[1]});
        }
        next_offset = uint64_t(g.offset) + g.bytes.size();
        sec.end = std::max(sec.end, next_offset);
        last = &sec;
        last_words = word_line;
        for (std::string_view name : waiting) entry_labels.push_back({name, entries.size()});
        waiting.clear();
        if (SourceLabel l = source_label(g.source, layout_); !l.name.empty())
            entry_labels.push_back({l.name, entries.size()});
        entries.push_back({it->second, g.offset, start});
    }

    sections_.assign(code.size(), SectionPlacement{});
    for (std::size_t s = 0; s < code.size(); ++s) {
        sections_[s].name = code[s].name;
        sections_[s].code = !code[s].opcodes.empty();
        sections_[s].bytes = code[s].all.size();
    }
    if (image && image->read) {
        PlacementMemory memory(*image);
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
                sections_[s] = place(code[s], memory);
                if (!sections_[s].placed) continue;
                bases[code[s].name] = sections_[s].base;
                for (const SectionCode::Byte& b : code[s].all) memory.take(sections_[s].base + uint32_t(b.offset));
            }
        }
    }
    for (const SectionPlacement& p : sections_)
        if (p.code && !p.placed) in_sync_ = false;

    for (const Entry& e : entries) {
        const SectionPlacement& p = sections_[e.section];
        if (p.placed) add(uint16_t(p.base + e.offset), e.pos);
    }

    // Labels: where the source defines them, then the symbol table, which knows every name of a
    // section (also those a macro or a directive defined) and has the last word on addresses.
    for (const EntryLabel& l : entry_labels) {
        const Entry& e = entries[l.entry];
        const SectionPlacement& p = sections_[e.section];
        add_label(l.name, uint16_t(p.base + e.offset), p.placed);
    }
    for (const auto& entry : symbols) {
        const std::string& name = entry.first;
        const Symbol& sym = entry.second;
        auto sec = by_name.find(sym.section);
        if (sec == by_name.end() || std::isdigit(static_cast<unsigned char>(name[0]))) continue;  // *ABS*: a value
        const SectionPlacement& p = sections_[sec->second];
        const ListingLabel fresh{name, uint16_t(p.base + sym.offset), p.placed};
        auto known = std::find_if(labels_.begin(), labels_.end(), [&](const ListingLabel& l) { return l.name == name; });
        if (known == labels_.end())
            labels_.push_back(fresh);
        else
            *known = fresh;
    }
}

LoadedImage loaded_image(Machine& m) {
    auto loaded = [&m](uint16_t a) { return m.map[a >> 12][(a >> 8) & 15]; };
    if (m.boot_line.size() > 0x100)  // bootstrap mode: the program's first page is the loader's download
        return LoadedImage{[&m](uint16_t a) { return a < 0x100 ? m.boot_line[a + 1u] : m.peek(a); }, loaded, nullptr, true};
    return LoadedImage{[&m](uint16_t a) { return m.peek(a); }, [&m](uint16_t a) { return m.map[a >> 12][(a >> 8) & 15]; },
                       m.memory_bytes(), true};
}

std::size_t map_file(ListingIndex& index, const std::string& s19_path, bool pe_mode,
                     const LoadedImage& image, Host& host, const ListingProgress& progress) {
    index.release();
    const bool elf = is_elf_file(s19_path);
    if (elf && map_elf(index, s19_path, true) > 0) return index.size();
    std::optional<std::string> lst = find_case_insensitive(listing_name(s19_path));
    // An ELF program without a line table or a listing still has its symbols.
    if (!lst && elf) map_elf(index, s19_path, false);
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
