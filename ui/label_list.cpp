/*
 * Shows the sorted labels in a window and turns one key at a time into a move, a search step or a
 * choice. The loop redraws the visible rows and the search line, reads a key, then changes `at`
 * (the highlighted index), `find` (the text typed so far) or `choice`. `at` may leave its range
 * while a key is handled, because the top of the next pass clamps it before it is used. Esc leaves
 * `choice` at its default action `none`; the four action keys fill it in and end the loop.
 */
#include "ui/label_list.h"

#include <algorithm>
#include <cctype>

#include "platform/keys.h"
#include "ui/sim_screen.h"

namespace korvu::ui {

namespace {
constexpr int kTop = 3, kLeft = 18, kBottom = 21, kRight = 62;
constexpr int kRows = 13;  // labels shown at once
constexpr int kHelpLabels = 59;

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 can
    // be.
    for (char& c : out) c = char(std::tolower(uint8_t(c)));
    return out;
}
}  // namespace

LabelChoice label_list(SimScreen& scr, std::vector<LabelEntry> labels) {
    namespace key = platform::key;
    Console& con = scr.con;
    WindowManager& wm = scr.wm;
    // A stable sort keeps labels whose names differ only in case in the order they came in.
    // `labels` is this function's own copy, so the caller's list keeps its order.
    std::stable_sort(labels.begin(), labels.end(),
                     [](const LabelEntry& a, const LabelEntry& b) { return lower(a.name) < lower(b.name); });
    scr.help.set_help_id(kHelpLabels);
    const uint16_t saved_attr = con.attr;
    const int w = scr.dialog(kTop, kLeft, kBottom, kRight, true, "Window manager: label list");
    con.attr = scr.colors.window_hi_lite;
    con.locate(kTop, kLeft + 16);
    con.qprintf("< Labels >");
    con.attr = scr.colors.window_character_colors;
    con.locate(kBottom, kLeft + 2);
    con.qprintf("F4 run to  F9 brkpt  ^D dump  ^R set PC");
    const int n = int(labels.size());
    int at = 0, first = 0;
    std::string find;
    LabelChoice choice;
    for (bool done = false; !done;) {
        // With no labels the upper bound is 0 rather than -1, which keeps the clamp's range valid;
        // `at` is then 0 although there is nothing at that index, so code that reads labels[at]
        // has to check `n` first.
        at = std::clamp(at, 0, std::max(n - 1, 0));
        if (at < first) first = at;
        // Scrolls just far enough to bring the selection back into view: with first = 0 and at =
        // 13, first becomes 1 and labels 1 to 13 are shown.
        if (at >= first + kRows) first = at - kRows + 1;
        for (int r = 0; r < kRows; ++r) {
            const int i = first + r;
            wm.color_window(w, i == at ? scr.colors.window_hi_lite : scr.colors.window_character_colors);
            wm.locate_window(w, r + 2, 2);
            std::string line = i < n ? format(" %-30.30s $%04X ", labels[std::size_t(i)].name.c_str(),
                                              unsigned(labels[std::size_t(i)].address))
                                     : std::string();
            // Padding to 41 cells wipes what the row held before, and blanks the rows past the end
            // of a short list.
            line.resize(std::size_t(kRight - kLeft - 3), ' ');
            wm.print_window(w, line);
        }
        wm.color_window(w, scr.colors.window_character_colors);
        wm.locate_window(w, kRows + 3, 2);
        std::string prompt = "Find: " + find;
        prompt.resize(std::size_t(kRight - kLeft - 3), ' ');
        wm.print_window(w, prompt);
        // Column 8 is the first cell after "Find: ", which starts in column 2 and is six
        // characters long.
        wm.locate_window(w, kRows + 3, 8 + int(find.size()));
        con.show_cursor();
        uint16_t k = con.read_key();
        if (key::chr(k) == 0xE0) k &= 0xFF00;  // the grey keys as the others
        const uint8_t ch = key::chr(k);
        auto take = [&](LabelChoice::Action a) {
            if (n == 0) {
                con.bloop();
                return;
            }
            choice = {a, labels[std::size_t(at)].address};
            done = true;
        };
        if (k == key::up) --at;
        else if (k == key::down) ++at;
        else if (k == key::pgup) at -= kRows;
        else if (k == key::pgdn) at += kRows;
        else if (k == key::home) at = 0;
        else if (k == key::end) at = n - 1;
        else if (k == key::f(4)) take(LabelChoice::run_to);
        else if (k == key::f(9)) take(LabelChoice::breakpoint);
        else if (ch == 4) take(LabelChoice::dump);     // Ctrl-D
        else if (ch == 18) take(LabelChoice::set_pc);  // Ctrl-R
        else if (ch == 27) done = true;
        else if (ch == 8) {
            if (find.empty()) con.bloop();
            else find.pop_back();
        } else if (ch >= 32 && ch < 127) {
            // The first label that starts with what is typed; a character that fits none beeps.
            const std::string wanted = lower(find + char(ch));
            const auto it = std::find_if(labels.begin(), labels.end(), [&](const LabelEntry& l) {
                return lower(l.name).compare(0, wanted.size(), wanted) == 0;
            });
            if (it == labels.end()) {
                con.bloop();
            } else {
                find += char(ch);
                // The list is sorted without regard to case, so this first match is also the top
                // of the run of names sharing the prefix.
                at = int(it - labels.begin());
            }
        } else {
            con.bloop();
        }
    }
    con.hide_cursor();
    wm.close_window(w);
    con.attr = saved_attr;
    scr.help.reset_help_id();
    return choice;
}

}  // namespace korvu::ui
