// The one way the simulated machine talks to the person using it.
//
// The machine never draws and never reads a key: every message it has for the user, every
// question it must ask and every display it wants refreshed goes through a Host. The simulator
// screen implements it; tests implement it with a recorder; korvu-trace prints to stderr.
#pragma once

#include <cstdint>
#include <string_view>

namespace korvu {

// Why the chip reset itself (chip-exact mode): its watchdog timed out, or the clock monitor saw
// the clock stop.
enum class ResetCause : uint8_t { none, cop, clock_monitor };

// Kinds of the error panel (the machine uses the warning and the fatal kind).
enum class PanelKind : int {
    warning = 0,  // "Ok to proceed (Y/N)": the user may go on or end the program
    fatal = 1,    // the program ends in order
    notice = 2,   // shown until a key; the program goes on
    pause = 3,    // shown for a few seconds
    mouse = 4,    // asks whether a mouse is present
};

class Host {
public:
    virtual ~Host() = default;

    // One-line status message (a back-quote in the text toggles highlight).
    virtual void stat_write(std::string_view text) { (void)text; }

    // The error panel. Returns true when the user chose to go on; a host that ends the
    // program on "N" or on a fatal panel does not return at all.
    virtual bool error_panel(std::string_view message, PanelKind kind) {
        (void)message;
        (void)kind;
        return true;
    }

    // The error beep (silent in quiet mode).
    virtual void bloop() {}

    // Waits for any key (after a message that says "Press <RETURN> to continue").
    virtual void wait_key() {}

    // A watched byte was written while the watch window is open: redraw it.
    virtual void watch_upd() {}
    // The byte at `loc` that is watched was written (while writes to watched bytes are
    // reported: the watch window is open, or a breakpoint is on a write).
    virtual void watched_write(uint16_t loc) {
        (void)loc;
        watch_upd();
    }

    // The EEPROM changed state: refresh the global data window.
    virtual void global_block_refresh() {}

    // After WAI or SWI: "Press a key to simulate a CPU Interrupt", wait for the key.
    virtual void do_int() {}

    // The memory check at allocation runs: shown = true before, false after.
    virtual void memory_check_screen(bool shown) { (void)shown; }

    // Simulated memory is being released: close the listing index and the disk log.
    virtual void memory_released() {}

    // The serial port sent a byte (its frame's stop bit is out).
    virtual void sci_transmit(uint8_t byte) { (void)byte; }

    // The serial receiver looks at its line: a byte whose frame starts now, or false while the
    // line stays idle. Asked once a frame time while the receiver is enabled.
    virtual bool sci_receive(uint8_t& byte) {
        (void)byte;
        return false;
    }

    // The chip reset itself at E-cycle `cycle` (its reset vector is about to run).
    virtual void chip_reset(ResetCause cause, int64_t cycle) {
        (void)cause;
        (void)cycle;
    }
};

}  // namespace korvu
