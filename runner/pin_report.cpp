/*
 * Sets the machine's inputs before a run and reports its pins after it. apply_pins sets the
 * starting levels, loads the stimulus and keeps the rest in PinSetup: the key events, which run()
 * passes on to schedule_keys, and the I/O screen, which write_pin_pictures draws at the stop.
 * pins_json reads levels and voltages straight from the machine.
 */
#include "runner/pin_report.h"

#include "cpu/format.h"
#include "instruments/analog_plot.h"
#include "runner/input_files.h"

namespace korvu::run {

bool apply_pins(Machine& m, const Options& o, PinSetup& setup, std::string& error) {
    for (const PinChange& s : o.pins) m.set_pin(s.pin, s.value);
    std::string text, why;
    if (!o.stimulus.empty()) {
        // read_input has already put the path in its error, so it is passed on as it is; a
        // parser's reason gets the path in front below.
        if (read_input(o.stimulus, text, error) != ReadResult::ok) return false;
        std::vector<PinChange> changes;
        if (!parse_stimulus(text, changes, why, m.exact(), &setup.keys)) {
            error = o.stimulus + ": " + why;
            return false;
        }
        m.load_stimulus(std::move(changes), o.stimulus);
    }
    if (!o.io_screen.empty()) {
        if (read_input(o.io_screen, text, error) != ReadResult::ok) return false;
        std::vector<instruments::IoDevice> devices;
        if (!instruments::parse_io_definition(text, devices, why)) {
            error = o.io_screen + ": " + why;
            return false;
        }
        setup.io_screen.emplace(std::move(devices));
    }
    return true;
}

bool write_pin_pictures(Machine& m, const Options& o, const PinSetup& setup, std::string& error) {
    std::string why;
    // The writers return an empty text on success, so `why` is both result and reason; a failed
    // plot leaves the I/O picture unwritten.
    if (!o.plot_png.empty() && !(why = instruments::write_analog_plot_png(m, instruments::plot_group(m), o.plot_png)).empty()) {
        error = "cannot write " + why;  // the writer's text names the file
        return false;
    }
    if (setup.io_screen && !(why = instruments::write_io_screen_png(*setup.io_screen, m, o.io_png)).empty()) {
        error = "cannot write " + why;
        return false;
    }
    return true;
}

std::string pins_json(const Machine& m) {
    std::string j = "{";
    // Port 0 is written as PORTA, 1 as PORTB and so on, so the Port values must keep letter order.
    for (int p = 0; p < port_count; ++p)
        j += format("%s\"PORT%c\":\"%02X\"", p ? "," : "", 'A' + p, m.port_levels(Port(p)));
    for (int n = 0; n < 8; ++n) j += format(",\"PE%d\":%.3f", n, m.io.volts[size_t(n)]);
    j += format(",\"VRL\":%.3f,\"VRH\":%.3f", m.io.vrl, m.io.vrh);
    if (m.exact())
        j += format(",\"IRQ\":%d,\"XIRQ\":%d,\"STRA\":%d,\"STRB\":%d", int(m.irq_pin), int(m.xirq_pin), int(m.pio.stra),
                    int(m.strb_pin()));
    return j + "}";
}

}  // namespace korvu::run
