// The pins' part of a session file: taken from the machine when a session is saved, given back
// to it (with the stimulus file read again) when one is restored.
#pragma once

#include "cpu/machine.h"
#include "session/session_file.h"

namespace korvu {

SessionPins session_pins(const Machine& m);

// Gives the machine the pins of a restored session. A stimulus file that cannot be read or is
// no stimulus any more is said through `host` and left out; the levels stand.
void restore_pins(Machine& m, const SessionPins& pins, Host& host);

// The stimulus file at `path`, loaded into the machine; empty on success, else why not.
std::string load_stimulus_file(Machine& m, const std::string& path, std::size_t played = 0);

}  // namespace korvu
