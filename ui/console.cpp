/*
 * Draws text and frames on the text screen and turns keys and mouse buttons into answers for
 * dialogs. Both families of output move the one cursor held by the screen, but qprint, the bars,
 * box and scroll draw in attr, while putch, cputs and clrscr use text_attr_. Callers give 1-based
 * positions, which become the 0-based cursor and rectangles here. Line input passes key by key
 * through accepted and a LineField before it is echoed. Mouse input goes through m_readloc, which
 * stores the position that next_input turns into a cell.
 */
#include "ui/console.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>

namespace korvu::ui {

using platform::kCols;
using platform::kRows;
using platform::Rect;

Console::Console(platform::Platform& p) : platform(p) {}

// The cursor moves right, to the next row after column 80, and stays at the last cell.
void Console::advance() {
    auto& c = screen().cursor;
    if (c.col < kCols - 1)
        ++c.col;
    else if (c.row < kRows - 1) {
        c.col = 0;
        ++c.row;
    }
}

void Console::qprint(uint8_t ch) {
    auto& c = screen().cursor;
    screen().put(c.row, c.col, ch, uint8_t(attr));
    advance();
}

void Console::qprintf(std::string_view s) {
    for (char ch : s) qprint(uint8_t(ch));
}

// Writes cells without advance(), so a bar never wraps to the next row. The cursor ends just past
// the bar, held at the last column: 80 cells from column 0 leave it at 79.
void Console::h_bar(int count, uint8_t ch) {
    auto& c = screen().cursor;
    for (int i = 0; i < count; ++i) screen().put(c.row, c.col + i, ch, uint8_t(attr));
    if (count > 0) c.col = std::min(c.col + count, kCols - 1);
}

void Console::v_bar(int count, uint8_t ch) {
    auto& c = screen().cursor;
    for (int i = 0; i < count; ++i) screen().put(c.row + i, c.col, ch, uint8_t(attr));
    // Unlike h_bar, the cursor stays on the last cell drawn: 3 cells from row 4 end at row 6.
    if (count > 0) c.row = std::min(c.row + count - 1, kRows - 1);
}

void Console::box(int top, int left, int bottom, int right, bool shadow) {
    locate(top, left);
    qprint(201);
    if (right - left - 1 > 0) h_bar(right - left - 1, 205);
    locate(top, right);
    qprint(187);
    locate(top + 1, right);
    if (bottom - top > 0) v_bar(bottom - top, 186);
    locate(bottom, right);
    qprint(188);
    locate(top + 1, left);
    if (bottom - top > 0) v_bar(bottom - top, 186);
    locate(bottom, left);
    qprint(200);
    if (right - left - 1 > 0) h_bar(right - left - 1, 205);
    // The shadow falls to the left and below, so a box in column 1 has no room for it.
    if (left > 1 && shadow) {
        attr = 0;
        locate(top + 1, left - 1);
        v_bar(bottom - top + 1, ' ');
        locate(bottom + 1, left - 1);
        h_bar(right - left + 1, ' ');
        attr = text_attr_;
    }
}

// Out-of-range positions are clamped, not refused: locate(0, 81) gives row 0, column 79.
void Console::locate(int row, int col) {
    auto& c = screen().cursor;
    c.row = std::clamp(row - 1, 0, kRows - 1);
    c.col = std::clamp(col - 1, 0, kCols - 1);
}

void Console::hide_cursor() {
    if (cursor_status == 0) return;
    // Only the hide bit of the cursor's start line changes, so show_cursor can bring back the same
    // shape by clearing it.
    screen().cursor.start |= 0x20;
    cursor_status = 0;
}

void Console::show_cursor() {
    if (cursor_status == 1) return;
    screen().cursor.start &= uint8_t(~0x20);
    cursor_status = 1;
}

void Console::scroll(int top, int left, int bottom, int right, int lines, int direction) {
    Rect r{top - 1, left - 1, bottom - 1, right - 1};
    if (lines == 0) {
        screen().scroll(r, 0, uint8_t(attr));
        return;
    }
    // The sign carries the direction: 3 lines with direction 1 are passed as -3.
    screen().scroll(r, direction == 0 ? lines : -lines, uint8_t(attr));
}

void Console::videoon() {
    screen().blanked = false;
}

namespace {
bool accepted(uint8_t ch, Console::Accept accept) {
    switch (accept) {
    case Console::Accept::hexadecimal: return std::isxdigit(ch) != 0;
    case Console::Accept::decimal: return std::isdigit(ch) != 0;
    case Console::Accept::address: return std::isalnum(ch) != 0 || ch == '_' || ch == '.' || ch == '$';
    case Console::Accept::text: break;
    }
    // Codes from 128 up count as text too; control codes and 127 do not.
    return ch >= 32 && ch != 127;
}
}  // namespace

// Echo goes through putch and cputs, so text_attr_ borrows attr for the duration and is put back
// on both ways out. A max_length of 5 takes 4 characters; 1 or less takes none. A width below 2
// means no scrolling field.
Console::Line Console::igets(std::string& s, int max_length, Accept accept, int width) {
    const uint8_t saved = text_attr_;
    text_attr_ = uint8_t(attr);
    LineField field(std::size_t(std::max(max_length - 1, 0)), width >= 2 ? width : 0);
    const platform::Screen::Cursor start = getcursor();
    std::size_t shown = 0;  // cells the line covers now
    // The visible part of the line from the field's first cell, blanking what it covered
    // before; the cursor after it.
    auto show = [&] {
        const std::string_view v = field.visible();
        screen().cursor.row = start.row;
        screen().cursor.col = start.col;
        cputs(v);
        if (v.size() < shown) cputs(std::string(shown - v.size(), ' '));
        shown = v.size();
        // Set outright because cputs has also moved over the blanks: going from 5 cells to 4
        // writes one blank and returns to start + 4.
        screen().cursor.col = start.col + int(v.size());
    };
    for (;;) {
        platform.refresh();
        const uint8_t ch = platform::key::chr(read_key());
        if (ch == 13 || ch == 10) break;
        if (ch == 27) {
            // Whatever was typed is discarded.
            s.assign(1, char(27));
            text_attr_ = saved;
            return Line::escape;
        }
        if (ch == 0) continue;  // keys without a character are not text
        const bool erase = ch == 8;
        // Backspace must bypass the filter, which would reject code 8 as a control character.
        if (!erase && !accepted(ch, accept)) {
            bloop();
            continue;
        }
        const LineField::Edit e = erase ? field.erase() : field.add(char(ch));
        if (e == LineField::Edit::refused) bloop();
        if (e != LineField::Edit::changed) continue;
        if (field.width() > 0) show();
        else if (erase) cputs("\b \b");
        else putch(ch);
    }
    s = field.take();
    text_attr_ = saved;
    return Line::text;
}

Console::Input Console::next_input() {
    if (!mouse_present) return {read_key()};
    for (;;) {
        // Keys come before buttons, and the left button before the right when both are down.
        // Pointer units are 8 to a cell, so x = 632 gives column 80.
        if (peek_key() != 0) return {read_key()};
        const int buttons = m_readloc();
        if (buttons & 1) return {0, mse_yin / 8 + 1, mse_xin / 8 + 1, false};
        if (buttons & 2) return {0, mse_yin / 8 + 1, mse_xin / 8 + 1, true};
        platform.wait_input(-1);
    }
}

int Console::press_return() {
    if (mouse_present && peek_key() == 0) {
        for (;;) {
            if (peek_key() != 0) break;
            if (m_readloc() == 1) break;
            platform.wait_input(50);
        }
        // The key that ended the wait was only peeked at, so it is still there to be read after
        // the pause. A click alone gives 0.
        delay(500);
        return peek_key() ? platform::key::chr(read_key()) : 0;
    }
    return platform::key::chr(read_key());
}

int Console::m_reset() {
    if (!platform.mouse_available()) return 0;
    platform.show_pointer(false);
    return 0xFF00 | 2;
}

// The capital M_ calls drive the pointer directly and leave mouse_cursor_on alone; the lower-case
// pair keeps that flag, so repeated calls do nothing.
void Console::M_showcur() { platform.show_pointer(true); }
void Console::M_hidecur() { platform.show_pointer(false); }

void Console::m_showcur() {
    if (mouse_cursor_on) return;
    M_showcur();
    mouse_cursor_on = 1;
}

void Console::m_hidecur() {
    if (!mouse_cursor_on) return;
    M_hidecur();
    mouse_cursor_on = 0;
}

int Console::m_readloc() {
    int x = 0, y = 0;
    unsigned b = platform.read_pointer(x, y);
    mse_xin = uint16_t(x);
    mse_yin = uint16_t(y);
    return int(b & 3);
}

void Console::m_setloc(int x, int y) { platform.set_pointer(x, y); }
void Console::m_setylim(int min, int max) { platform.set_horizontal_limits(min, max); }
void Console::m_setxlim(int min, int max) { platform.set_vertical_limits(min, max); }

void Console::bloop() {
    if (quiet_mode) return;
    platform.bell();
}

void Console::putch(uint8_t ch) {
    auto& c = screen().cursor;
    switch (ch) {
    case '\n':
        // Moves down only: the column is kept, so a new line needs "\r\n", and on the last row
        // nothing scrolls.
        if (c.row < kRows - 1) ++c.row;
        return;
    case '\r':
        c.col = 0;
        return;
    case '\b':
        if (c.col > 0) --c.col;
        return;
    case '\a':
        bloop();
        return;
    default:
        screen().put(c.row, c.col, ch, text_attr_);
        advance();
    }
}

void Console::cputs(std::string_view s) {
    for (char ch : s) putch(uint8_t(ch));
}

void Console::cprintf(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    cputs(vformat(fmt, ap));
    va_end(ap);
}

void Console::clrscr() {
    screen().clear(text_attr_);
    screen().cursor.row = 0;
    screen().cursor.col = 0;
}

// Corners arrive column first and Rect is filled row first. On failure buf keeps its old contents.
bool Console::gettext(int left, int top, int right, int bottom, std::vector<Cell>& buf) {
    auto saved = screen().save(Rect{top - 1, left - 1, bottom - 1, right - 1});
    if (!saved) return false;
    buf = std::move(*saved);
    return true;
}

bool Console::puttext(int left, int top, int right, int bottom, const std::vector<Cell>& buf) {
    return screen().restore(Rect{top - 1, left - 1, bottom - 1, right - 1}, buf);
}

}  // namespace korvu::ui
