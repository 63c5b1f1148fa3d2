// Break points, watch points, the watch window and the two editors.
#include <cctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/keys.h"
#include "session/session.h"
#include "ui/frame.h"

namespace korvu {

namespace key = platform::key;

namespace {
constexpr int kBreakSlots = 10;   // slot 10 only travels with the session file
constexpr int kWatchSlots = 28;   // slots 28-39 are never used
constexpr int kWatchColumn = 14;  // watch slots per column, in the window and in the editor

// Help topics.
constexpr int kHelpBreakEditor = 22, kHelpBreakList = 38, kHelpWatchEditor = 53;

// The four arrows, as the editors' footers show them.
const std::string kArrows = {char(27), char(24), char(25), char(26)};

// The digit editor both dialogs share. The current slot's four digits sit in a buffer that
// is empty until the slot has something to store: a digit typed into an empty buffer starts
// from the digits on screen, so what is stored is always what the user sees. What is typed is
// stored at once, so the slot's line says what it holds while the cursor is still on it.
struct SlotEditor {
    int slots = 0;
    uint8_t attr = 7;                                   // colour of the digits
    std::function<std::pair<int, int>(int n)> digits;  // screen row and column of slot n's digits
    std::function<uint16_t(int n)> address;             // what slot n holds
    std::function<bool(int n)> starts_filled;           // the buffer starts with slot n's digits
    std::function<void(int n, uint16_t value)> store;
    std::function<void(int n)> redraw;                  // redraws slot n's line; may be empty
    std::function<void(int n)> erase;                   // Delete; empty: Delete beeps
    std::function<void(int n)> tab;                     // Tab; empty: Tab beeps
    // A letter that is no hexadecimal digit begins a label, Ins asks for one (first 0): its
    // address, or nothing.
    std::function<std::optional<uint16_t>(char first)> label;
};

void run_editor(ui::Console& con, const SlotEditor& e) {
    int n = 0, k = 0;
    std::string buffer = e.starts_filled(0) ? ui::format("%04X", e.address(0)) : "";
    auto put_back = [&] {
        if (!buffer.empty()) e.store(n, uint16_t(std::stoul(buffer, nullptr, 16)));
    };
    auto typed = [&] {
        put_back();
        if (e.redraw) e.redraw(n);
    };
    for (;;) {
        const auto [row, col] = e.digits(n);
        con.locate(row, col + k);
        const uint16_t code = con.read_key();
        const uint8_t ch = key::chr(code);
        if (ch == 9 && e.tab) {
            put_back();
            e.tab(n);
            buffer = e.starts_filled(n) ? ui::format("%04X", e.address(n)) : "";
            continue;
        }
        const bool starts_label = ch != 0 && ch != 0xE0 && !std::isxdigit(ch) && (std::isalpha(ch) || ch == '_' || ch == '.');
        if (e.label && (starts_label || code == key::ins)) {
            if (const auto at = e.label(starts_label ? char(ch) : '\0')) {
                buffer = ui::format("%04X", *at);
                const uint16_t saved = con.attr;
                con.attr = e.attr;
                con.locate(row, col);
                con.qprintf(buffer);
                con.attr = saved;
                k = 0;
                typed();
            }
            continue;
        }
        if (ch != 0 && ch != 0xE0) {
            if (!std::isxdigit(ch) || k >= 4) {
                con.bloop();
                continue;
            }
            if (buffer.empty()) buffer = ui::format("%04X", e.address(n));
            buffer[size_t(k)] = char(std::toupper(ch));
            const uint16_t saved = con.attr;
            con.attr = e.attr;
            con.qprint(uint8_t(buffer[size_t(k)]));
            con.attr = saved;
            ++k;
            typed();
            continue;
        }
        const uint16_t scan_code = uint16_t(key::scan(code) << 8);
        if (scan_code == key::left || scan_code == key::right) {
            const int to = k + (scan_code == key::left ? -1 : 1);
            if (to < 0 || to > 3)
                con.bloop();
            else
                k = to;
        } else if (scan_code == key::up || scan_code == key::down || scan_code == key::end) {
            put_back();
            if (scan_code == key::end) {
                if (e.redraw) e.redraw(n);
                return;
            }
            const int to = n + (scan_code == key::up ? -1 : 1);
            if (to < 0 || to >= e.slots) {
                con.bloop();
                continue;
            }
            if (e.redraw) e.redraw(n);
            n = to;
            k = 0;
            buffer = e.starts_filled(n) ? ui::format("%04X", e.address(n)) : "";
        } else if (scan_code == key::del && e.erase) {
            e.erase(n);
            buffer.clear();
            k = 0;
        } else {
            con.bloop();
        }
    }
}

}  // namespace

// --- break points ----------------------------------------------------------------------------

int Session::break_check() {
    for (int i = 0; i < kBreakSlots; ++i) {
        const uint16_t at = points.breakpoints[size_t(i)];
        if (at != 0 && at == m.pc) {
            con.bloop();
            scr.stat_write(ui::format("Breakpoint set at next instruction (%04X)", m.pc));
            return 1;
        }
    }
    return 0;
}

void Session::sync_breakpoints() {
    std::vector<uint16_t> at;
    for (const uint16_t a : points.breakpoints)
        if (a != 0) at.push_back(a);  // an empty slot holds 0
    debugger.set_breakpoints(debug::by_instruction, at);
}

void Session::breakpoint_at_cursor() {
    // An empty slot holds 0, so $0000 cannot be stored: saying it was set would be untrue.
    if (m.qq == 0) {
        con.bloop();
        scr.stat_write("Address 0000 cannot be a breakpoint, address NOT set!");
        return;
    }
    for (int i = 0; i < kBreakSlots; ++i)
        if (points.breakpoints[size_t(i)] == 0) {
            points.breakpoints[size_t(i)] = m.qq;
            scr.stat_write("Breakpoint set at cursor");
            return;
        }
    con.bloop();
    scr.stat_write("All breakpoints are currently occupied, address NOT set!");
}

void Session::reset_all_breakpoints() {
    for (int i = 0; i < kBreakSlots; ++i) points.breakpoints[size_t(i)] = 0;
    scr.stat_write("All breakpoints have been cleared");
}

void Session::display_breakpoints() {
    bool any = false;
    for (int i = 0; i < kBreakSlots; ++i) any = any || points.breakpoints[size_t(i)] != 0;
    if (!any) {
        con.bloop();
        scr.stat_write("There are no breakpoints currently defined!");
        return;
    }
    scr.help.set_help_id(kHelpBreakList);
    const uint16_t saved_attr = con.attr;
    const int w = scr.dialog(3, 30, 19, 51, true, "Window manager: display_bpts");
    wm.locate_window(w, 2, 2);
    wm.print_window(w, "Breakpoint display");
    for (int i = 0; i < kBreakSlots; ++i) {
        wm.locate_window(w, i + 4, 5);
        wm.print_window(w, ui::format("%2d) %04X", i + 1, points.breakpoints[size_t(i)]));
    }
    wm.locate_window(w, 15, 5);
    wm.print_window(w, "Press a key...");
    con.read_key();
    scr.help.reset_help_id();
    wm.close_window(w);
    con.attr = saved_attr;
}

void Session::brk_pts() {
    constexpr int top = 2, left = 52, bottom = 17, right = 72;
    scr.help.set_help_id(kHelpBreakEditor);
    const uint16_t saved_attr = con.attr;
    const int w = scr.dialog(top, left, bottom, right, true, "Error opening 'add breakpoint' display");
    const uint8_t text = scr.colors.window_character_colors;
    con.show_cursor();
    wm.locate_window(w, 1, 5);
    wm.print_window(w, "Break Points");
    // The footer sits on the bottom border, where window text cannot go.
    con.attr = text;
    con.locate(bottom, left + 1);
    con.qprintf("Use [END] and " + kArrows);
    for (int i = 0; i < kBreakSlots; ++i) {
        wm.locate_window(w, i + 3, i == 9 ? 6 : 7);  // "10)" one column to the left
        wm.print_window(w, ui::format("%d) %04X", i + 1, points.breakpoints[size_t(i)]));
    }
    SlotEditor e;
    e.slots = kBreakSlots;
    e.attr = text;
    e.digits = [&](int n) { return std::pair{top + n + 3, left + 10}; };
    e.address = [this](int n) { return points.breakpoints[size_t(n)]; };
    e.starts_filled = [](int) { return true; };
    e.store = [this](int n, uint16_t v) { points.breakpoints[size_t(n)] = v; };
    e.label = [this](char first) { return ask_label(first); };
    run_editor(con, e);
    con.hide_cursor();
    wm.close_window(w);
    scr.help.reset_help_id();
    con.attr = saved_attr;
}

// --- watch points ----------------------------------------------------------------------------

void Session::watchpoint_at_cursor() {
    for (int i = 0; i < kWatchSlots; ++i)
        if (!points.w_used[size_t(i)]) {
            points.watchpoints[size_t(i)] = m.qq;
            points.w_used[size_t(i)] = 1;
            points.w_break[size_t(i)] = debug::DataCondition::none;
            sync_watchpoints();
            scr.stat_write("Watchpoint set at cursor");
            watch_upd();
            return;
        }
    con.bloop();
    scr.stat_write("All watchpoints used, watchpoint NOT set!");
}

void Session::clear_watchpoints() {
    for (int i = 0; i < kWatchSlots; ++i) {
        points.watchpoints[size_t(i)] = 0;
        points.w_used[size_t(i)] = 0;
        points.w_break[size_t(i)] = debug::DataCondition::none;
    }
    sync_watchpoints();
    points.zero_watchpoints = true;  // no slot is used, but every cell must show as free
    watch_upd();
    points.zero_watchpoints = false;
}

void Session::watchpoint_display() {
    if (adjust_code_window(1) == 1) return;  // it was open: the layout has closed it
    watch_display();  // where the layout has made room
}

void Session::watch_display() {
    // Drawn again where the layout now puts it: never a second window beside the first.
    if (wm.is_open(points.watchpoint)) wm.close_window(points.watchpoint);
    points.watchpoint = wm.open_window(points.wp_tx, points.wp_ty, points.wp_bx, points.wp_by, false);
    if (points.watchpoint < 0) {
        scr.error_panel("Window manager, insufficient memory", 1);
        return;
    }
    wm.locate_window(points.watchpoint, 2, 1);
    wm.print_window(points.watchpoint, std::string(21, char(196)));
    for (int row = 3; row < 3 + kWatchColumn; ++row) {
        wm.locate_window(points.watchpoint, row, 11);
        wm.print_window(points.watchpoint, std::string(1, char(179)));
    }
    wm.locate_window(points.watchpoint, 2, 11);
    wm.print_window(points.watchpoint, std::string(1, char(194)));
    wm.locate_window(points.watchpoint, 1, 3);
    wm.print_window(points.watchpoint, "< Watch Points >");
    sync_watchpoints();
    const bool forced = points.zero_watchpoints;
    points.zero_watchpoints = true;  // a new window shows every cell, free ones as well
    watch_upd();
    points.zero_watchpoints = forced;
}

void Session::watch_upd() {
    if (!wm.is_open(points.watchpoint)) return;
    bool any = points.zero_watchpoints;
    for (int k = 0; k < kWatchSlots; ++k) any = any || points.w_used[size_t(k)];
    if (!any) return;
    const int cursor = con.cursor_status;
    con.hide_cursor();
    for (int k = 0; k < kWatchSlots; ++k) {
        const int row = k % kWatchColumn + 3, col = k < kWatchColumn ? 2 : 13;
        // A cell under a dialog (the run panel, say) is kept in the dialog's saved image.
        wm.locate_window(points.watchpoint, row, col);
        std::string cell = "----  --";
        // Read without the register rules, so a redraw never raises a message by itself.
        if (points.w_used[size_t(k)]) {
            const uint16_t at = points.watchpoints[size_t(k)];
            cell = m.allocated() ? ui::format("%04X  %02X", at, m.peek(at)) : ui::format("%04X  --", at);
        }
        cell += debug::condition_mark(points.w_used[size_t(k)] ? points.w_break[size_t(k)] : debug::DataCondition::none);
        wm.print_window(points.watchpoint, cell);
    }
    if (cursor) con.show_cursor();
}

std::optional<uint16_t> Session::ask_label(char first) {
    const int w = scr.dialog(11, 20, 15, 60, true, "Window manager: label");
    std::string rest;
    const std::string typed = first ? std::string(1, first) : std::string();
    const auto how = scr.ask(w, 2, 3, "Label > " + typed, rest, ui::SimScreen::kAddressField - 1,
                             ui::Console::Accept::address);
    wm.close_window(w);
    con.show_cursor();
    if (how == ui::Console::Line::escape || (typed.empty() && rest.empty())) return std::nullopt;
    return scr.address_of(typed + rest);
}

void Session::next_data_condition(int n, const std::function<void(int)>& redraw) {
    using debug::DataCondition;
    if (!points.w_used[size_t(n)]) {
        con.bloop();
        return;
    }
    DataCondition& c = points.w_break[size_t(n)];
    c = c == DataCondition::none      ? DataCondition::written
        : c == DataCondition::written ? DataCondition::changed
        : c == DataCondition::changed ? DataCondition::equals
                                      : DataCondition::none;
    if (c == DataCondition::equals) {
        const int w = scr.dialog(11, 24, 15, 58, true, "Window manager: watch value");
        std::string text;
        const auto how = scr.ask(w, 2, 3, "Stop when the byte equals $", text, 3, ui::Console::Accept::hexadecimal);
        wm.close_window(w);
        con.show_cursor();
        if (how == ui::Console::Line::escape || text.empty())
            c = DataCondition::none;
        else
            points.w_value[size_t(n)] = uint8_t(scr.convert(text));
    }
    sync_watchpoints();
    redraw(n);
}

void Session::watchpts() {
    constexpr int top = 2, left = 22, bottom = 21, right = 61;
    scr.help.set_help_id(kHelpWatchEditor);
    std::vector<ui::Cell> under;
    if (!con.gettext(left, top, right, bottom, under)) {
        scr.error_panel("Alloc #13 failure", 1);
        return;
    }
    con.show_cursor();
    const uint8_t text = scr.colors.window_character_colors;
    con.textattr(text);
    ui::frame(con, top, left, bottom, right);
    // The inside of the frame, in the screen's 0-based rows and columns.
    con.screen().fill(platform::Rect{top, left, bottom - 2, right - 2}, ui::Cell{' ', text});
    con.gotoxy(37, 3);
    con.cputs("Watch Points");
    con.gotoxy(31, 21);
    con.cputs("< Use [END] and " + kArrows + " >");
    con.gotoxy(left, 4);
    con.putch(198);
    con.cputs(std::string(38, char(205)));
    con.putch(181);

    auto digits = [](int n) {
        return n < kWatchColumn ? std::pair{6 + n, 29} : std::pair{6 + n - kWatchColumn, 47};
    };
    // What a slot holds besides its address: nothing, or when it stops execution.
    auto state = [this](int n) -> std::string {
        if (!points.w_used[size_t(n)]) return "Unused";
        switch (points.w_break[size_t(n)]) {
            case debug::DataCondition::written: return "write ";
            case debug::DataCondition::changed: return "change";
            case debug::DataCondition::equals: return ui::format("= %02X  ", points.w_value[size_t(n)]);
            case debug::DataCondition::none: break;
        }
        return "      ";
    };
    for (int n = 0; n < kWatchSlots; ++n) {
        const auto [row, col] = digits(n);
        con.gotoxy(col - (n < 9 ? 3 : 4), row);  // "10)" and on one column to the left
        con.cprintf("%d) %04X %s", n + 1, points.watchpoints[size_t(n)], state(n).c_str());
    }
    auto redraw = [&](int n) {
        const auto [row, col] = digits(n);
        con.gotoxy(col, row);
        con.cprintf("%04X %s", points.watchpoints[size_t(n)], state(n).c_str());
    };
    SlotEditor e;
    e.slots = kWatchSlots;
    e.attr = text;
    e.digits = digits;
    e.address = [this](int n) { return points.watchpoints[size_t(n)]; };
    // An unused slot stores nothing until the user types into it; then it is used, whatever
    // the address ($0000 is one like any other).
    e.starts_filled = [this](int n) { return points.w_used[size_t(n)] != 0; };
    e.store = [this](int n, uint16_t v) {
        points.watchpoints[size_t(n)] = v;
        points.w_used[size_t(n)] = 1;
        sync_watchpoints();
    };
    e.redraw = redraw;
    e.tab = [&](int n) { next_data_condition(n, redraw); };
    e.label = [this](char first) { return ask_label(first); };
    e.erase = [&](int n) {
        points.watchpoints[size_t(n)] = 0;
        points.w_used[size_t(n)] = 0;
        points.w_break[size_t(n)] = debug::DataCondition::none;
        sync_watchpoints();
        redraw(n);
    };
    run_editor(con, e);

    if (!con.puttext(left, top, right, bottom, under)) scr.error_panel("Alloc #14 failure", 1);
    scr.help.reset_help_id();
    con.textattr(scr.colors.char_colors);
    con.hide_cursor();
    watch_upd();
}

}  // namespace korvu
