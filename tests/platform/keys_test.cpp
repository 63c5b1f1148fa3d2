/*
 * Checks how decode_input turns the bytes a terminal sends into BIOS key codes and mouse reports.
 * Each call gets the bytes at hand and a flag that says whether the wait for more is over; the
 * result holds a status, the number of bytes used and a code or a report to go with the status.
 * The key table is run twice, with whole sequences and with sequences cut short. The random test
 * plays the reader: it asks again with the flag set when a sequence is incomplete, then drops the
 * used bytes and decodes the rest.
 */
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace korvu::platform;

namespace {

struct KeyCase {
    const char* what;
    // A std::string rather than a pointer, because the tests compare its size with the bytes used
    // and cut it with substr.
    std::string bytes;
    uint16_t code;
};

// The numeric codes hold the scan code in the high byte and the character in the low one: 0x1E61
// is scan code 0x1E with 'a' (0x61), and F1, which has no character, is 0x3B00. Both tests below
// run over every row, so a new row of two or more bytes must also be incomplete at every cut.
// Literals such as "\x1b" "c" are in two parts because a hex escape swallows all hex digits that
// follow it.
const KeyCase kKeys[] = {
    {"Esc alone after the timeout", "\x1b", key::esc},
    {"Enter", "\r", 0x1C0D},
    {"Ctrl-J", "\n", 0x240A},
    {"Backspace as DEL", "\x7f", 0x0E08},
    {"Backspace as ^H", "\x08", 0x0E08},
    {"Tab", "\t", 0x0F09},
    {"Ctrl-A", "\x01", 0x1E01},
    {"Ctrl-C reaches the program", "\x03", 0x2E03},
    {"Ctrl-S", "\x13", 0x1F13},
    {"Ctrl-Z", "\x1a", 0x2C1A},
    {"a", "a", 0x1E61},
    {"Q", "Q", 0x1051},
    {"1", "1", 0x0231},
    {"space", " ", 0x3920},
    {"F1 xterm", "\x1bOP", 0x3B00},
    {"F2 xterm", "\x1bOQ", 0x3C00},
    {"F3 xterm", "\x1bOR", 0x3D00},
    {"F4 xterm", "\x1bOS", 0x3E00},
    {"F1 rxvt", "\x1b[11~", 0x3B00},
    {"F1 linux console", "\x1b[[A", 0x3B00},
    {"F5 linux console", "\x1b[[E", 0x3F00},
    {"F5", "\x1b[15~", 0x3F00},
    {"F6", "\x1b[17~", 0x4000},
    {"F10", "\x1b[21~", 0x4400},
    {"F11", "\x1b[23~", 0x8500},
    {"F12", "\x1b[24~", 0x8600},
    {"Ctrl-F1 (hot key)", "\x1b[1;5P", 0x5E00},
    {"Alt-F1 (hot key)", "\x1b[1;3P", 0x6800},
    {"Shift-F1", "\x1b[1;2P", 0x5400},
    {"Ctrl-F10", "\x1b[21;5~", 0x6700},
    {"Alt-F10", "\x1b[21;3~", 0x7100},
    {"Shift-F12", "\x1b[24;2~", 0x8800},
    {"Ctrl-F1 rxvt", "\x1b[11^", 0x5E00},
    {"Up", "\x1b[A", 0x4800},
    {"Up in application mode", "\x1bOA", 0x4800},
    {"Down", "\x1b[B", 0x5000},
    {"Right", "\x1b[C", 0x4D00},
    {"Left", "\x1b[D", 0x4B00},
    {"Home", "\x1b[H", 0x4700},
    {"Home vt", "\x1b[1~", 0x4700},
    {"Home rxvt", "\x1b[7~", 0x4700},
    {"End", "\x1b[F", 0x4F00},
    {"End vt", "\x1b[4~", 0x4F00},
    {"End application mode", "\x1bOF", 0x4F00},
    // The numeric keypad in application mode gives the keys of the main keyboard.
    {"keypad 0", "\x1bOp", 0x0B30},
    {"keypad 1", "\x1bOq", 0x0231},
    {"keypad 5", "\x1bOu", 0x0635},
    {"keypad 9", "\x1bOy", 0x0A39},
    {"keypad .", "\x1bOn", 0x342E},
    {"keypad ,", "\x1bOl", 0x332C},
    {"keypad +", "\x1bOk", 0x0D2B},
    {"keypad -", "\x1bOm", 0x0C2D},
    {"keypad *", "\x1bOj", 0x092A},
    {"keypad /", "\x1bOo", 0x352F},
    {"keypad =", "\x1bOX", 0x0D3D},
    {"keypad Enter", "\x1bOM", 0x1C0D},
    {"keypad Tab", "\x1bOI", 0x0F09},
    {"keypad 7 with a modifier", "\x1bO5w", 0x0837},
    {"PgUp", "\x1b[5~", 0x4900},
    {"PgDn", "\x1b[6~", 0x5100},
    {"Insert", "\x1b[2~", 0x5200},
    {"Delete", "\x1b[3~", 0x5300},
    {"Ctrl-Left", "\x1b[1;5D", 0x7300},
    {"Ctrl-Right", "\x1b[1;5C", 0x7400},
    {"Ctrl-PgUp", "\x1b[5;5~", 0x8400},
    {"Shift-Tab", "\x1b[Z", 0x0F00},
    {"Alt-Q by Esc prefix", "\x1bq", 0x1000},
    {"Alt-I upper case", "\x1bI", 0x1700},
    {"Alt-P", "\x1bp", 0x1900},
    {"Alt-C", "\x1b" "c", 0x2E00},
    {"Alt-B", "\x1b" "b", 0x3000},
    {"Alt-1", "\x1b" "1", 0x7800},
    {"UTF-8 box glyph typed", "\xe2\x95\x90", 205},
};

TEST(KeyDecoder, TerminalSequencesGiveBiosCodes) {
    for (const KeyCase& c : kKeys) {
        // The flag is true for the sake of the lone Esc, which could otherwise still be the start
        // of a longer sequence.
        Decoded d = decode_input(c.bytes, true);
        EXPECT_EQ(d.status, Decoded::key) << c.what;
        EXPECT_EQ(d.code, c.code) << c.what << std::hex << " got " << d.code;
        // Bytes left over from a sequence would be decoded next as keys nobody pressed.
        EXPECT_EQ(d.used, c.bytes.size()) << c.what;
    }
}

TEST(KeyDecoder, SequencesSplitAcrossReadsWaitForTheRest) {
    for (const KeyCase& c : kKeys) {
        if (c.bytes.size() < 2) continue;
        // Tries every proper prefix: the five bytes of F5, "\x1b[15~", are cut after 1, 2, 3 and 4
        // bytes.
        for (size_t n = 1; n < c.bytes.size(); ++n) {
            Decoded d = decode_input(c.bytes.substr(0, n), false);
            EXPECT_EQ(d.status, Decoded::incomplete) << c.what << " cut at " << n;
        }
    }
}

TEST(KeyDecoder, EscFollowedByAnotherKeyIsTwoKeys) {
    // The second Esc settles the first one without a timeout. Only one byte is used, so the
    // "\x1b[A" left behind can still be decoded as Up.
    Decoded d = decode_input("\x1b\x1b[A", false);
    EXPECT_EQ(d.status, Decoded::key);
    EXPECT_EQ(d.code, key::esc);
    EXPECT_EQ(d.used, 1u);
    d = decode_input("\x1b\r", false);
    EXPECT_EQ(d.code, key::esc);
    EXPECT_EQ(d.used, 1u);
}

TEST(KeyDecoder, UnknownAndHostileSequencesAreSkippedWhole) {
    Decoded d = decode_input("\x1b[99~x", false);
    EXPECT_EQ(d.status, Decoded::ignored);
    // Esc, '[', '9', '9' and '~' make five bytes; the 'x' behind them stays in the input as a key
    // of its own.
    EXPECT_EQ(d.used, 5u);
    // A parameter run with no end is dropped, never read past its bytes or overflowed.
    std::string endless = "\x1b[" + std::string(200, '9');
    d = decode_input(endless, false);
    // The status must not be incomplete even though the wait is not over, or a reader would go on
    // collecting digits without limit.
    EXPECT_EQ(d.status, Decoded::ignored);
    EXPECT_LE(d.used, endless.size());
    EXPECT_GT(d.used, 0u);
    d = decode_input("\x1b[1;2;3;4;5;6;7;8A", false);
    // Whether eight parameters count as a key or are ignored is left open; the final 'A' ends the
    // sequence, so it must not wait for more.
    EXPECT_NE(d.status, Decoded::incomplete);
}

// Meta without the Esc prefix: bit 7 on the letter, raw or (UTF-8 terminals) as the Latin-1
// character's UTF-8. Other UTF-8 is text.
TEST(KeyDecoder, MetaBytesAreAltLettersAndOtherUtf8IsText) {
    // Meta adds 0x80 to the letter: 'q' is 0x71, so Meta-q is 0xF1, and 'f' (0x66) becomes U+00E6.
    // U+00FC less 0x80 is 0x7C, which is no letter, so it stays text.
    const struct {
        const char* what;
        std::string bytes;
        // Matters for a lone 0xF1, which may also begin a four-byte UTF-8 character; only the end
        // of the wait, or a next byte that cannot continue it, decides for Meta.
        bool timed_out;
        uint16_t code;
        size_t used;
    } cases[] = {
        {"raw Meta-q once the wait is over", "\xf1", true, key::alt('Q'), 1},
        {"raw Meta-q with the next key behind it", "\xf1x", false, key::alt('Q'), 1},
        {"raw Meta-a (never a UTF-8 lead)", "\xc1", false, key::alt('A'), 1},
        {"raw Meta-i before an arrow", "\xe9\x1b[A", false, key::alt('I'), 1},
        {"Meta-f in UTF-8 (U+00E6)", "\xc3\xa6", false, key::alt('F'), 2},
        {"Meta-A in UTF-8 (U+00C1)", "\xc3\x81", false, key::alt('A'), 2},
        {"u-umlaut U+00FC is text: PC 129", "\xc3\xbc", false, 129, 2},
        {"plus-minus U+00B1 is text: PC 241", "\xc2\xb1", false, 241, 2},
        {"light shade U+2591 is text: PC 176", "\xe2\x96\x91", false, 176, 3},
    };
    for (const auto& c : cases) {
        Decoded d = decode_input(c.bytes, c.timed_out);
        EXPECT_EQ(d.status, Decoded::key) << c.what;
        EXPECT_EQ(d.code, c.code) << c.what << std::hex << " got " << d.code;
        EXPECT_EQ(d.used, c.used) << c.what;
    }
    // Neither Meta nor a PC character: skipped, one event's bytes at a time.
    for (std::string junk : {"\x80", "\xff", "\xe2\x82\xac" /* euro sign */}) {
        Decoded d = decode_input(junk, true);
        EXPECT_EQ(d.status, Decoded::ignored) << junk;
        EXPECT_GE(d.used, 1u);
    }
}

// Whatever a terminal (or a line noise) sends, decoding moves on: at least one byte taken,
// never more than there are, and nothing left waiting once the wait is over.
TEST(KeyDecoder, RandomBytesAlwaysDecodeToAnEnd) {
    // Bytes that make sequences, so that the strings come near the real ones.
    const std::string alphabet = "\x1b\x1b\x1b[[[OO<;;0123456789MmP~^$@ABCDHFZ\r\x7f\x03"
                                 "\x80\xbf\xc1\xc3\xe2\xf1\xf4\xff" "aq";
    // The fixed seed repeats the same strings on every run, so a failure can be reproduced. The
    // numbers are reduced with % because the standard fixes the output of mt19937 but not that of
    // its distributions.
    std::mt19937 rng(20240611u);
    for (int n = 0; n < 5000; ++n) {
        std::string s;
        const size_t len = 1 + rng() % 12;
        // About three bytes in four come from the alphabet; the rest can be any value, zero
        // included.
        for (size_t i = 0; i < len; ++i)
            s += rng() % 4 ? alphabet[rng() % alphabet.size()] : char(rng() % 256);
        // As the terminal reader does: decode, and when a sequence is unfinished, decide.
        std::string_view rest = s;
        int events = 0;
        while (!rest.empty()) {
            Decoded d = decode_input(rest, false);
            if (d.status == Decoded::incomplete) {
                // An incomplete answer takes nothing, so the second call sees the same bytes and
                // only the flag differs.
                EXPECT_EQ(d.used, 0u);
                d = decode_input(rest, true);
                ASSERT_NE(d.status, Decoded::incomplete) << "timed out, still waiting: " << testing::PrintToString(std::string(rest));
            }
            // These two are ASSERTs because the loop depends on them: with zero bytes used it
            // would never end, and remove_prefix past the end is undefined.
            ASSERT_GE(d.used, 1u) << testing::PrintToString(std::string(rest));
            ASSERT_LE(d.used, rest.size()) << testing::PrintToString(std::string(rest));
            rest.remove_prefix(d.used);
            ++events;
        }
        EXPECT_LE(events, int(len));
    }
}

struct MouseCase {
    const char* what;
    std::string bytes;
    MouseReport::Kind kind;
    // Cells count from 0 here, from 1 in the terminal's reports. The button is -1 when the report
    // does not say which one was released.
    int button, col, row;
};

// The old form adds 32 to each value: the column byte 33 + 9 is column 10, stored as 9, and button
// byte 35 is 3, a release without a button. The urxvt form adds 32 to the button only, so its 32
// is a left press, while 32 in the SGR form marks motion.
const MouseCase kMouse[] = {
    {"SGR left press at column 10 row 4", "\x1b[<0;10;4M", MouseReport::press, 0, 9, 3},
    {"SGR left release", "\x1b[<0;10;4m", MouseReport::release, 0, 9, 3},
    {"SGR right press", "\x1b[<2;80;25M", MouseReport::press, 2, 79, 24},
    {"SGR motion with left held", "\x1b[<32;5;6M", MouseReport::motion, 0, 4, 5},
    {"SGR wheel", "\x1b[<64;1;1M", MouseReport::wheel, 0, 0, 0},
    {"old form left press", std::string("\x1b[M") + char(32) + char(33 + 9) + char(33 + 3),
     MouseReport::press, 0, 9, 3},
    {"old form release", std::string("\x1b[M") + char(35) + char(33) + char(33),
     MouseReport::release, -1, 0, 0},
    {"urxvt decimal form", "\x1b[32;10;4M", MouseReport::press, 0, 9, 3},
};

TEST(KeyDecoder, MouseReportsGiveCellsAndButtons) {
    for (const MouseCase& c : kMouse) {
        Decoded d = decode_input(c.bytes, false);
        // Stops the test here, since the report has a meaning only when the status is mouse.
        ASSERT_EQ(d.status, Decoded::mouse) << c.what;
        EXPECT_EQ(d.used, c.bytes.size()) << c.what;
        EXPECT_EQ(d.report.kind, c.kind) << c.what;
        EXPECT_EQ(d.report.button, c.button) << c.what;
        EXPECT_EQ(d.report.col, c.col) << c.what;
        EXPECT_EQ(d.report.row, c.row) << c.what;
    }
    // Cells count from 1: a report of cell 0 or below in any form is taken whole and ignored.
    const std::string outside[] = {std::string("\x1b[M") + char(32) + char(32) + char(40),
                                   std::string("\x1b[M") + char(32) + char(40) + char(0x1b),
                                   "\x1b[<0;0;4M", "\x1b[<0;5;0m", "\x1b[32;0;4M"};
    for (const std::string& bytes : outside) {
        Decoded d = decode_input(bytes, false);
        EXPECT_EQ(d.status, Decoded::ignored) << bytes;
        // In the second report the row byte is 0x1b, which gives 27 - 32 = -5. It must be used up
        // with the report and not be taken for the start of another sequence.
        EXPECT_EQ(d.used, bytes.size()) << bytes;
    }
}

}  // namespace
