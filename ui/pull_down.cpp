/*
 * Shows one menu as a list and follows keys and mouse until something closes it. The loop in
 * pull_down() moves pull_row_, and each move first repaints the old row with hide_bar() and then
 * the new one with move_cursor(). A character key or a left click closes the list before the
 * entry's command runs, so the command finds the screen without it. Left and Right close the list,
 * change the shared menu_item and open the neighbour in the same loop. The entry texts are kept in
 * texts_ from open() on, because every repaint needs them.
 */
#include "ui/pull_down.h"

#include <cctype>

#include "platform/keys.h"
#include "ui/sim_screen.h"

namespace korvu::ui {

namespace key = platform::key;

namespace {
constexpr int kTop = 2;          // the list's top border row
constexpr int kOpenPauseMs = 500;
constexpr int kHelpFirstMenu = 27;
}  // namespace

// Draws the entries in two passes, first the whole texts and then the hot letters over them, and
// puts the bar on the first entry. Six entries take rows 3 to 8, with the borders on rows 2 and 9.
void PullDown::open() {
    const Menu& menu = kMenus[size_t(menu_item)];
    // Each menu has its own help id: 27 for menu 0 up to 35 for menu 8.
    scr.help.set_help_id(kHelpFirstMenu + menu_item);
    w_ = scr.dialog(kTop, menu.left, kTop + menu.count + 1, menu.left + menu.width, true,
                    "Window manager: pull_down");
    // `marks` may be empty; then no entry shows a check mark.
    const MenuMarks m = marks ? marks() : MenuMarks{};
    WindowManager& wm = scr.wm;
    for (int k = 0; k < menu.count; ++k) {
        texts_[size_t(k)] = entry_text(menu.entries[size_t(k)], m);
        wm.locate_window(w_, k + 1, 1);
        wm.print_window(w_, texts_[size_t(k)]);
    }
    wm.color_window(w_, scr.colors.window_hi_lite);
    for (int k = 0; k < menu.count; ++k) {
        // The hot letter is a text's second character, index 1, which stands in window column 2.
        wm.locate_window(w_, k + 1, 2);
        wm.print_window(w_, texts_[size_t(k)].substr(1, 1));
    }
    pull_row_ = 0;
    move_cursor();
    Console& con = scr.con;
    if (con.mouse_present) {
        // Clicks anywhere are seen where they are: one outside the list closes it.
        con.m_setylim(0, (platform::kCols - 1) * 8);
        con.m_setxlim(0, (platform::kRows - 1) * 8);
        place_pointer();
        con.m_hidecur();
    }
    con.hide_cursor();
}

void PullDown::close() {
    if (w_ >= 0) scr.wm.close_window(w_);
    // Marks the list as closed, so that another close() does not close the window twice.
    w_ = -1;
    scr.help.reset_help_id();
}

void PullDown::move_cursor() {
    scr.wm.color_window(w_, scr.colors.window_hi_lite);
    scr.wm.locate_window(w_, pull_row_ + 1, 1);
    scr.wm.print_window(w_, texts_[size_t(pull_row_)]);
}

// Works on pull_row_, so it must be called before pull_row_ changes, or the old bar stays on the
// screen.
void PullDown::hide_bar() {
    WindowManager& wm = scr.wm;
    wm.color_window(w_, scr.colors.window_character_colors);
    wm.locate_window(w_, pull_row_ + 1, 1);
    wm.print_window(w_, texts_[size_t(pull_row_)]);
    wm.color_window(w_, scr.colors.window_hi_lite);
    wm.locate_window(w_, pull_row_ + 1, 2);
    wm.print_window(w_, texts_[size_t(pull_row_)].substr(1, 1));
}

// On the highlighted entry's hot letter.
void PullDown::place_pointer() {
    if (scr.con.mouse_present)
        scr.con.m_setloc(kMenus[size_t(menu_item)].left * 8, (kTop + pull_row_) * 8);
}

// Turns driver units into 1-based cells and leaves out the borders. With kTop at 2, y = 16 is row
// 3 and so entry 0, the same place place_pointer() uses for it.
int PullDown::entry_at(int x, int y) const {
    const Menu& menu = kMenus[size_t(menu_item)];
    const int col = x / 8 + 1, row = y / 8 + 1;
    if (col <= menu.left || col >= menu.left + menu.width) return -1;
    const int k = row - kTop - 1;
    return k >= 0 && k < menu.count ? k : -1;
}

void PullDown::do_func(int x) {
    const Menu& menu = kMenus[size_t(menu_item)];
    // Out of range is ignored, as is an entry without a command below.
    if (x < 0 || x >= menu.count) return;
    const Command c = menu.entries[size_t(x)].command;
    if (c != Command::none && run) run(c);
}

int PullDown::check_cr(uint8_t c) {
    if (c != 13) return 0;
    if (pull_row_ == kMenus[size_t(menu_item)].close_entry) return -1;
    do_func(pull_row_);
    return 1;
}

int PullDown::delegate(uint8_t c) {
    if (const int cr = check_cr(c); cr != 0) return cr;
    const Menu& menu = kMenus[size_t(menu_item)];
    // The table's letters are matched in upper case, so either case picks an entry; the first
    // match wins.
    const char up = char(std::toupper(c));
    for (int k = 0; k < menu.count; ++k)
        if (c != 0 && menu.entries[size_t(k)].letters.find(up) != std::string_view::npos) {
            pull_row_ = k;
            do_func(k);
            return 1;
        }
    scr.con.bloop();
    return 0;
}

MenuChoice PullDown::pull_down() {
    Console& con = scr.con;
    const uint16_t saved_attr = con.attr;
    // Every way out goes through here, so that the caller's drawing attribute is restored.
    auto finish = [&](MenuChoice c) {
        con.attr = saved_attr;
        return c;
    };
    open();
    con.delay(kOpenPauseMs);
    for (;;) {
        const Menu& menu = kMenus[size_t(menu_item)];
        if (con.mouse_present) {
            bool right_click = false;
            // Polls the mouse until a key is waiting, at most 50 ms between looks. The bar follows
            // the pointer whenever it is over another entry.
            while (con.peek_key() == 0) {
                const int buttons = con.m_readloc();
                const int k = entry_at(con.mse_xin, con.mse_yin);
                if (k >= 0 && k != pull_row_) {
                    hide_bar();
                    pull_row_ = k;
                    move_cursor();
                }
                if (buttons == 1) {
                    close();
                    // The click's entry k was worked out before close(), and if it is in the list
                    // pull_row_ already equals it.
                    if (k < 0) return finish({});  // a click beside the list only closes it
                    if (menu_item == kExitMenu && pull_row_ == 0) return finish({true, 0});
                    do_func(pull_row_);
                    return finish({});
                }
                if (buttons == 2) {
                    right_click = true;
                    break;
                }
                con.platform.wait_input(50);
            }
            if (right_click) {
                con.delay(kOpenPauseMs);
                close();
                return finish({});
            }
        }
        const uint16_t k = con.read_key();
        hide_bar();
        const uint8_t ch = key::chr(k);
        if (ch != 0) {
            const int up = std::toupper(ch);
            // Leaving the session is answered here and not by a command: Enter on the Exit menu's
            // first entry, or R anywhere in that menu.
            if (menu_item == kExitMenu && ((ch == 13 && pull_row_ == 0) || up == 'R')) {
                close();
                return finish({true, 0});
            }
            close();
            if (up != 'C') delegate(ch);
            // The key goes back in upper case: "g" returns 'G' and Enter 13, while Esc and C
            // return 0.
            return finish({false, ch == 27 || up == 'C' ? 0 : up});
        }
        switch (k) {
        case key::home: pull_row_ = 0; break;
        case key::end: pull_row_ = menu.count - 1; break;
        case key::up:
            pull_row_ = pull_row_ == 0 ? menu.count - 1 : pull_row_ - 1;
            // The pointer goes along with the bar; left behind on another entry, it would pull the
            // bar back on the next mouse poll.
            place_pointer();
            break;
        case key::down:
            pull_row_ = pull_row_ == menu.count - 1 ? 0 : pull_row_ + 1;
            place_pointer();
            break;
        case key::left:
        case key::right:
            // Over to the neighbouring menu, open at once.
            close();
            // Adding kMenuCount - 1 steps back without going negative: from menu 0, (0 + 8) % 9 is
            // 8.
            menu_item = (menu_item + (k == key::left ? kMenuCount - 1 : 1)) % kMenuCount;
            draw_menu_bar(con, scr.colors, menu_item);
            open();
            // open() has already drawn the new bar, and `menu` must be looked up again before it
            // is used.
            continue;
        default: break;
        }
        // Puts back the bar that hide_bar() took away, also after a key that moved nothing.
        move_cursor();
    }
}

}  // namespace korvu::ui
