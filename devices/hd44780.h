// The HD44780 character LCD controller, as its data sheet describes it: the instruction set,
// the display data RAM (DDRAM) and the character generator RAM (CGRAM) with their address
// counter, the busy flag for each instruction's execution time at the controller's oscillator,
// and the 8-bit and 4-bit interfaces. Modules of 16 x 2, 20 x 2 and 20 x 4 characters.
//
// A transfer is what one E pulse moves: a byte in the 8-bit interface, a nibble on D7-D4 in the
// 4-bit one (the high nibble first). An instruction given while the busy flag is set is not
// accepted, as the data sheet says, and is counted. Times are in the E-cycles of the chip the
// display is wired to.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace korvu::devices {

struct LcdGeometry {
    int columns = 16, rows = 2;
};

// The code page 437 character that shows character `code` (16-255) of the controller's
// character ROM (the A00 set: ASCII but for the yen sign and two arrows, Greek letters and
// signs above $DF); '?' for one it has none for (the katakana).
uint8_t rom_character(uint8_t code);

class Hd44780 {
public:
    // `cycles_per_us`: E-cycles of the chip per microsecond; `osc_khz`: the controller's
    // oscillator (the data sheet's times are given at 270 kHz).
    Hd44780(LcdGeometry geometry, double cycles_per_us, double osc_khz = 270.0);

    // One E pulse: RS (false: instruction register, true: data register), R/W (true: read)
    // and the data lines D7-D0 (in the 4-bit interface only D7-D4 count). A read returns what
    // the controller drives on D7-D0 (in the 4-bit interface, on D7-D4).
    void write(bool rs, uint8_t lines, int64_t cycle);
    uint8_t read(bool rs, int64_t cycle);

    // The power-on state: the internal reset, busy for its first 10 ms.
    void power_on(int64_t cycle);

    bool busy(int64_t cycle) const { return cycle < busy_until_; }
    uint8_t address_counter() const { return ac_; }
    bool eight_bit() const { return dl_; }
    bool two_lines() const { return n_; }
    bool font_5x10() const { return f_; }
    bool display_on() const { return d_; }
    bool cursor_on() const { return c_; }
    bool blink_on() const { return b_; }
    bool increment() const { return id_; }
    bool shift_on_write() const { return s_; }
    int display_shift() const { return shift_; }
    // Instructions and data refused because the busy flag was set.
    int ignored_while_busy() const { return ignored_; }

    uint8_t ddram(uint8_t address) const { return ddram_[address & 0x7F]; }
    uint8_t cgram(uint8_t address) const { return cgram_[address & 0x3F]; }
    // What the display shows: one string per row, each character's code as a byte (codes
    // 0-7 are the user's characters of CGRAM; a display switched off shows blanks).
    std::vector<std::string> lines() const;
    // The same as text a person reads: the user's characters and codes outside printable
    // ASCII as '?', a display switched off as blanks.
    std::vector<std::string> text() const;
    const LcdGeometry& geometry() const { return geometry_; }
    // The cell of lines() the address counter points at (the cursor's place); false while it
    // points into CGRAM or at a DDRAM address not on the glass.
    bool cursor_cell(int& row, int& column) const;
    // Whether a blinking cursor shows its block at `cycle`: the block and the character take
    // turns every 409.6 ms at 250 kHz (the data sheet's figure), counted from the power-on.
    bool blink_lit(int64_t cycle) const;

private:
    void execute(uint8_t instruction, int64_t cycle);
    void write_data(uint8_t value, int64_t cycle);
    uint8_t read_data(int64_t cycle);
    void move_counter(bool up);
    void set_busy(int64_t cycle, double us_at_270khz);
    uint8_t ddram_address(int row, int column) const;

    LcdGeometry geometry_;
    double cycles_per_us_, time_scale_;
    std::array<uint8_t, 128> ddram_{};
    std::array<uint8_t, 64> cgram_{};
    uint8_t ac_ = 0;
    bool cgram_selected_ = false;  // the last address set was CGRAM's
    bool dl_ = true, n_ = false, f_ = false;  // function set: 8-bit, lines, font
    bool d_ = false, c_ = false, b_ = false;  // display control
    bool id_ = true, s_ = false;              // entry mode
    int shift_ = 0;                           // the display's shift, 0-39
    // The 4-bit interface: the high nibble of a transfer, waiting for its low one.
    bool nibble_pending_ = false;
    uint8_t high_nibble_ = 0;
    bool read_pending_ = false;  // the low nibble of a read comes next
    uint8_t read_byte_ = 0;
    int64_t busy_until_ = 0;
    int64_t powered_at_ = 0;
    int ignored_ = 0;
};

}  // namespace korvu::devices
