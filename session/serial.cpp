// The session's side of the serial port: the Alt-S window, the keys it takes while it has the
// focus, and the serial output in the logs.
#include "platform/keys.h"
#include "session/session.h"

namespace korvu {

void Session::serial_window() {
    if (serial.open() && !serial.focused) {
        serial.focused = true;
        serial.show(serial_top(), wm.right_margin);
        return;
    }
    if (serial.open()) {
        serial.hide();
        serial.focused = false;
    } else {
        serial.focused = true;
    }
    serial_wanted_ = serial.focused;
    adjust_code_window(3);
}

bool Session::serial_key(uint16_t k) {
    if (!serial.open() || !serial.focused) return false;
    const uint8_t ch = platform::key::chr(k);
    if (ch == 0) return false;
    if (ch == 27) {
        serial.focused = false;
        serial.show(serial_top(), wm.right_margin);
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

int Session::serial_top() const {
    // Above the global data window when it is open, else down to the screen's last window row.
    return (scr.block_enabled ? 19 : 22) - SerialWindow::kRows + 1;
}

}  // namespace korvu
