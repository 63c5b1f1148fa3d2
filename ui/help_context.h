// The help topic of the screen or dialog in front of the user, which F1 shows.
//
// The topics a dialog finds are kept as a stack: every dialog sets its own on entry and gives
// back the one it found on exit, however deeply dialogs open one another.
#pragma once

#include <cstddef>
#include <vector>

namespace korvu::ui {

struct HelpContext {
    int help_id = 0;  // the current topic (0: start-up)

    // A dialog opens: `id` is current until the matching reset_help_id.
    void set_help_id(int id) {
        // A caller that never gives its topic back cannot make the memory grow without end:
        // past this depth the oldest topic is forgotten.
        if (previous_.size() == kDepth) previous_.erase(previous_.begin());
        previous_.push_back(help_id);
        help_id = id;
    }
    // The dialog closes: the topic it found is current again. Without an open dialog the
    // topic stays.
    void reset_help_id() {
        if (previous_.empty()) return;
        help_id = previous_.back();
        previous_.pop_back();
    }
    // The same dialog moves on to another of its topics (a second question, a page loop):
    // no new level, so the one reset_help_id still gives back what the dialog found.
    void change_help_id(int id) { help_id = id; }
    // Dialogs open now.
    std::size_t depth() const { return previous_.size(); }

private:
    static constexpr std::size_t kDepth = 64;
    std::vector<int> previous_;
};

}  // namespace korvu::ui
