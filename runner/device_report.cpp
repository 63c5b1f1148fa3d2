/*
 * Joins the SPI log and the requested devices to the machine, hands the stimulus's keys to a
 * keypad among them, and turns what the parts hold after the run into JSON. The functions share
 * one DeviceSetup and are called in that order: attach_devices fills it, schedule_keys searches
 * its parts, devices_json reads them at the end. A null wiring marks the classic mode, in which
 * the report gets no device text at all.
 */
#include "runner/device_report.h"

#include "cpu/format.h"
#include "devices/device_option.h"
#include "devices/keypad.h"
#include "devices/lcd.h"
#include "devices/max512.h"
#include "runner/report.h"

namespace korvu::run {

bool attach_devices(Machine& m, const Options& o, DeviceSetup& setup, std::string& error) {
    if (!m.exact()) return true;
    setup.wiring = std::make_unique<Wiring>(m);
    // The wiring owns the log and setup.log only borrows it; devices_json dereferences it whenever
    // the wiring exists, so the two must be set together.
    setup.log = &setup.wiring->own(std::make_unique<devices::SpiLog>());
    setup.wiring->connect_spi(*setup.log);
    for (const std::string& text : o.devices) {
        devices::DeviceOption d;
        if (!devices::parse_device_option(text, d, error) || !devices::attach_device(d, *setup.wiring, error)) {
            // With the option put in front, a file error no longer starts with "cannot read";
            // run() searches the whole text for those words to choose its exit status.
            error = "--device " + text + ": " + error;
            return false;
        }
    }
    return true;
}

bool schedule_keys(DeviceSetup& setup, std::vector<KeyEvent> keys, const std::string& file, std::string& error) {
    if (keys.empty()) return true;
    devices::Keypad* keypad = nullptr;
    // A failed cast sets keypad back to null, so after the loop it is null unless the break was
    // taken.
    if (setup.wiring)
        for (Part* p : setup.wiring->parts())
            if ((keypad = dynamic_cast<devices::Keypad*>(p))) break;
    if (!keypad) {
        error = file + ": KEY lines need a keypad (a board with one, or --device keypad4x4@pins:rows=PINS,cols=PINS)";
        return false;
    }
    // The keys are all checked before they are scheduled, so a refusal leaves the keypad
    // untouched; with 16 keys, 15 passes and 16 is refused.
    for (const KeyEvent& k : keys)
        if (k.key >= keypad->keys()) {
            error = file + ": the " + keypad->name() + " has no key " + std::to_string(k.key) + " (0 to " +
                    std::to_string(keypad->keys() - 1) + ")";
            return false;
        }
    keypad->schedule(std::move(keys));
    return true;
}

std::string devices_json(const DeviceSetup& setup) {
    if (!setup.wiring) return "";
    std::string j = ",\"spi\":[";
    for (std::size_t i = 0; i < setup.log->first.size(); ++i) {
        const SpiFrame& f = setup.log->first[i];
        j += format("%s{\"start\":%lld,\"end\":%lld,\"mosi\":\"%02X\",\"miso\":\"%02X\",\"chip\":\"%s\"}", i ? "," : "",
                    static_cast<long long>(f.start), static_cast<long long>(f.end()), f.mosi, f.miso,
                    f.chip_master ? "master" : "slave");
    }
    j += "],\"spi_frames\":" + std::to_string(setup.log->count) + ",\"devices\":[";
    bool first = true;
    for (const Part* p : setup.wiring->parts()) {
        // The log is itself a part on the wiring; since it is skipped, the comma depends on
        // `first` and not on a position.
        if (p == setup.log) continue;
        j += format("%s{\"name\":\"%s\",\"outputs\":\"%02X\"", first ? "" : ",", p->name().c_str(), p->outputs());
        if (const auto* lcd = dynamic_cast<const devices::Lcd*>(p)) {  // what the display shows
            j += ",\"lines\":[";
            const std::vector<std::string> rows = lcd->text();
            for (std::size_t r = 0; r < rows.size(); ++r) j += (r ? "," : "") + json_string(rows[r]);
            // What came while the controller was busy, and was lost as on the bench.
            j += "],\"ignored\":" + std::to_string(lcd->controller().ignored_while_busy());
        }
        if (const auto* dac = dynamic_cast<const devices::Max512*>(p))  // the codes of DACs A to C
            j += format(",\"dac\":[%d,%d,%d],\"control\":\"%02X\"", dac->codes()[0], dac->codes()[1], dac->codes()[2],
                        dac->control());
        j += "}";
        first = false;
    }
    return j + "]";
}

}  // namespace korvu::run
