// BIOS key codes and the decoder of terminal input into them.
//
// A key is one 16-bit code: scan code in the high byte, character in the low byte (0 for keys
// without a character), as the PC keyboard BIOS gave them. `decode_input` is a pure function
// over the bytes received so far and whether the wait for more has timed out, so every
// terminal variant is a row in a test table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace korvu::platform {

namespace key {
constexpr uint16_t esc = 0x011B, backspace = 0x0E08, tab = 0x0F09, shift_tab = 0x0F00,
                   enter = 0x1C0D, ctrl_j = 0x240A, space = 0x3920;
constexpr uint16_t home = 0x4700, up = 0x4800, pgup = 0x4900, left = 0x4B00, right = 0x4D00,
                   end = 0x4F00, down = 0x5000, pgdn = 0x5100, ins = 0x5200, del = 0x5300;
// F1 ... F12 plain, with Shift, Ctrl and Alt.
constexpr uint16_t f(int n) { return uint16_t((n <= 10 ? 58 + n : 122 + n) << 8); }
constexpr uint16_t shift_f(int n) { return uint16_t((n <= 10 ? 83 + n : 124 + n) << 8); }
constexpr uint16_t ctrl_f(int n) { return uint16_t((n <= 10 ? 93 + n : 126 + n) << 8); }
constexpr uint16_t alt_f(int n) { return uint16_t((n <= 10 ? 103 + n : 128 + n) << 8); }
// Ctrl-A ... Ctrl-Z and Alt-A ... Alt-Z by letter ('A' ... 'Z').
uint16_t ctrl(char letter);
uint16_t alt(char letter);
// The code of a printable character or control byte typed on its own.
uint16_t of_char(uint8_t ch);
constexpr uint8_t chr(uint16_t code) { return uint8_t(code & 0xFF); }
constexpr uint8_t scan(uint16_t code) { return uint8_t(code >> 8); }
}  // namespace key

// One mouse report of the terminal, in 0-based cells.
struct MouseReport {
    enum Kind : uint8_t { press, release, motion, wheel };
    Kind kind = press;
    int button = 0;  // 0 left, 1 middle, 2 right (for release in the old form: -1, all)
    int col = 0, row = 0;
};

struct Decoded {
    enum Status : uint8_t {
        incomplete,  // a sequence has begun; wait for more bytes (or the timeout)
        key,         // `code` is a key
        mouse,       // `report` is a mouse report
        ignored,     // bytes that mean nothing here (unknown sequence, stray byte)
    };
    Status status = incomplete;
    size_t used = 0;  // bytes consumed
    uint16_t code = 0;
    MouseReport report;  // for mouse
};

// Decodes the first event in `bytes` (not empty). With `timed_out` false an unfinished
// sequence gives `incomplete`; with true, a lone Esc is the Esc key. Any other result uses
// at least one byte. Meta-letters sent without the Esc prefix (bit 7 set, raw or as the
// Latin-1 character's UTF-8) are Alt-letters; other UTF-8 is text.
Decoded decode_input(std::string_view bytes, bool timed_out);

}  // namespace korvu::platform
