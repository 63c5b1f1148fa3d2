// A key matrix on port pins, and a single push-button.
//
//   keypad4x4@pins:rows=PD2-PD5,cols=PE0-PE3[,pull=down|up]
//   button@pins:pin=PA0[,pull=up|down]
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
#include <string>
#include <vector>

#include "devices/device_option.h"
#include "memory/wiring.h"

namespace korvu::devices {

struct KeyEvent {
    int64_t cycle = 0;
    int key = 0;
    bool down = true;
};

class Keypad : public Part {
public:
    // A button has no rows and one column.
    Keypad(std::string kind, std::vector<PinId> rows, std::vector<PinId> cols, bool pull_up, Wiring& wiring);
    std::string name() const override { return kind_; }
    void pin_changed(const PinId& pin, bool level, int64_t cycle) override;
    int64_t due() const override;
    void act(Wiring& wiring, int64_t cycle) override;
    // The keys down, bit n for key n.
    uint32_t outputs() const override { return down_; }
    void reset() override;

    int keys() const { return int(rows_.empty() ? 1 : rows_.size() * cols_.size()); }
    // The matrix's shape: a button is one row of one key.
    int rows() const { return rows_.empty() ? 1 : int(rows_.size()); }
    int columns() const { return rows_.empty() ? 1 : int(cols_.size()); }
    bool down(int key) const { return down_ >> key & 1; }
    // A key goes down or up now; false for a key the keypad has not.
    bool press(int key, bool down);
    // A key the user holds goes up at `cycle` (at once when that has passed), whatever a
    // stimulus schedules; a reset forgets it. The machine must be told its due time changed
    // (Machine::wiring_changed).
    void release_at(int key, int64_t cycle);
    // Keys going down and up as the cycle count passes them (in order of cycle).
    void schedule(std::vector<KeyEvent> events);

private:
    void update();  // drives the column lines

    std::string kind_;
    std::vector<PinId> rows_, cols_;
    bool pull_up_;
    Wiring& wiring_;
    uint32_t down_ = 0;
    std::vector<KeyEvent> events_;
    std::size_t next_ = 0;
    std::vector<KeyEvent> releases_;  // the user's, in no order
};

// Whether a device's name is a keypad's ("keypadRxC", R and C from 1 to 4) or "button".
bool is_keypad(const std::string& name);
// Makes the keypad or button of `option`, kept by `wiring`, and connects it; on a fault writes
// why to `error` and returns false.
bool attach_keypad(const DeviceOption& option, Wiring& wiring, std::string& error);

}  // namespace korvu::devices
