// A key matrix on port pins or on a parallel port of the expanded bus, and a single push-button.
//
//   keypad4x4@pins:rows=PD2-PD5,cols=PE0-PE3[,pull=down|up]
//   keypad4x4@2200:ddr=2202,rows=0-3,cols=4-7[,pull=up|down]
//   button@pins:pin=PA0[,pull=up|down]
//
// On the bus the keypad comes with the port it is wired to (a port chip outside the 68HC11):
// eight lines, a data register at the address (a write sets the output latch, a read gives the
// output lines' latch and the input lines' levels) and a direction register at ddr= (a 1 bit
// makes its line an output, all inputs after reset); rows= and cols= name its lines 0-7. A row
// the program leaves an input is at its resistor's level, like an unused input line.
//
// The chip drives the row lines and reads the column lines. A key down joins its row to its
// column: a column then takes the level of the rows joined to it (with pull-ups a low row wins,
// with pull-downs a high one), else the level its resistor pulls it to. Keys are numbered from
// 0, row by row (key 5 of a 4 x 4 keypad is row 1, column 1). A button, pressed, pulls its pin
// against its resistor: low with a pull-up.
//
// Keys go down and up when the user presses them (press()) or at the cycles a stimulus gives
// (schedule()).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/device_option.h"
#include "memory/wiring.h"

namespace korvu::devices {

class Keypad : public Part {
public:
    // A button has no rows and one column.
    Keypad(std::string kind, std::vector<PinId> rows, std::vector<PinId> cols, bool pull_up, Wiring& wiring);
    ~Keypad() override = default;
    std::string name() const override { return kind_; }
    void pin_changed(const PinId& pin, bool level, int64_t cycle) override;
    int64_t due() const override;
    void act(Wiring& wiring, int64_t cycle) override;
    // The keys down, bit n for key n.
    uint32_t outputs() const override { return down_; }
    void reset() override;

    int keys() const { return rows() * columns(); }
    // The matrix's shape: a button is one row of one key.
    int rows() const { return row_count_ == 0 ? 1 : row_count_; }
    int columns() const { return row_count_ == 0 ? 1 : col_count_; }
    bool down(int key) const { return down_ >> key & 1; }
    // A key goes down or up now; false for a key the keypad has not.
    bool press(int key, bool down);
    // A key the user holds goes up at `cycle` (at once when that has passed), whatever a
    // stimulus schedules; a reset forgets it. The machine must be told its due time changed
    // (Machine::wiring_changed).
    void release_at(int key, int64_t cycle);
    // Keys going down and up as the cycle count passes them (in order of cycle).
    void schedule(std::vector<KeyEvent> events);

protected:
    // A keypad whose lines are not the chip's pins: `rows` x `cols` keys.
    Keypad(std::string kind, int rows, int cols, bool pull_up, Wiring& wiring);
    // The level column `c` takes, the rows at `row_level(r)`.
    bool column_level(int c, const std::function<bool(int)>& row_level) const;
    virtual void update();  // drives the column lines

    bool pull_up_;
    Wiring& wiring_;

private:
    std::string kind_;
    std::vector<PinId> rows_, cols_;
    int row_count_, col_count_;
    uint32_t down_ = 0;
    std::vector<KeyEvent> events_;
    std::size_t next_ = 0;
    std::vector<KeyEvent> releases_;  // the user's, in no order
};

class KeypadOnBus : public Keypad {
public:
    KeypadOnBus(std::string kind, uint16_t data, uint16_t ddr, std::vector<int> rows, std::vector<int> cols,
                bool pull_up, Wiring& wiring);
    bool bus_read(uint16_t loc, uint8_t& value, int64_t cycle) override;
    void bus_write(uint16_t loc, uint8_t value, int64_t cycle) override;
    void reset() override;
    uint16_t data_address() const { return data_; }
    uint16_t ddr_address() const { return ddr_; }

private:
    void update() override {}  // the lines are read when the program reads them
    uint8_t levels() const;

    uint16_t data_, ddr_;
    std::vector<int> rows_, cols_;  // lines 0-7 of the port
    uint8_t latch_ = 0, direction_ = 0;
};

// Whether a device's name is a keypad's ("keypadRxC", R and C from 1 to 4) or "button".
bool is_keypad(const std::string& name);
// Makes the keypad or button of `option`, kept by `wiring`, and connects it; on a fault writes
// why to `error` and returns false.
bool attach_keypad(const DeviceOption& option, Wiring& wiring, std::string& error);

}  // namespace korvu::devices
