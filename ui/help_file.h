// The help file "korvu.hlp" and the plain-text source it is built from.
//
// The file: a preamble line, then for every topic a plain "~" and the topic's text. Every byte
// but the line feeds and the separators is a 7-bit character stored through a fixed
// substitution onto odd byte values, so that no stored byte can be taken for a line feed or a
// separator. After decoding, "#" ends the title line (in the text it is shown), "{" starts the
// shown text, "}" ends the topic, "@" ends the page after its line, and a back-quote toggles
// highlighting.
//
// The source: one topic after another, each begun by a line "=== N Title" (N from 0 to 99);
// the lines that follow are its text as the panel shows it, a back-quote toggling highlight.
// Lines too long for the panel are wrapped at blanks, so a paragraph can be one line; in
// lines "key<TAB>text" that follow one another the texts line up in one column, and wrap
// under it. A line "---" starts a new page; a page holds six lines, so "PgDn for more..."
// never covers text, and the topic's last page seven. Lines beginning with ";" before the first topic are comments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvu::ui::help_file {

inline constexpr char kSeparator = '~';
inline constexpr std::size_t kTopics = 100;   // topics past the 100th are not indexed
inline constexpr std::size_t kPiece = 49;     // bytes of a line the reader takes at a time
inline constexpr std::size_t kLineBytes = 46; // text of one source line on the panel
inline constexpr std::size_t kTitleBytes = 40;
inline constexpr std::size_t kPageLines = 6;  // lines of a page that "PgDn for more..." ends

uint8_t encode(uint8_t c);  // a 7-bit character to its odd stored byte
uint8_t decode(uint8_t b);  // the stored byte back to its character
// Encodes marker text as the reader takes it: line feeds stay as they are.
std::string encode_text(std::string_view plain);

struct Topic {
    std::string title;                            // empty: no text for this topic
    std::vector<std::vector<std::string>> pages;  // panel lines, back-quotes included
    bool empty() const { return title.empty(); }
};

struct Source {
    std::vector<Topic> topics;        // by number; missing numbers are empty
    std::vector<std::string> errors;  // "line N: what is wrong"
    // "line N: ..." of a topic one of whose pages (up to "---", or the end) is longer than the
    // panel's page by one line, which would stand alone on a page of its own. The text can be
    // shown; korvu-mkhlp refuses it all the same.
    std::vector<std::string> spills;
};
Source parse_source(std::string_view text);

// The bytes of the help file for `topics`.
std::string build(const std::vector<Topic>& topics);

}  // namespace korvu::ui::help_file
