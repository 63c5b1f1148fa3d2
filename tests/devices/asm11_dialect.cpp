/*
 * Rewrites ASM11 source one line at a time, each input line giving exactly one output line. The
 * loop at the end cuts the text and feeds a single Rewriter, which must see the lines in file
 * order, because the scope number and the label of the last RTS carry over from line to line. Each
 * line is split into label, operation, operand and comment, changed according to its operation,
 * and joined again with tabs.
 */
#include "tests/devices/asm11_dialect.h"

#include <cctype>
#include <regex>
#include <utility>

namespace korvu::test {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The code of a line and its comment: the first ';' outside a quoted character or string.
std::pair<std::string, std::string> split_comment(const std::string& line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\'') quoted = !quoted;
        if (line[i] == ';' && !quoted) return {line.substr(0, i), line.substr(i)};
    }
    return {line, ""};
}

// The next blank-separated field of `s` from `i` on (a quoted string keeps its blanks).
std::string field(const std::string& s, std::size_t& i) {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    const std::size_t from = i;
    bool quoted = false;
    while (i < s.size() && (quoted || !std::isspace(static_cast<unsigned char>(s[i])))) {
        if (s[i] == '\'') quoted = !quoted;
        ++i;
    }
    return s.substr(from, i - from);
}

class Rewriter {
public:
    Rewriter(bool main_file, std::string tag) : main_(main_file), tag_(std::move(tag)) {}

    std::string line(const std::string& text) {
        if (text.empty() || text[0] == '*' || text[0] == ';') return text;
        auto [code, comment] = split_comment(text);
        std::size_t i = 0;
        std::string label;
        // Text in the first column is a label unless it starts with '#', so "#ifmain" there is
        // read as an operation. `code` has a first character here, since a line starting with ';'
        // has already returned.
        if (!std::isspace(static_cast<unsigned char>(code[0])) && code[0] != '#') label = field(code, i);
        std::string op = field(code, i);
        while (i < code.size() && std::isspace(static_cast<unsigned char>(code[i]))) ++i;
        std::string operand = code.substr(i);
        while (!operand.empty() && std::isspace(static_cast<unsigned char>(operand.back()))) operand.pop_back();
        const std::string o = lower(op);

        if (o == "proc") {
            // Counted before names() runs below, so a local label on the proc line itself belongs
            // to the new scope.
            ++scope_;
            op.clear();
        } else if (o == "def") {
            op = "equ";
        } else if ((o == "#rom" || o == "#ram" || o == "#data") && !operand.empty()) {
            op = "org";
            // "ORG     $7A" loses its first four characters here and the remaining blanks below,
            // leaving "$7A".
            if (lower(operand.substr(0, 4)) == "org ") operand = operand.substr(4);
            while (!operand.empty() && std::isspace(static_cast<unsigned char>(operand[0]))) operand.erase(0, 1);
        } else if (o == "#ifmain") {
            op = "#if";
            operand = main_ ? "1" : "0";
        } else if (o == "#listoff" || o == "#liston") {
            return comment;
        }
        label = names(label);
        // An operand with a quote stays as it is, so a '?' or "@@" inside a character or string
        // survives.
        if (operand.find('\'') == std::string::npos) operand = names(operand);
        // Resolved before this line's own RTS is noted, so it means an earlier one; with none yet,
        // the operand stays unchanged.
        if (const std::size_t at = operand.find(":AnRTS"); at != std::string::npos && !last_rts_.empty())
            operand.replace(at, 6, last_rts_);
        if (o == "rts") {
            if (label.empty()) label = tag_ + "_RTS" + std::to_string(++rts_count_);
            last_rts_ = label;
        }
        std::string out = label + "\t" + op;
        if (!operand.empty()) out += "\t" + operand;
        if (!comment.empty()) out += "\t" + comment;
        return out;
    }

private:
    // Local labels take their scope's number; a name of the file loses its '?'.
    std::string names(const std::string& s) const {
        static const std::regex local(R"(([A-Za-z_?][A-Za-z0-9_?]*)@@)");
        static const std::regex file_local(R"(\?([A-Za-z_]))");
        // The scope goes first: with tag t in scope 1, "?Loop@@" becomes "?Loop_t1" and then
        // "t_Loop_t1".
        std::string r = std::regex_replace(s, local, "$1_" + tag_ + std::to_string(scope_));
        return std::regex_replace(r, file_local, tag_ + "_$1");
    }

    bool main_;
    std::string tag_;
    int scope_ = 0;
    int rts_count_ = 0;
    std::string last_rts_;
};

}  // namespace

std::string asm11_to_motorola(std::string_view text, bool main_file, const std::string& tag) {
    Rewriter r(main_file, tag);
    std::string out;
    while (!text.empty()) {
        const std::size_t eol = text.find('\n');
        std::string line(text.substr(0, eol));
        text.remove_prefix(eol == std::string_view::npos ? text.size() : eol + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out += r.line(line) + "\n";
    }
    return out;
}

}  // namespace korvu::test
