/*
 * Runs screens through the frame encoder and feeds the bytes it produces to a small terminal
 * model, so that the tests can compare the picture a user would see with the screen. The control
 * strings handed to the encoder and the parser of the model belong together: a new kind of string
 * needs a change in both. Encoder and model each carry state from frame to frame, so output has to
 * be fed in the order it was made, and a picture spoilt from outside has to be announced with
 * invalidate(). Other tests look at the bytes themselves: how few are sent, how the last cell is
 * handled and how delays are removed.
 */
#include "platform/frame_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/cp437.h"

using namespace korvu::platform;

namespace {

// ANSI control strings, as xterm's description gives them.
TermCaps ansi_caps(int colours) {
    TermCaps t;
    t.colours = colours;
    t.attrs_off = "\x1b[0m";
    t.bold = "\x1b[1m";
    t.blink = "\x1b[5m";
    t.reverse = "\x1b[7m";
    // Colours 0-7 become codes 30-37 and 8-15 become 90-97: colour 11 gives 82 + 11 = 93. sgr()
    // undoes the same sums.
    for (int i = 0; i < 16; ++i) t.foreground[size_t(i)] = "\x1b[" + std::to_string(i < 8 ? 30 + i : 82 + i) + "m";
    for (int i = 0; i < 8; ++i) t.background[size_t(i)] = "\x1b[" + std::to_string(40 + i) + "m";
    // Pushed row by row, so entry r * kCols + c moves to that cell. The terminal counts from 1,
    // hence cell 0,0 is "\x1b[1;1H".
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c)
            t.move.push_back("\x1b[" + std::to_string(r + 1) + ";" + std::to_string(c + 1) + "H");
    t.clear = "\x1b[H\x1b[2J";
    t.cursor_hidden = "\x1b[?25l";
    t.cursor_normal = "\x1b[?25h";
    t.cursor_block = "\x1b[?12;25h";
    return t;
}

// A small terminal that understands those strings, so a test sees what the user would.
struct MiniTerminal {
    struct Shown {
        char32_t ch = U'?';
        TermAttr attr{99, 99, true, true, true};  // nothing the encoder could have sent
    };
    std::vector<Shown> cells = std::vector<Shown>(size_t(kRows * kCols));
    int row = 0, col = 0;
    bool wrap_pending = false;  // xterm: the last column wraps on the next character
    bool cursor_shown = true;
    TermAttr pen;
    int printed = 0;          // characters written
    bool scrolled = false;    // a character was written past the bottom-right cell

    // Attributes can only be switched off by 0, which resets the whole pen; a code outside these
    // ranges fails the test.
    void sgr(int n) {
        if (n == 0) pen = TermAttr{};
        else if (n == 1) pen.bold = true;
        else if (n == 5) pen.blink = true;
        else if (n == 7) pen.reverse = true;
        else if (n >= 30 && n <= 37) pen.fg = int8_t(n - 30);
        else if (n >= 90 && n <= 97) pen.fg = int8_t(n - 82);
        else if (n >= 40 && n <= 47) pen.bg = int8_t(n - 40);
        else ADD_FAILURE() << "unexpected SGR " << n;
    }
    // The wrap is carried out by the character after the one in the last column. Filling the
    // bottom-right cell is therefore harmless by itself, and only one more character without a
    // move sets scrolled. The cells are not shifted then; the flag alone records it.
    void print(char32_t u) {
        if (wrap_pending) {
            wrap_pending = false;
            col = 0;
            if (++row >= kRows) {
                scrolled = true;
                row = kRows - 1;
            }
        }
        cells[size_t(row * kCols + col)] = Shown{u, pen};
        ++printed;
        if (col == kCols - 1) wrap_pending = true;
        else ++col;
    }
    void feed(const std::string& s) {
        for (size_t i = 0; i < s.size();) {
            unsigned char c = static_cast<unsigned char>(s[i]);
            if (c == 0x1b) {
                // Each control string must be complete within one call, as nothing is carried over
                // to the next. A failed ASSERT leaves feed() only, and the rest of s stays unread.
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[');
                size_t j = i + 2;
                std::string params;
                while (j < s.size() && (std::isdigit(static_cast<unsigned char>(s[j])) || s[j] == ';' || s[j] == '?')) params += s[j++];
                ASSERT_LT(j, s.size());
                const char final = s[j];
                std::vector<int> p;
                // Splits at the semicolons after skipping a leading '?': "12;5" gives 12 and 5.
                // Because k may equal the size, an empty list still gives one 0, so "\x1b[m"
                // resets the pen.
                for (size_t k = params[0] == '?' ? 1 : 0; k <= params.size();) {
                    size_t e = params.find(';', k);
                    if (e == std::string::npos) e = params.size();
                    p.push_back(e > k ? std::stoi(params.substr(k, e - k)) : 0);
                    k = e + 1;
                }
                if (final == 'm') {
                    for (int n : p) sgr(n);
                } else if (final == 'H') {
                    // With fewer than two parameters the cursor goes home, otherwise the counts
                    // from 1 become indexes from 0. A move also drops a pending wrap.
                    row = p.size() >= 2 ? p[0] - 1 : 0;
                    col = p.size() >= 2 ? p[1] - 1 : 0;
                    wrap_pending = false;
                } else if (final == 'J') {
                    // Blanks take the current pen, so a clear sent while blink or reverse is still
                    // on leaves cells that fail the comparison.
                    for (Shown& x : cells) x = Shown{U' ', pen};
                } else if (final == 'h' || final == 'l') {
                    // The parameter is not looked at: any h or l counts as the cursor, so the wrap
                    // strings "\x1b[?7l" and "\x1b[?7h" must not be fed here.
                    cursor_shown = final == 'h';
                } else {
                    ADD_FAILURE() << "unexpected sequence final " << final;
                }
                i = j + 1;
                continue;
            }
            // UTF-8
            char32_t u = c;
            // The first byte gives the length, and the mask below keeps its payload bits. E2 96
            // 88: n is 3, the mask 0x0F leaves 2, and two steps of 6 bits make 0x96 and then
            // 0x2588.
            size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            if (n > 1) u = c & (0xFF >> (n + 1));
            for (size_t k = 1; k < n && i + k < s.size(); ++k) u = (u << 6) | (s[i + k] & 0x3F);
            print(u);
            i += n;
        }
    }
};

// The terminal shows every visible cell of `s` in its terminal form, and the cursor.
void expect_shows(const MiniTerminal& t, const Screen& s, int colours, const std::string& when) {
    int wrong = 0;
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const Cell v = s.visible(r, c);
            const MiniTerminal::Shown& x = t.cells[size_t(r * kCols + c)];
            const TermAttr want = map_attribute(v.attr, colours);
            // wrong++ runs only for a cell that differs, so every difference is counted but just
            // the first three are printed.
            if ((x.ch != cp437_to_unicode(v.ch) || !(x.attr == want)) && wrong++ < 3)
                ADD_FAILURE() << when << ": cell " << r << "," << c << " shows U+" << std::hex
                              << unsigned(x.ch) << " for PC " << int(v.ch) << " attr "
                              << int(v.attr);
        }
    EXPECT_EQ(wrong, 0) << when;
    EXPECT_EQ(t.cursor_shown, s.cursor.visible()) << when;
    // A hidden cursor may stand anywhere, so its place is compared only while it shows.
    if (s.cursor.visible()) {
        EXPECT_EQ(t.row, s.cursor.row) << when;
        EXPECT_EQ(t.col, s.cursor.col) << when;
    }
}

// Frames of random edits (text runs, fills, scrolls, pointer and cursor moves), with the
// terminal's picture now and then lost and garbled: after every frame the terminal shows
// exactly the screen, on 16, 8 and no colours.
TEST(FrameEncoder, TerminalShowsEveryFrameExactly) {
    for (int colours : {16, 8, 0}) {
        // A fixed seed for each colour count makes a failing frame come back on the next run.
        std::mt19937 rng(1234u + unsigned(colours));
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        FrameEncoder enc(ansi_caps(colours));
        MiniTerminal term;
        Screen s;
        std::string out;
        for (int frame = 0; frame < 300; ++frame) {
            const int edits = pick(6);
            for (int e = 0; e < edits; ++e) {
                const int r = pick(kRows), c = pick(kCols);
                // Three edits in four use the frame's own attribute, 0x07, 0x18 or 0x29, so
                // neighbouring cells often share colours; the rest take any of the 256.
                const uint8_t attr = uint8_t(pick(4) == 0 ? pick(256) : (frame % 3) * 0x11 + 7);
                switch (pick(4)) {
                case 0:
                    // The limit is drawn again before each character, so runs tend to be short. c
                    // + k can pass the last column, which put() has to cope with.
                    for (int k = 0; k < pick(90); ++k) s.put(r, c + k, uint8_t(pick(256)), attr);
                    break;
                case 1: s.fill(Rect{r, c, std::min(r + pick(5), kRows - 1), kCols - 1}, Cell{uint8_t(pick(256)), attr}); break;
                case 2: s.scroll(Rect{0, 0, kRows - 1, c}, pick(3) - 1, attr); break;
                default: s.put(r, c, uint8_t(pick(256)), uint8_t(pick(256))); break;
                }
            }
            s.pointer.shown = pick(3) == 0;
            s.pointer.row = pick(kRows);
            s.pointer.col = pick(kCols);
            if (pick(4) == 0) s.cursor.start = uint8_t(pick(2) ? 0x26 : pick(2) ? 6 : 0);
            s.cursor.row = pick(kRows);
            s.cursor.col = pick(kCols);
            if (pick(40) == 0) {  // another program drew on the terminal
                // Without this the encoder would go on trusting the picture it remembers and leave
                // the garbage standing. The string also leaves blink and reverse on and the cursor
                // moved, so the next frame cannot rely on those either.
                enc.invalidate();
                term.feed("\x1b[1;1H\x1b[5mgarbage\x1b[7m");
            }
            out.clear();
            enc.encode(s, out);
            term.feed(out);
            expect_shows(term, s, colours, "frame " + std::to_string(frame) + " colours " + std::to_string(colours));
            // Stops at the first bad frame, since later ones would mostly repeat the same
            // difference.
            if (HasFailure()) return;
        }
        // The flag is never cleared, so one check covers all 300 frames.
        EXPECT_FALSE(term.scrolled);
    }
}

TEST(FrameEncoder, SendsOnlyWhatChanged) {
    FrameEncoder enc(ansi_caps(16));
    MiniTerminal term;
    Screen s;
    std::string out;
    enc.encode(s, out);
    term.feed(out);
    EXPECT_EQ(term.printed, kRows * kCols);  // the first frame sends every cell

    out.clear();
    enc.encode(s, out);
    EXPECT_EQ(out, "");  // an unchanged screen sends nothing

    for (int i = 0; i < 8; ++i) s.put(12, 20 + i, uint8_t('0' + i), 0x1E);
    out.clear();
    enc.encode(s, out);
    // Counting starts again here, as the first frame's characters are still in printed.
    term.printed = 0;
    term.feed(out);
    EXPECT_EQ(term.printed, 8);
    // "\x1b[13;21H" takes 8 bytes, "\x1b[93m" and "\x1b[44m" take 10 and the digits 8, which makes
    // 26 and leaves at most 13 for the cursor.
    EXPECT_LT(out.size(), 40u) << "one move, one colour switch, eight characters, the cursor back";
    expect_shows(term, s, 16, "after a one-line change");
}

TEST(FrameEncoder, BottomRightCellNeverScrollsATerminalThatWrapsAtOnce) {
    Screen s;
    s.put(kRows - 1, kCols - 1, 'Z', 0x07);
    TermCaps caps = ansi_caps(16);
    caps.last_cell_scrolls = true;
    std::string out;
    FrameEncoder cannot_help(caps);
    cannot_help.encode(s, out);
    EXPECT_EQ(out.find('Z'), std::string::npos) << "the cell is left alone";

    caps.wrap_off = "\x1b[?7l";
    caps.wrap_on = "\x1b[?7h";
    // A new encoder has no remembered picture, so its first frame has to deal with the last cell
    // again, now with the wrap strings at hand.
    FrameEncoder with_wrap_off(caps);
    out.clear();
    with_wrap_off.encode(s, out);
    // The three parts must follow each other directly: any move or colour switch for the cell has
    // to come before wrap is turned off.
    EXPECT_NE(out.find("\x1b[?7lZ\x1b[?7h"), std::string::npos) << "written with wrap off";
}

}  // namespace

namespace {

TEST(FrameEncoder, PaddingDelaysAreTakenOutOfControlStrings) {
    // A delay is "$<", a number, perhaps with a fraction, '*' or '/', and ">". Without a number or
    // the closing bracket the text stays as it is, and so do the % parameters around a delay.
    const struct {
        const char* given;
        const char* sent;
    } cases[] = {
        {"\x1b[%i%p1%d;%p2%dH$<5>", "\x1b[%i%p1%d;%p2%dH"},  // vt100's cursor move
        {"\x1b[m\x0f$<2>", "\x1b[m\x0f"},                    // ... and its attributes off
        {"$<2.5*/>\x1b[H", "\x1b[H"},
        {"\x1b[1m", "\x1b[1m"},
        {"$<>$5$<x>", "$<>$5$<x>"},  // not delays: kept
        {"\x1b[2J$<50", "\x1b[2J$<50"},
    };
    for (const auto& c : cases) EXPECT_EQ(without_padding(c.given), c.sent) << c.given;
}

}  // namespace
