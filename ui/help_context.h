// The help topic of the dialog on screen, which F1 shows. One level of memory, as the help
// system has always had: a nested set followed by two resets does not return to the first.
#pragma once

namespace korvu::ui {

struct HelpContext {
    int help_id = 0;
    int previous_id = 0;
    void set_help_id(int id) {
        previous_id = help_id;
        help_id = id;
    }
    void reset_help_id() { help_id = previous_id; }
};

}  // namespace korvu::ui
