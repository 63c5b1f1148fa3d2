/*
 * Cuts one listing line into label, opcode, operand and comment words. `parse` trims the line end,
 * turns away lines without an instruction, takes the layout's source part from `source_text` and
 * hands out its blank-separated words in order. `check_single_byte` decides whether the word after
 * the opcode is an operand or already comment. Nothing is kept between calls.
 */
#include "loader/source_line.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

namespace korvu {

namespace {

// Every 68HC11 mnemonic without an operand.
constexpr std::array<std::string_view, 73> single_byte_mnemonics = {
    "ABA",  "ABX",  "ABY",  "ASLA", "ASLB", "ASLD", "ASRA", "ASRB", "CBA",  "CLC",  "CLI",
    "CLRA", "CLRB", "CLV",  "COMA", "COMB", "DAA",  "DECA", "DECB", "DES",  "DEX",  "DEY",
    "FDIV", "IDIV", "INCA", "INCB", "INS",  "INX",  "INY",  "LSLA", "LSLB", "LSLD", "LSRA",
    "LSRB", "LSRD", "MUL",  "NEGA", "NEGB", "NOP",  "PSHA", "PSHB", "PSHX", "PSHY", "PULA",
    "PULB", "PULX", "PULY", "ROLA", "ROLB", "RORA", "RORB", "RTI",  "RTS",  "SBA",  "SEC",
    "SEI",  "SEV",  "STOP", "SWI",  "TAB",  "TAP",  "TBA",  "TEST", "TPA",  "TSTA", "TSTB",
    "TSX",  "TSY",  "TXS",  "TYS",  "WAI",  "XGDX", "XGDY",
};

// Both columns count from 0, so they serve directly as string offsets.
constexpr std::size_t standard_source_column = 29;
constexpr std::size_t pe_source_column = 22;
const std::string no_field(8, ' ');

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && text[i] == ' ') ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ') ++i;
        // Trailing blanks leave `start` at the end of the text; the test keeps them from adding an
        // empty word.
        if (i > start) out.emplace_back(text.substr(start, i - start));
    }
    return out;
}

}  // namespace

// The result is a view into `line`, valid only as long as the caller's text is.
std::string_view source_text(std::string_view line, ListingLayout layout) {
    std::size_t start = 0;
    switch (layout) {
    case ListingLayout::standard: start = standard_source_column; break;
    case ListingLayout::pe: start = pe_source_column; break;
    case ListingLayout::debian: {
        std::size_t tab = line.find('\t');
        // Only the first tab separates the listing's columns from the source; later tabs belong to
        // the source.
        if (tab == std::string_view::npos) return {};
        start = tab + 1;
        break;
    }
    }
    if (start >= line.size()) return {};
    return line.substr(start);
}

std::optional<SourceFields> parse(std::string_view line, ListingLayout layout, std::string_view step_text) {
    std::size_t end = line.find_first_of("\r\n");
    if (end != std::string_view::npos) line = line.substr(0, end);
    if (line.size() < 7 || starts_with(line, "Assemb") || starts_with(line, "(c) Moto"))
        return std::nullopt;

    std::string text(source_text(line, layout));
    // A comment line: "*" in the standard source column (in both Motorola layouts), or a
    // comment at the start of the Debian assembler's source.
    const bool comment = layout == ListingLayout::debian
                             ? !text.empty() && (text[0] == '*' || text[0] == ';')
                             : line.size() > standard_source_column && line[standard_source_column] == '*';
    if (comment) return std::nullopt;
    if (text.size() < 3) return std::nullopt;
    // Must precede the label test and `words`, which both know only the blank as separator.
    std::replace(text.begin(), text.end(), '\t', ' ');

    std::vector<std::string> w = words(text);
    SourceFields f;
    std::size_t next = 0;
    // A label starts in the first source column: "LOOP LDAA #5 get it" gives LOOP, LDAA, #5 and
    // "get it ", while " INX next" gives a blank label, INX, a blank operand and "next ".
    if (text[0] == ' ') {
        f.label = no_field;
    } else {
        // The first character is no blank here, so `w` holds at least one word.
        f.label = w[next++];
    }
    if (next < w.size()) f.opcode = w[next++];
    if (check_single_byte(f.opcode)) {
        f.operand = no_field;
    } else if (next < w.size()) {
        f.operand = w[next++];
    }
    // Replaced only after the operand was chosen, since that choice needs the real mnemonic.
    if (step_text.size() > 5 && step_text[0] == 'E' && step_text[5] == ':') f.opcode = "--ERROR--";
    for (; next < w.size(); ++next) f.comment += w[next] + ' ';
    return f;
}

bool check_single_byte(std::string_view mnemonic) {
    // No table entry is longer than four letters.
    if (mnemonic.size() > 4) return false;
    std::string upper(mnemonic);
    to_caps(upper);
    return std::find(single_byte_mnemonics.begin(), single_byte_mnemonics.end(), upper) !=
           single_byte_mnemonics.end();
}

void to_caps(std::string& text) {
    // The cast matters: `std::toupper` is undefined for negative values, which a plain `char`
    // above 127 can have.
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace korvu
