// korvu-run's pins: the levels and voltages given at the start (--pin, --analog), the stimulus
// file (--stimulus), a user I/O screen's definition (--io-screen), and at the stop the pins'
// levels for the JSON report and the pictures (--plot-png, --io-png).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cpu/machine.h"
#include "instruments/io_screen.h"
#include "runner/run_options.h"

namespace korvu::run {

// What the run's start needs beyond the machine: the I/O screen, when one is asked for.
struct PinSetup {
    std::optional<instruments::IoScreen> io_screen;
    std::vector<KeyEvent> keys;  // the stimulus's KEY lines, for the board's keypad
};

// Gives the machine the levels of the options, loads the stimulus and reads the I/O screen's
// definition. False, with the reason in `error`, when a file cannot be read (the reason then
// begins "cannot read") or is not what it should be.
bool apply_pins(Machine& m, const Options& o, PinSetup& setup, std::string& error);

// Writes the pictures the options ask for; false, with the reason, when one cannot be written.
bool write_pin_pictures(Machine& m, const Options& o, const PinSetup& setup, std::string& error);

// {"PORTA":"FF",...,"PORTE":"00","PE0":2.500,...,"PE7":0.000,"VRL":0.000,"VRH":5.000}
std::string pins_json(const Machine& m);

}  // namespace korvu::run
