#include "ui/windows.h"

#include <algorithm>
#include <stdexcept>

namespace korvu::ui {

using platform::Rect;

namespace {
constexpr int kSlots = 10;

// The saved area: the box plus the shadow's column to the left and row below.
Rect area_of(const Win& w) { return Rect{w.top - 1, w.left - 2, w.bottom, w.right - 1}; }
}  // namespace

WindowManager::WindowManager(Console& c, const Colors& col) : con(c), colors(col) {}

void WindowManager::die(std::string_view message) {
    if (fatal) fatal(message);
    // Nobody to report to (or the report returned): there is no sane way on.
    throw std::runtime_error(std::string(message));
}

bool WindowManager::save_area(const Win& w, std::vector<Cell>& buf) {
    auto s = con.screen().save(area_of(w));
    if (!s) return false;
    buf = std::move(*s);
    return true;
}

bool WindowManager::restore_area(const Win& w, const std::vector<Cell>& buf) {
    return con.screen().restore(area_of(w), buf);
}

// Puts back only the cells the window draws: its box and, when drawn, its shadow. The saved
// area also holds a column and a row that the window does not draw; putting those back from
// a window's own image would bring back whatever was there when it was peeled.
bool WindowManager::restore_own(const Win& w, const std::vector<Cell>& image) {
    const Rect a = area_of(w);
    if (!a.on_screen() || image.size() != size_t(a.rows()) * size_t(a.cols())) return false;
    size_t i = 0;
    for (int r = a.top; r <= a.bottom; ++r)
        for (int c = a.left; c <= a.right; ++c, ++i)
            if (draws(w, r, c)) con.screen().put(r, c, image[i].ch, image[i].attr);
    return true;
}

// Of the cells of its saved area (0-based), the ones a window draws: its box and its shadow.
bool WindowManager::draws(const Win& w, int r, int c) {
    const int row = r + 1, col = c + 1;  // 1-based, as the window's borders
    const bool in_box = row <= w.bottom && col >= w.left;
    const bool in_shadow = w.shadow && w.left > 1 &&
                           ((col == w.left - 1 && row > w.top) || (row == w.bottom + 1 && col < w.right));
    return in_box || in_shadow;
}

// A cell of window `wind` that windows above may cover: it goes into the saved image of each
// window above that holds it, up to the first that draws over it, and onto the screen only
// when none does. So a covered window is current when the windows over it close.
void WindowManager::put_cell(int wind, int r, int c, uint8_t ch, uint8_t attr) {
    for (int i = _screen[size_t(wind)].next; i >= 0; i = _screen[size_t(i)].next) {
        Win& above = _screen[size_t(i)];
        const Rect a = area_of(above);
        if (r < a.top || r > a.bottom || c < a.left || c > a.right) continue;
        const size_t at = size_t(r - a.top) * size_t(a.cols()) + size_t(c - a.left);
        if (at < above.array.size()) above.array[at] = Cell{ch, attr};
        if (draws(above, r, c)) return;
    }
    con.screen().put(r, c, ch, attr);
}

void WindowManager::clear_line_memory() {
    code_view_pointer = 0;
    restoring = false;
    for (int i = 0; i < 25; ++i) {
        code_text[size_t(i)].clear();
        code_branch[size_t(i)] = 0;
        code_hilite[size_t(i)] = false;
    }
}

int WindowManager::open_window(int top, int left, int bottom, int right, bool shadow) {
    const uint16_t saved_attr = con.attr;
    int slot = -1;
    for (int i = 0; i < kSlots; ++i)
        if (!_screen[size_t(i)].used) {
            slot = i;
            break;
        }
    if (slot < 0) return -1;
    Win& w = _screen[size_t(slot)];
    w = Win{};
    w.attribute = uint8_t(con.attr);
    w.top = top;
    w.left = left;
    w.bottom = bottom;
    w.right = right;
    w.shadow = shadow ? 1 : 0;
    if (!area_of(w).on_screen()) die("Gettext failure, module: korvub");
    if (!save_area(w, w.array)) die(window_active == 0 ? "Window manager error (4)" : "Window manager error (5)");
    w.used = 1;
    w.next = -1;
    w.prev = window_last;
    if (window_last >= 0) _screen[size_t(window_last)].next = slot;
    window_last = slot;
    ++window_active;
    con.box(top, left, bottom, right, shadow);
    con.attr = saved_attr;
    cls_window(slot);
    con.attr = saved_attr;
    return slot;
}

int WindowManager::close_window(int wind) {
    if (window_active == 0 || !is_open(wind)) return -1;
    const uint16_t saved_attr = con.attr;
    Win& w = _screen[size_t(wind)];
    con.videoff();
    std::vector<Cell> temp;
    // Peel the windows above w off the screen, each taking its own image along.
    for (int i = window_last; i != wind && i >= 0; i = _screen[size_t(i)].prev) {
        Win& above = _screen[size_t(i)];
        if (!save_area(above, temp)) die("Window manager error (2)");
        if (!restore_area(above, above.array)) die("Puttext failure, module: korvub");
        above.array.swap(temp);
    }
    if (!restore_area(w, w.array)) die("Puttext failure, module: korvub");
    // Unlink.
    const int first_above = w.next;
    if (window_last == wind) {
        window_last = w.prev;
        if (w.prev >= 0) _screen[size_t(w.prev)].next = -1;
    } else {
        if (w.prev >= 0) _screen[size_t(w.prev)].next = w.next;
        if (w.next >= 0) _screen[size_t(w.next)].prev = w.prev;
    }
    --window_active;
    ++closes;
    w.used = 0;
    w.array.clear();
    w.array.shrink_to_fit();
    w.prev = w.next = -1;
    // Put the peeled windows back, each saving what now lies under it.
    for (int i = first_above; i >= 0; i = _screen[size_t(i)].next) {
        Win& above = _screen[size_t(i)];
        if (!save_area(above, temp)) die("Window manager error (2)");
        if (!restore_own(above, above.array)) die("Puttext failure, module: korvub");
        above.array.swap(temp);
    }
    if (window_last >= 0)
        locate_window(window_last, _screen[size_t(window_last)].row, _screen[size_t(window_last)].col);
    else
        con.locate(1, 1);
    con.attr = saved_attr;
    if (wind == code)
        code = -1;
    else if (wind == reg)
        reg = -1;
    con.videoon();
    return 0;
}

void WindowManager::locate_window(int wind, int row, int col) {
    if (!is_open(wind)) return;
    Win& w = _screen[size_t(wind)];
    int r = w.top + std::max(row, 0);
    int c = w.left + std::max(col, 0);
    if (r >= w.bottom) r = w.bottom - 1;
    if (c >= w.right) c = w.right - 1;
    w.row = r - w.top;
    w.col = c - w.left;
    con.locate(r, c);
}

void WindowManager::read_window_cursor(int wind, int& x, int& y) {
    if (!is_open(wind)) return;
    x = _screen[size_t(wind)].row;
    y = _screen[size_t(wind)].col;
}

void WindowManager::print_window(int wind, std::string_view s) {
    if (!is_open(wind)) return;
    Win& w = _screen[size_t(wind)];
    const uint16_t saved_attr = con.attr;
    con.attr = w.attribute;
    const bool in_code = wind == code;
    if (in_code && !restoring) {
        const size_t i = size_t(std::clamp(code_view_pointer, 0, 24));
        code_text[i] = std::string(s.substr(0, kLineWidth));
        code_branch[i] = branch_code;
        code_hilite[i] = w.attribute == colors.hi_lite;
        if (++code_view_pointer > code_screen_depth) code_view_pointer = 0;
    }
    locate_window(wind, w.row, w.col);
    for (char c : s) {
        const uint8_t ch = uint8_t(c);
        if (in_code && w.col >= right_margin - 4) break;
        if (ch == '\t') {
            locate_window(wind, w.row, (w.col + 7) / 8 * 8);
            continue;
        }
        if (ch == '\n' || ch == '\r') {
            locate_window(wind, w.row + 1, 1);
            continue;
        }
        // Text that would reach the right border is cut with a blinking marker.
        if (w.left + w.col >= w.right) {
            con.attr = uint8_t(w.attribute | 0x80);
            locate_window(wind, w.row, std::max(w.col - 2, 1));
            con.qprint('-');
            con.qprint(16);
            con.attr = w.attribute;
            w.col = std::min(w.col + 2, w.right - w.left - 1);
            break;
        }
        const auto& cur = con.screen().cursor;
        if (w.next < 0)
            con.qprint(ch);
        else {
            put_cell(wind, cur.row, cur.col, ch, uint8_t(con.attr));
            con.locate(cur.row + 1, cur.col + 2);
        }
        ++w.col;
    }
    locate_window(wind, w.row, w.col);
    con.attr = saved_attr;
}

void WindowManager::cls_window(int wind) {
    if (!is_open(wind)) return;
    Win& w = _screen[size_t(wind)];
    if (w.bottom - w.top >= 2 && w.right - w.left >= 2)
        con.screen().fill(Rect{w.top, w.left, w.bottom - 2, w.right - 2}, Cell{' ', w.attribute});
    locate_window(wind, 1, 1);
}

void WindowManager::scroll_window(int wind, int lines, int direction) {
    if (!is_open(wind)) return;
    Win& w = _screen[size_t(wind)];
    const uint16_t saved_attr = con.attr;
    con.attr = w.attribute;
    con.scroll(w.top + 1, w.left + 1, w.bottom - 1, w.right - 1, lines, direction);
    con.attr = saved_attr;
}

void WindowManager::color_window(int wind, uint8_t attribute) {
    if (!is_open(wind)) return;
    _screen[size_t(wind)].attribute = attribute;
}

uint16_t WindowManager::color(int foreground, int background) {
    con.attr = uint16_t(foreground + 16 * background);
    return con.attr;
}

bool WindowManager::save_restore(int tx, int ty, int bx, int by, std::vector<Cell>& buf, int flag) {
    if (flag == 0) return con.gettext(ty, tx, by, bx, buf);
    return con.puttext(ty, tx, by, bx, buf);
}

void WindowManager::restore_text() {
    if (!is_open(code)) return;
    restoring = true;
    const int saved_pointer = code_view_pointer;
    const uint16_t saved_attr = con.attr;
    con.locate(3, 11);
    con.v_bar(code_screen_depth - 3, 179);
    auto back = [&](int p) { return p == 0 ? code_screen_depth : p - 1; };
    int p = back(code_view_pointer);
    for (int n = code_screen_depth - 3; n >= 1; --n) {
        const size_t i = size_t(p);
        locate_window(code, n, 1);
        const std::string& line = code_text[i];
        if ((line.size() > 7 && line[7] == '*') || code_hilite[i]) {
            color_window(code, colors.hi_lite);
            print_window(code, line);
            color_window(code, colors.char_colors);
        } else {
            print_window(code, line);
        }
        if (code_branch[i] != 0) {
            color_window(code, colors.hi_lite);
            locate_window(code, n, 25);
            const char mark[4] = {'(', char(code_branch[i] < 0 ? 24 : 25), ')', 0};
            print_window(code, mark);
            color_window(code, colors.char_colors);
        }
        p = back(p);
    }
    restoring = false;
    code_view_pointer = saved_pointer;
    con.attr = saved_attr;
}

}  // namespace korvu::ui
