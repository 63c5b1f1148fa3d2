/*
 * Turns a typed path into a change of the process's working directory, and wraps that in a dialog
 * that repeats until it succeeds or is abandoned. `enter_directory` makes the change,
 * `change_directory` turns its result into a message, and `ask_directory` shows that message and
 * asks again. The directory belongs to the whole process, so a successful answer has already taken
 * effect when the dialog returns.
 */
#include "ui/change_dir.h"

#include <unistd.h>

#include <cstdlib>

namespace korvu::ui {

DirChange enter_directory(const std::string& text) {
    std::string rest = text;
    // The drive is split off first: "D:/x" fails here without a call to `chdir`, while "c:src"
    // goes on as the relative path "src".
    if (text.size() >= 2 && text[1] == ':') {
        if (text[0] != 'c' && text[0] != 'C') return DirChange::no_drive;
        rest = text.substr(2);
        if (rest.empty()) return DirChange::ok;  // the drive alone: it is current already
    }
    if (rest.empty()) return DirChange::no_directory;
    if (rest[0] == '~' && (rest.size() == 1 || rest[1] == '/')) {
        const char* home = std::getenv("HOME");
        // With HOME at /home/u, "~/src" becomes "/home/u/src". When HOME is unset or empty the "~"
        // stays and is taken as an ordinary name.
        if (home && *home) rest = home + rest.substr(1);
    }
    return ::chdir(rest.c_str()) == 0 ? DirChange::ok : DirChange::no_directory;
}

std::optional<std::string_view> change_directory(const std::string& text) {
    switch (enter_directory(text)) {
    case DirChange::no_drive: return "The specified disk drive does not exist!";
    case DirChange::no_directory: return "Error, the directory does not exist!";
    case DirChange::ok: break;
    }
    return std::nullopt;
}

std::optional<std::string> ask_directory(SimScreen& scr, std::string_view title, int hint_col,
                                         std::string_view failure) {
    Console& con = scr.con;
    const DialogState before(con);
    con.m_hidecur();
    con.textattr(scr.colors.window_frame);
    const int w = scr.dialog(13, 3, 18, 58, true, failure);
    con.attr = scr.colors.window_frame;
    con.locate(13, 3 + 13);
    con.qprintf(title);
    con.locate(18, hint_col);
    con.qprintf("<Press [RETURN] to abort command>");
    std::optional<std::string> entered;
    for (;;) {
        scr.wm.cls_window(w);
        scr.wm.locate_window(w, 2, 5);
        scr.wm.print_window(w, "Enter the new directory path");
        std::string text;
        // Leaving here keeps `entered` unset, so `change_to_new_dir` does not count a change.
        if (scr.ask(w, 3, 5, "> ", text, kPathField) == Console::Line::escape || text.empty()) break;
        if (const auto problem = change_directory(text)) {
            con.bloop();
            scr.stat_write(*problem);
            continue;
        }
        entered = text;
        break;
    }
    con.hide_cursor();
    scr.wm.close_window(w);
    before.restore();
    con.hide_cursor();
    return entered;
}

void change_to_new_dir(SimScreen& scr) {
    scr.help.set_help_id(17);
    if (ask_directory(scr, "<KORVU: Change to a new directory>", 14, "Error opening change directory window")) ++scr.changed_dir;
    scr.help.reset_help_id();
}

}  // namespace korvu::ui
