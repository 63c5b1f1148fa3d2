// The session's side of the serial port: the Alt-S window, the keys it takes while it has the
// focus, and the serial output in the logs.
#include "platform/keys.h"
#include "session/session.h"

namespace korvu {

namespace key = platform::key;

void Session::serial_window() {
    if (serial.open() && !serial.focused) {
        serial.focused = true;
        serial.show(serial_top(), serial_bottom(), wm.right_margin);
        return;
    }
    if (serial.open()) {
        serial.hide();
        serial.focused = false;
        serial.large = false;
    } else {
        serial.focused = true;
    }
    serial_wanted_ = serial.focused;
    adjust_code_window(3);
}

bool Session::serial_key(uint16_t k) {
    if (!serial.open()) return false;
    if (k == key::alt('Z')) {
        // Larger over the code window, or back below it.
        serial.large = !serial.large;
        adjust_code_window(3);
        return true;
    }
    if (!serial.focused) return false;
    if (k == key::pgup || k == key::pgdn) {
        if (!serial.scroll(k == key::pgup ? 1 : -1)) con.bloop();
        return true;
    }
    const uint8_t ch = platform::key::chr(k);
    if (ch == 0) return false;
    // A message box left up (a warning the program raised) stays for its time: the keys are
    // the serial line's, none is spent closing it.
    if (ch == 27) {
        serial.focused = false;
        serial.show(serial_top(), serial_bottom(), wm.right_margin);
    } else {
        scr.sci_keys.push_back(ch);
    }
    return true;
}

void Session::serial_byte(uint8_t byte) {
    serial.put(byte);
    if (byte == '\n') {
        log_step("SCI: " + serial_log_ + "\n");
        serial_log_.clear();
    } else if (byte != '\r') {
        serial_log_.push_back(char(byte));
    }
}

void Session::lcd_panel_toggle() {
    if (!board_lcd()) {
        scr.stat_write("No LCD is wired to the chip");
        return;
    }
    lcd_choice_ = !lcd_panel.open();
    adjust_code_window(kRelayout);
}

const devices::Lcd* Session::board_lcd() const {
    for (const Part* p : wiring_->parts())
        if (const auto* lcd = dynamic_cast<const devices::Lcd*>(p)) return lcd;
    return nullptr;
}

int Session::serial_bottom() const { return windows_bottom(scr.block_enabled); }

int Session::windows_bottom(bool global_open) const {
    // Above the global data window when it is open, else above the clock panel when that is
    // shown, else down to the screen's last window row.
    return global_open ? 19 : scr.clock_enabled ? 21 : 22;
}

int Session::serial_top() const { return serial.top_for(serial_bottom()); }

}  // namespace korvu
