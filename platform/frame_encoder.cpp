/*
 * Compares each visible cell with the copy kept of the last frame and appends control strings and
 * glyph bytes for those that differ. The constructor prepares the glyph and terminal attribute of
 * all 256 codes, so a cell costs two table lookups. Cursor position, pen and cursor shape carry
 * over between calls, which holds only while the appended bytes reach the terminal complete and in
 * order. After other output there, invalidate must come before the next encode.
 */
#include "platform/frame_encoder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <utility>

#include "platform/cp437.h"

namespace korvu::platform {

std::string without_padding(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '$' && i + 1 < s.size() && s[i + 1] == '<') {
            size_t j = i + 2;
            while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == '.' ||
                                    s[j] == '*' || s[j] == '/'))
                ++j;
            // A delay needs a closing '>' and something before it: "a$<5>b" gives "ab", while
            // "$<>" and an unfinished "$<5" stay as they are.
            if (j < s.size() && s[j] == '>' && j > i + 2) {
                i = j;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

FrameEncoder::FrameEncoder(TermCaps caps) : caps_(std::move(caps)) {
    caps_.move.resize(size_t(kRows * kCols));
    for (int ch = 0; ch < 256; ++ch) {
        std::string u;
        append_utf8(u, cp437_to_unicode(uint8_t(ch)));
        Glyph& g = glyphs_[size_t(ch)];
        g.size = uint8_t(std::min<size_t>(u.size(), sizeof g.bytes));
        std::memcpy(g.bytes, u.data(), g.size);
        attrs_[size_t(ch)] = map_attribute(uint8_t(ch), caps_.colours);
    }
}

void FrameEncoder::invalidate() {
    // The stored cells can stay as they are: while valid_ is false, encode does not compare with
    // them.
    valid_ = false;
    pen_known_ = false;
    row_ = col_ = -1;
    cursor_mode_ = -1;
}

void FrameEncoder::move_to(int row, int col, std::string& out) {
    if (row == row_ && col == col_) return;
    out += caps_.move[size_t(row * kCols + col)];
    row_ = row;
    col_ = col;
}

void FrameEncoder::pen(uint8_t attr, std::string& out) {
    const TermAttr& t = attrs_[attr];
    if (pen_known_ && t == pen_) return;
    // Modes can only be switched off all together, which resets the colours as well.
    if (!pen_known_ || (pen_.bold && !t.bold) || (pen_.blink && !t.blink) ||
        (pen_.reverse && !t.reverse)) {
        out += caps_.attrs_off;
        // The colours are gone too, so the lines below must send them again even when only a mode
        // changed: bold red to plain red costs attrs_off and then red.
        pen_ = TermAttr{};
    }
    if (t.bold && !pen_.bold) out += caps_.bold;
    if (t.blink && !pen_.blink) out += caps_.blink;
    if (t.reverse && !pen_.reverse) out += caps_.reverse;
    if (t.fg >= 0 && t.fg != pen_.fg) out += caps_.foreground[size_t(t.fg)];
    if (t.bg >= 0 && t.bg != pen_.bg) out += caps_.background[size_t(t.bg)];
    pen_ = t;
    pen_known_ = true;
}

void FrameEncoder::encode(const Screen& screen, std::string& out) {
    if (!valid_) {
        // Many terminals erase with the current background, so the old pen has to go before the
        // clear.
        out += caps_.attrs_off;
        out += caps_.clear;
        pen_ = TermAttr{};
        pen_known_ = true;
        row_ = col_ = 0;
    }
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const Cell v = screen.visible(r, c);
            Cell& shown = last_[size_t(r * kCols + c)];
            if (valid_ && v == shown) continue;
            const bool last_cell = r == kRows - 1 && c == kCols - 1;
            // Skipped before `shown` is updated, so the copy does not claim a character that was
            // never sent.
            if (last_cell && caps_.last_cell_scrolls && caps_.wrap_off.empty()) continue;
            shown = v;
            move_to(r, c, out);
            pen(v.attr, out);
            if (last_cell && caps_.last_cell_scrolls) out += caps_.wrap_off;
            const Glyph& g = glyphs_[v.ch];
            out.append(g.bytes, g.size);
            if (last_cell && caps_.last_cell_scrolls) out += caps_.wrap_on;
            // At the right margin terminals differ (wrap now, or on the next character).
            if (++col_ >= kCols) row_ = col_ = -1;
        }
    }
    valid_ = true;

    const auto& cur = screen.cursor;
    // Only the low five bits of `start` count: 0 to 2 gives the block, 6 the normal shape.
    const int mode = cur.visible() ? ((cur.start & 0x1F) <= 2 ? 2 : 1) : 0;
    if (mode != cursor_mode_) {
        const std::string& block = caps_.cursor_block.empty() ? caps_.cursor_normal : caps_.cursor_block;
        out += mode == 0 ? caps_.cursor_hidden : mode == 2 ? block : caps_.cursor_normal;
        cursor_mode_ = mode;
    }
    move_to(std::clamp(cur.row, 0, kRows - 1), std::clamp(cur.col, 0, kCols - 1), out);
}

}  // namespace korvu::platform
