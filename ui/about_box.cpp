/*
 * Draws a modal box of facts about the program and the machine, then keeps a clock running in it
 * until a key arrives. The short form of `about` gathers the facts from the system and passes them
 * to the full one, which draws from what it is given. The help id and dialog state are set up on
 * entry and put back on the way out.
 */
#include "ui/about_box.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/process.h"

namespace korvu::ui {

std::string about_time_text(const std::tm& t) {
    // Hours 0 and 12 both leave remainder 0 and show as 12; 13 shows as 01, and the P comes from
    // the 24-hour value.
    const int hour12 = t.tm_hour % 12 == 0 ? 12 : t.tm_hour % 12;
    return format("Time:  %02d:%02d:%02d %cM", hour12, t.tm_min, t.tm_sec, t.tm_hour >= 12 ? 'P' : 'A');
}

namespace {
std::tm system_local_time() {
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}
}  // namespace

AboutFacts AboutFacts::of_system() {
    return {platform::current_directory(), platform::free_memory(), system_local_time};
}

void about(SimScreen& scr, const std::string& module) { about(scr, module, AboutFacts::of_system()); }

void about(SimScreen& scr, const std::string& module, const AboutFacts& facts) {
    const auto& local_time = facts.local_time;
    Console& con = scr.con;
    constexpr int kTop = 3, kLeft = 22;
    scr.help.set_help_id(10);
    const DialogState before(con);
    const int w = scr.dialog(kTop, kLeft, 19, 62, true, "Window manager: about");
    auto put = [&](int row, int col, const std::string& text) {
        scr.wm.locate_window(w, row, col);
        scr.wm.print_window(w, text);
    };
    // Centred on column 20, or a note when it does not fit.
    auto centred = [&](int row, const std::string& text) {
        // At the limit of 37 characters the text starts in column 20 - 18 = 2.
        if (text.size() > 37)
            put(row, 8, "Name too long to display");
        else
            put(row, 20 - int(text.size()) / 2, text);
    };
    const std::tm today = local_time();
    put(2, 11, format("KORVU Version %s", kVersion));
    put(4, 11, format("Date:  %02d/%02d/%02d", today.tm_mon + 1, today.tm_mday, today.tm_year + 1900));
    // Gigabytes of free memory need more digits than the box had room for at its column.
    const std::string free_text = format("%lu bytes of memory free", static_cast<unsigned long>(facts.free_bytes));
    // Nine digits make a 30-character text, which still starts in column 8; eleven digits make 32
    // and move the start to column 6.
    put(7, std::max(1, std::min(8, 39 - int(free_text.size()) - 1)), free_text);
    put(9, 11, "Working directory:");
    centred(10, facts.directory);
    put(12, 10, "Module in simulation:");
    centred(13, module);
    put(15, 8, "Press a key to continue...");
    con.hide_cursor();
    // No second equals -1, so the first pass draws the time at once.
    int shown_second = -1;
    while (con.peek_key() == 0) {
        const std::tm now = local_time();
        if (now.tm_sec != shown_second) {
            shown_second = now.tm_sec;
            put(5, 11, about_time_text(now));
        }
        con.platform.wait_input(100);
    }
    // The loop only peeked at the key; reading it here keeps it from being taken as input by the
    // caller.
    con.read_key();
    scr.wm.close_window(w);
    before.restore();
    scr.help.reset_help_id();
}

}  // namespace korvu::ui
