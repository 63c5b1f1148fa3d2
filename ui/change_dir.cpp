#include "ui/change_dir.h"

#include <unistd.h>

#include <cstdlib>

namespace korvu::ui {

std::optional<std::string_view> change_directory(const std::string& text) {
    std::string rest = text;
    if (text.size() >= 2 && text[1] == ':') {
        if (text[0] != 'c' && text[0] != 'C') return "The specified disk drive does not exist!";
        rest = text.substr(2);
        if (rest.empty()) return std::nullopt;  // the drive alone: it is current already
    }
    if (rest.empty()) return "Error, the directory does not exist!";
    if (rest[0] == '~' && (rest.size() == 1 || rest[1] == '/')) {
        const char* home = std::getenv("HOME");
        if (home && *home) rest = home + rest.substr(1);
    }
    if (::chdir(rest.c_str()) != 0) return "Error, the directory does not exist!";
    return std::nullopt;
}

void change_to_new_dir(SimScreen& scr) {
    Console& con = scr.con;
    scr.help.set_help_id(17);
    const DialogState before(con);
    con.m_hidecur();
    con.textattr(scr.colors.window_frame);
    const int w = scr.dialog(13, 3, 18, 58, true, "Error opening change directory window");
    con.attr = scr.colors.window_frame;
    con.locate(13, 3 + 13);
    con.qprintf("<KORVU: Change to a new directory>");
    con.locate(18, 14);
    con.qprintf("<Press [RETURN] to abort command>");
    for (;;) {
        scr.wm.cls_window(w);
        scr.wm.locate_window(w, 2, 5);
        scr.wm.print_window(w, "Enter the new directory path");
        std::string text;
        if (scr.ask(w, 3, 5, "> ", text, 60) == Console::Line::escape || text.empty()) break;
        if (const auto problem = change_directory(text)) {
            con.bloop();
            scr.stat_write(*problem);
            continue;
        }
        ++scr.changed_dir;
        break;
    }
    con.hide_cursor();
    scr.wm.close_window(w);
    before.restore();
    con.hide_cursor();
    scr.help.reset_help_id();
}

}  // namespace korvu::ui
