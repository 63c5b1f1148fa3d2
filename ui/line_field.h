// The text of a prompt being typed: how many characters it takes, and how it fits the cells it
// is shown in. A character past the most is dropped (the first of a run of them beeps), never
// left for whatever reads keys next; a text wider than its cells scrolls, so that its end and
// the cursor stay inside the field.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvu::ui {

// The characters a file-name prompt takes: a full path.
inline constexpr int kPathField = 256;

class LineField {
public:
    // Takes at most `max_chars`; shown in `width` cells (0: as wide as the text grows).
    LineField(std::size_t max_chars, int width) : max_(max_chars), width_(width) {}

    // What a key did to the line.
    enum class Edit {
        changed,  // taken, or the last character removed
        refused,  // a character the field has no room for, or Backspace on an empty line: beep
        quiet,    // another character past the end: dropped without a further beep
    };
    Edit add(char c);
    Edit erase();

    const std::string& text() const { return text_; }
    std::string take() { return std::move(text_); }
    // What the cells show: the whole text, or its end (one cell is kept for the cursor).
    std::string_view visible() const;
    int width() const { return width_; }

private:
    std::string text_;
    std::size_t max_;
    int width_;
    bool told_full_ = false;  // the field has beeped for being full since it last changed
};

}  // namespace korvu::ui
