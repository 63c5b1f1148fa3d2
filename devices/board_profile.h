// A board profile: the chip, its mode pins, its memory, its wires and the devices on it, and the
// program it runs, as a small text file of NAME=VALUE lines:
//
//   # A Motorola EVB: BUFFALO at $E000, OC5's pin wired to XIRQ.
//   description=Motorola EVB: BUFFALO 3.4 at $E000, OC5 wired to XIRQ for its trace
//   config=0F                  # CONFIG: where the EEPROM is (0C, 0D, 0F, FF, 0B, 09, 08)
//   mode=single                # the mode pins: single, expanded, bootstrap or test
//   clock=2                    # the E-clock in MHz
//   image=../buffalo/buf34.s19 # a program image in memory from power-on (repeatable)
//   map=C000-DFFF=ram          # memory on the expanded bus, as --map takes it (repeatable)
//   wire=OC5-XIRQ              # OC5's output pin drives XIRQ
//   jumper=PE0=0               # an input pin tied to a level (repeatable)
//   pullup=PD2                 # an input pin reading 1 until something drives it (pulldown= too)
//   device=lcd16x2@C000        # a device where it sits, as --device takes it (repeatable)
//   program=hello.s19          # the program loaded at reset when none is named
//
// One setting a line; blanks around the name, the "=" and the value are ignored; "#" after a
// blank, or at the start of a line, begins a comment. Files are found from the profile's own
// folder. The board always runs in the chip-exact mode (a board is a chip).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "memory/modes.h"
#include "memory/pins.h"

namespace korvu::devices {

struct BoardProfile {
    std::string name;          // the file's name without ".board"
    std::string description;   // one line, for the list of boards
    std::optional<uint8_t> config;
    std::optional<ChipMode> mode;
    std::optional<float> clock;                // MHz
    std::vector<std::string> images;           // loaded in order, before the program
    std::vector<ExternalRange> external;
    bool oc5_xirq = false;
    std::vector<PinChange> pins;               // jumpers and resistors, at cycle 0
    std::vector<std::string> devices;          // NAME@WHERE[:KEY=VALUE,...]
    std::string program;
};

// The file name extension of a profile.
inline constexpr std::string_view board_extension = ".board";

// Reads a profile's text; `folder` is where its files are found from (empty: the working
// folder). Each device is attached once to a scratch chip to prove it can be. On a fault writes
// "line L, column C: why" to `error` and returns false, `out` left as it was.
bool parse_board_profile(std::string_view text, const std::string& folder, BoardProfile& out, std::string& error);

// Devices tried in order on a scratch chip, as a board will wire them: a part wired to another
// part's outputs finds the one tried before it.
class DeviceTrial {
public:
    DeviceTrial();
    // With `before` on the chip first: forms a board has tried already (their faults unsaid).
    explicit DeviceTrial(const std::vector<std::string>& before);
    ~DeviceTrial();
    // A device form as a profile or a command line gives it, its files found from `folder`:
    // in `out` the form with those files' paths. False with why in `error`.
    bool attach(std::string_view text, const std::string& folder, std::string& out, std::string& error);

private:
    struct Chip;
    std::unique_ptr<Chip> chip_;
};

}  // namespace korvu::devices
