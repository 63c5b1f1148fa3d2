#include "ui/help_file.h"

#include <algorithm>
#include <charconv>

#include "cpu/format.h"

namespace korvu::ui::help_file {

// c -> 2 * (c ^ 0x0B) + 1: odd, so never a line feed (10) or the separator (126).
uint8_t encode(uint8_t c) { return uint8_t((((c & 0x7F) ^ 0x0B) << 1) | 1); }
uint8_t decode(uint8_t b) { return uint8_t(((b >> 1) ^ 0x0B) & 0x7F); }

std::string encode_text(std::string_view plain) {
    std::string out;
    out.reserve(plain.size());
    for (char c : plain) out += c == '\n' ? '\n' : char(encode(uint8_t(c)));
    return out;
}

namespace {

constexpr std::string_view kReserved = "{}@~";  // "#" only ends the title

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::size_t visible_width(std::string_view s) { return s.size() - std::size_t(std::count(s.begin(), s.end(), '`')); }

// Where the wrapped rest of a line starts on the panel: under the text after a gap of two
// blanks (the description beside a key), else under the line's own start.
std::size_t hang_of(std::string_view line) {
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    const std::size_t gap = line.find("  ", indent);
    if (gap != std::string_view::npos) {
        const std::size_t text = line.find_first_not_of(' ', gap);
        if (text != std::string_view::npos && visible_width(line.substr(0, text)) < 24)
            return visible_width(line.substr(0, text));
    }
    return indent;
}

// Breaks `line` at blanks into pieces of at most kLineBytes; a highlight open at a break is
// closed there and opened again on the next piece. Empty when a word alone is too long.
std::vector<std::string> wrap(std::string_view line) {
    if (line.size() <= kLineBytes) return {std::string(line)};
    const std::string hang(hang_of(line), ' ');
    const std::size_t indent = std::min(line.find_first_not_of(' '), line.size());
    std::vector<std::string> out;
    std::string current(line.substr(0, indent));
    bool lit = false;  // a highlight is open at the end of `current`
    for (std::size_t i = indent; i < line.size();) {
        const std::size_t start = line.find_first_not_of(' ', i);
        if (start == std::string_view::npos) break;
        const std::size_t end = std::min(line.find(' ', start), line.size());
        // The blanks before the word are kept as written (a gap of two stays two).
        const std::string_view blanks = line.substr(i, start - i);
        const std::string_view word = line.substr(start, end - start);
        bool lit_after = lit;
        for (char c : word)
            if (c == '`') lit_after = !lit_after;
        // Room for the back-quote that closes a highlight still open after the word.
        const std::size_t closing = lit_after ? 1 : 0;
        if (current.size() > indent && current.size() + blanks.size() + word.size() + closing > kLineBytes) {
            if (lit) current += '`';
            out.push_back(current);
            current = hang;
            if (lit) current += '`';
        } else {
            current += blanks;
        }
        current += word;
        if (current.size() + closing > kLineBytes) return {};
        lit = lit_after;
        i = end;
    }
    out.push_back(current);
    return out;
}

void trim_blank_ends(std::vector<std::string>& lines) {
    auto blank = [](const std::string& s) { return s.find_first_not_of(' ') == std::string::npos; };
    while (!lines.empty() && blank(lines.back())) lines.pop_back();
    const auto first = std::find_if_not(lines.begin(), lines.end(), blank);
    lines.erase(lines.begin(), first);
}

}  // namespace

Source parse_source(std::string_view text) {
    Source src;
    Topic* topic = nullptr;
    bool skipping = false;  // the lines of a topic whose heading was refused
    int topic_line = 0;
    std::vector<std::string> page;                // lines since the last page break
    std::vector<std::vector<std::string>> blocks;  // the topic's text between page breaks
    auto error = [&](int n, std::string_view what) {
        src.errors.push_back(format("line %d: %.*s", n, int(what.size()), what.data()));
    };
    auto close_page = [&] {
        trim_blank_ends(page);
        if (!page.empty()) blocks.push_back(std::move(page));
        page.clear();
    };
    // Pages of six lines; the topic's last page may hold a seventh, as nothing follows it.
    auto close_topic = [&] {
        close_page();
        for (std::size_t b = 0; topic && b < blocks.size(); ++b) {
            const auto& block = blocks[b];
            const bool last = b + 1 == blocks.size();
            for (std::size_t at = 0; at < block.size();) {
                std::size_t n = std::min(kPageLines, block.size() - at);
                if (last && block.size() - at == kPageLines + 1) n = kPageLines + 1;
                std::vector<std::string> part(block.begin() + long(at), block.begin() + long(at + n));
                // A line left alone on a page of its own reads as a fault of the text.
                if (n == 1 && at > 0)
                    src.spills.push_back(format("line %d: page %zu of the topic leaves its last line alone on a page",
                                                topic_line, b + 1));
                at += n;
                trim_blank_ends(part);
                if (!part.empty()) topic->pages.push_back(std::move(part));
            }
        }
        blocks.clear();
        if (topic && topic->pages.empty()) error(topic_line, "the topic has no text");
    };

    // One source line checked, wrapped and added to the page.
    auto add_line = [&](int n, std::string_view line) {
        int quotes = 0;
        for (char c : line) {
            const auto u = uint8_t(c);
            if (u < 32 || u > 126 || kReserved.find(c) != std::string_view::npos) {
                error(n, format("the character %s cannot be shown",
                                u < 32 || u > 126 ? format("code %d", u).c_str() : format("'%c'", c).c_str()));
                return;
            }
            if (c == '`') ++quotes;
        }
        if (quotes % 2) {
            error(n, "a highlight (back-quote) is not closed on its line");
            return;
        }
        const auto pieces = wrap(line);
        if (pieces.empty()) error(n, "a word is too long for the panel");
        page.insert(page.end(), pieces.begin(), pieces.end());
    };
    // Lines "key<TAB>text" that follow one another: their texts line up one column, two
    // blanks after the widest key.
    std::vector<std::pair<int, std::string>> tabbed;
    auto flush_tabbed = [&] {
        std::size_t column = 0;
        for (const auto& [n, line] : tabbed) column = std::max(column, visible_width(line.substr(0, line.find('\t'))) + 2);
        for (auto& [n, line] : tabbed) {
            const std::size_t tab = line.find('\t');
            const std::string key = line.substr(0, tab);
            std::string rest = line.substr(tab + 1);
            rest.erase(0, std::min(rest.find_first_not_of(" \t"), rest.size()));
            add_line(n, key + std::string(column - visible_width(key), ' ') + rest);
        }
        tabbed.clear();
    };

    const auto lines = split_lines(text);
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int n = int(k + 1);
        const std::string_view line = lines[k];
        if (line.starts_with("===")) {
            close_topic();
            std::string_view rest = line.substr(3);
            rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
            int number = -1;
            const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
            std::string_view title(end, std::size_t(rest.data() + rest.size() - end));
            title.remove_prefix(std::min(title.find_first_not_of(' '), title.size()));
            topic = nullptr;
            skipping = true;
            if (ec != std::errc{} || number < 0 || number >= int(kTopics)) {
                error(n, "a topic number from 0 to 99 must follow ===");
                continue;
            }
            if (title.empty() || title.size() > kTitleBytes || title.find_first_of("#{}@~`") != std::string_view::npos) {
                error(n, format("a title of 1 to %zu characters, without markers, must follow the number", kTitleBytes));
                continue;
            }
            if (std::size_t(number) >= src.topics.size()) src.topics.resize(std::size_t(number) + 1);
            if (!src.topics[std::size_t(number)].empty()) {
                error(n, format("topic %d is given twice", number));
                continue;
            }
            topic = &src.topics[std::size_t(number)];
            skipping = false;
            topic->title = std::string(title);
            topic_line = n;
            continue;
        }
        if (!topic) {
            if (!skipping && !line.empty() && line[0] != ';' && line.find_first_not_of(' ') != std::string_view::npos)
                error(n, "text outside a topic");
            continue;
        }
        if (line.find('\t') != std::string_view::npos) {
            tabbed.emplace_back(n, std::string(line));
            continue;
        }
        flush_tabbed();
        if (line == "---") {
            close_page();
            continue;
        }
        add_line(n, line);
    }
    flush_tabbed();
    close_topic();
    return src;
}

std::string build(const std::vector<Topic>& topics) {
    std::string plain = "KORVU help file\n";
    for (const Topic& t : topics) {
        plain += kSeparator;
        if (t.empty()) continue;
        plain += t.title + "#\n";
        for (std::size_t p = 0; p < t.pages.size(); ++p) {
            const auto& lines = t.pages[p];
            for (std::size_t l = 0; l < lines.size(); ++l) {
                if (p == 0 && l == 0) plain += '{';
                plain += lines[l];
                if (l + 1 == lines.size()) plain += p + 1 == t.pages.size() ? '}' : '@';
                plain += '\n';
            }
        }
    }
    // The separators stay plain; everything else is stored through the substitution.
    std::string out;
    out.reserve(plain.size());
    for (char c : plain) out += c == kSeparator || c == '\n' ? c : char(encode(uint8_t(c)));
    return out;
}

}  // namespace korvu::ui::help_file
