#include "session/session_pins.h"

#include "cpu/format.h"
#include "platform/files.h"

namespace korvu {

SessionPins session_pins(const Machine& m) {
    SessionPins p;
    for (size_t k = 0; k < size_t(port_count); ++k) {
        p.level[k] = m.io.ports[k].level;
        p.driven[k] = m.io.ports[k].driven;
    }
    for (size_t k = 0; k < 8; ++k) p.volts[k] = float(m.io.volts[k]);
    p.vrl = float(m.io.vrl);
    p.vrh = float(m.io.vrh);
    p.stimulus = m.stimulus.name;
    p.played = int64_t(m.stimulus.next);
    return p;
}

std::string load_stimulus_file(Machine& m, const std::string& path, std::size_t played) {
    // The system cannot open such a name (it would open the name up to the NUL), and a session
    // file could not keep it.
    if (path.find('\0') != std::string::npos) return "The stimulus file name " + quoted(path, 80) + " holds a NUL byte";
    std::string text, why;
    if (!platform::read_whole_file(path, text, why)) return platform::file_error(path, why);
    std::vector<PinChange> changes;
    if (!parse_stimulus(text, changes, why, m.exact())) return path + ": " + why;
    m.load_stimulus(std::move(changes), path, played);
    return {};
}

void restore_pins(Machine& m, const SessionPins& p, Host& host) {
    // The stimulus first, taken as played as far as it had: the levels saved then stand.
    m.load_stimulus({}, {});
    if (!p.stimulus.empty())
        if (std::string why = load_stimulus_file(m, p.stimulus, std::size_t(p.played)); !why.empty())
            host.stat_write(why);
    PinState io;
    for (size_t k = 0; k < size_t(port_count); ++k) {
        io.ports[k].level = p.level[k];
        io.ports[k].driven = p.driven[k];
    }
    for (size_t k = 0; k < 8; ++k) io.volts[k] = p.volts[k];
    io.vrl = p.vrl;
    io.vrh = p.vrh;
    m.io = io;
    m.analog_log.restart(m.io.volts);
    m.timer_changed();
}

}  // namespace korvu
