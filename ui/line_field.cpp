/*
 * Edits a bounded text at its end and picks the part that fits its cells. add refuses the first
 * character past the limit and quietly drops later ones until a successful erase resets
 * told_full_.
 */
#include "ui/line_field.h"

namespace korvu::ui {

LineField::Edit LineField::add(char c) {
    if (text_.size() >= max_) {
        if (told_full_) return Edit::quiet;
        told_full_ = true;
        return Edit::refused;
    }
    text_ += c;
    return Edit::changed;
}

LineField::Edit LineField::erase() {
    if (text_.empty()) return Edit::refused;
    text_.pop_back();
    told_full_ = false;
    return Edit::changed;
}

std::string_view LineField::visible() const {
    const std::string_view all = text_;
    if (width_ <= 0 || int(all.size()) < width_) return all;
    // With a width of 10, a text of 10 or more characters shows its last 9.
    return all.substr(all.size() - std::size_t(width_ - 1));
}

}  // namespace korvu::ui
