// The session's board: the devices wired to the chip, the board's images under the program, and
// the board a session file names.
#include <algorithm>
#include <memory>

#include "devices/board_files.h"
#include "devices/board_profile.h"
#include "devices/device_option.h"
#include "loader/program_file.h"
#include "platform/data_folders.h"
#include "session/session.h"

namespace korvu {

bool Session::wire_devices(const std::vector<std::string>& devices, std::string& error) {
    if (devices == wired_) {
        board.devices = devices;
        return true;
    }
    // Tried on a chip of their own first, so that a fault leaves the devices before wired.
    devices::DeviceTrial trial;
    for (const std::string& text : devices)
        if (std::string same; !trial.attach(text, "", same, error)) {
            error = text + ": " + error;
            return false;
        }
    // The one wiring stays (a waveform writer may listen on it); the parts before leave it.
    for (Part* p : wired_parts_) wiring_->disconnect(*p);
    wired_parts_.clear();
    for (const std::string& text : devices) {
        const std::vector<Part*> before = wiring_->parts();
        devices::DeviceOption d;
        if (!devices::parse_device_option(text, d, error) || !devices::attach_device(d, *wiring_, error)) {
            error = text + ": " + error;  // tried above: not to come
            return false;
        }
        for (Part* p : wiring_->parts())
            if (std::find(before.begin(), before.end(), p) == before.end()) wired_parts_.push_back(p);
    }
    wired_ = board.devices = devices;
    return true;
}

void Session::load_board_images() {
    for (const std::string& image : board.images) {
        std::string reason;
        if (!load_program_file(m, image, true, {}, &reason)) {
            con.bloop();
            scr.error_panel(ui::format("Error couldn't open %s for read:\n%s", image.c_str(), reason.c_str()), 2);
        }
    }
}

void Session::restore_board(const std::string& name, const std::vector<std::string>& devices) {
    if (name != board.name) {
        board = SessionBoard{};
        board.name = name;
        devices::BoardProfile b;
        std::string why;
        if (!name.empty() && !devices::load_board(name, platform::data_folders(), b, why))
            scr.stat_write("The session's board is not used: " + why);
        board.images = b.images;
        board.clock = b.clock;
        board.pins = b.pins;
    }
    if (std::string why; !wire_devices(devices, why)) scr.stat_write("The session's devices are not wired: " + why);
}

}  // namespace korvu
