/*
 * Puts up the dialog and loops on the keyboard until a key settles the answer, then closes the
 * window and resets the help topic on the single way out.
 */
#include "ui/ask_yes_no.h"

#include "platform/keys.h"

namespace korvu::ui {

bool ask_yes_no(SimScreen& scr, std::string_view question, int id, std::string_view failure) {
    scr.help.set_help_id(id);
    const int w = scr.dialog(9, 4, 11, 77, true, failure);
    scr.wm.locate_window(w, 1, 7);
    scr.wm.print_window(w, question);
    scr.con.bloop();
    // Negative means undecided, so both 0 and 1 end the loop.
    int answer = -1;
    while (answer < 0) {
        scr.con.platform.refresh();
        const uint8_t ch = platform::key::chr(scr.con.read_key());
        if (ch == 'y' || ch == 'Y' || ch == 13)
            answer = 1;
        else if (ch == 'n' || ch == 'N' || ch == 27)
            answer = 0;
        else
            scr.con.bloop();
    }
    scr.wm.close_window(w);
    scr.help.reset_help_id();
    return answer == 1;
}

}  // namespace korvu::ui
