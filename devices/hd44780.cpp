#include "devices/hd44780.h"

#include <algorithm>
#include <cmath>

namespace korvu::devices {

namespace {

// Execution times at 270 kHz, in microseconds (data sheet, Table 6).
constexpr double kLongUs = 1520.0;  // return home; clear display takes as long
constexpr double kShortUs = 37.0;   // every other instruction, and a data read or write
constexpr double kPowerOnUs = 10000.0;  // the internal reset's busy state

}  // namespace

Hd44780::Hd44780(LcdGeometry geometry, double cycles_per_us, double osc_khz)
    : geometry_(geometry), cycles_per_us_(cycles_per_us), time_scale_(270.0 / osc_khz) {
    power_on(0);
}

void Hd44780::power_on(int64_t cycle) {
    // Initializing by the internal reset circuit: display clear, 8-bit interface, one line,
    // display, cursor and blink off, increment without shift.
    ddram_.fill(0x20);
    cgram_.fill(0);
    ac_ = 0;
    cgram_selected_ = false;
    dl_ = true, n_ = false, f_ = false;
    d_ = c_ = b_ = false;
    id_ = true, s_ = false;
    shift_ = 0;
    nibble_pending_ = read_pending_ = false;
    ignored_ = 0;
    powered_at_ = cycle;
    busy_until_ = 0;
    set_busy(cycle, kPowerOnUs);
}

void Hd44780::set_busy(int64_t cycle, double us) {
    busy_until_ = cycle + int64_t(std::ceil(us * time_scale_ * cycles_per_us_));
}

void Hd44780::write(bool rs, uint8_t lines, int64_t cycle) {
    read_pending_ = false;
    uint8_t value = lines;
    if (!dl_) {
        // The 4-bit interface: D7-D4 carry the high nibble, then the low one.
        if (!nibble_pending_) {
            nibble_pending_ = true;
            high_nibble_ = lines & 0xF0;
            return;
        }
        nibble_pending_ = false;
        value = uint8_t(high_nibble_ | lines >> 4);
    }
    if (busy(cycle)) {
        ++ignored_;
        return;
    }
    if (rs)
        write_data(value, cycle);
    else
        execute(value, cycle);
}

uint8_t Hd44780::read(bool rs, int64_t cycle) {
    nibble_pending_ = false;
    if (!dl_ && read_pending_) {  // the low nibble of the byte read before
        read_pending_ = false;
        return uint8_t(read_byte_ << 4);
    }
    uint8_t value;
    if (!rs) {
        value = uint8_t((busy(cycle) ? 0x80 : 0) | (ac_ & 0x7F));  // needs no wait
    } else if (busy(cycle)) {
        ++ignored_;
        value = 0xFF;
    } else {
        value = read_data(cycle);
    }
    if (dl_) return value;
    read_pending_ = true;
    read_byte_ = value;
    return uint8_t(value & 0xF0);
}

void Hd44780::execute(uint8_t i, int64_t cycle) {
    double us = kShortUs;
    if (i & 0x80) {  // set DDRAM address
        ac_ = i & 0x7F;
        cgram_selected_ = false;
    } else if (i & 0x40) {  // set CGRAM address
        ac_ = i & 0x3F;
        cgram_selected_ = true;
    } else if (i & 0x20) {  // function set: DL, N, F
        dl_ = i & 0x10;
        n_ = i & 0x08;
        f_ = i & 0x04;
        nibble_pending_ = false;
    } else if (i & 0x10) {  // cursor or display shift: S/C, R/L
        const bool right = i & 0x04;
        if (i & 0x08) {
            const int width = n_ ? 40 : 80;
            shift_ = (shift_ + (right ? width - 1 : 1)) % width;
        } else {
            move_counter(right);
        }
    } else if (i & 0x08) {  // display on/off control: D, C, B
        d_ = i & 0x04;
        c_ = i & 0x02;
        b_ = i & 0x01;
    } else if (i & 0x04) {  // entry mode set: I/D, S
        id_ = i & 0x02;
        s_ = i & 0x01;
    } else if (i & 0x02) {  // return home
        ac_ = 0;
        cgram_selected_ = false;
        shift_ = 0;
        us = kLongUs;
    } else if (i & 0x01) {  // clear display
        ddram_.fill(0x20);
        ac_ = 0;
        cgram_selected_ = false;
        shift_ = 0;
        id_ = true;
        us = kLongUs;
    }
    set_busy(cycle, us);
}

void Hd44780::move_counter(bool up) {
    if (cgram_selected_) {
        ac_ = uint8_t((ac_ + (up ? 1 : 0x3F)) & 0x3F);
        return;
    }
    if (!n_) {  // one line: $00-$4F
        ac_ = uint8_t(up ? (ac_ >= 0x4F ? 0 : ac_ + 1) : (ac_ == 0 || ac_ > 0x4F ? 0x4F : ac_ - 1));
        return;
    }
    // Two lines: $00-$27, then $40-$67, then $00 again.
    if (up)
        ac_ = ac_ == 0x27 ? 0x40 : ac_ >= 0x67 ? 0x00 : uint8_t(ac_ + 1);
    else
        ac_ = ac_ == 0x40 ? 0x27 : ac_ == 0x00 ? 0x67 : uint8_t(ac_ - 1);
}

void Hd44780::write_data(uint8_t value, int64_t cycle) {
    if (cgram_selected_) {
        cgram_[ac_ & 0x3F] = value & 0x1F;  // five dots a row
    } else {
        ddram_[ac_ & 0x7F] = value;
        // With S set, the display shifts as the cursor moves: left on increment.
        if (s_) {
            const int width = n_ ? 40 : 80;
            shift_ = (shift_ + (id_ ? 1 : width - 1)) % width;
        }
    }
    move_counter(id_);
    set_busy(cycle, kShortUs);
}

uint8_t Hd44780::read_data(int64_t cycle) {
    const uint8_t value = cgram_selected_ ? cgram_[ac_ & 0x3F] : ddram_[ac_ & 0x7F];
    move_counter(id_);  // a read never shifts the display
    set_busy(cycle, kShortUs);
    return value;
}

uint8_t Hd44780::ddram_address(int row, int column) const {
    if (!n_) return uint8_t((column + shift_) % 80);
    // Rows 2 and 3 of a four-row module continue rows 0 and 1 of the controller's two lines.
    const int line = row % 2, offset = (row / 2) * geometry_.columns;
    return uint8_t((line ? 0x40 : 0x00) + (offset + column + shift_) % 40);
}

std::vector<std::string> Hd44780::lines() const {
    std::vector<std::string> out;
    for (int r = 0; r < geometry_.rows; ++r) {
        std::string row(std::size_t(geometry_.columns), ' ');
        // One line shows on the first row only.
        if (d_ && (n_ || r == 0))
            for (int c = 0; c < geometry_.columns; ++c) row[std::size_t(c)] = char(ddram_[ddram_address(r, c)]);
        out.push_back(row);
    }
    return out;
}

uint8_t rom_character(uint8_t code) {
    struct RomCode {
        uint8_t code, cp437;
    };
    static constexpr RomCode kDiffer[] = {
        {0x5C, 157}, {0x7E, 26},  {0x7F, 27},               // yen, arrows right and left
        {0xDF, 248}, {0xE0, 224}, {0xE2, 225}, {0xE4, 230}, // degree, alpha, beta, mu
        {0xE8, 251}, {0xF3, 236}, {0xF4, 234}, {0xF6, 228}, // root, infinity, omega, sigma
        {0xF7, 227}, {0xFD, 246}, {0xFF, 219},              // pi, divide, every dot lit
    };
    for (const RomCode& r : kDiffer)
        if (r.code == code) return r.cp437;
    return code >= 0x20 && code < 0x80 ? code : '?';
}

bool Hd44780::cursor_cell(int& row, int& column) const {
    if (cgram_selected_) return false;
    for (int r = 0; r < (n_ ? geometry_.rows : 1); ++r)
        for (int c = 0; c < geometry_.columns; ++c)
            if (ddram_address(r, c) == ac_) {
                row = r, column = c;
                return true;
            }
    return false;
}

bool Hd44780::blink_lit(int64_t cycle) const {
    const double half_us = 409.6e3 * (250.0 / 270.0) * time_scale_;
    const auto half = std::max<int64_t>(1, int64_t(half_us * cycles_per_us_));
    return (cycle - powered_at_) / half % 2 == 0;
}

std::vector<std::string> Hd44780::text() const {
    std::vector<std::string> out = lines();
    for (std::string& row : out)
        for (char& ch : row)
            if (uint8_t(ch) < 0x20 || uint8_t(ch) > 0x7D) ch = '?';
    return out;
}

}  // namespace korvu::devices
