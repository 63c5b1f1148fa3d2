// What the fuzz targets share: a Host that answers every panel "go on" and remembers a fatal
// one, and a scratch directory to work in.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "cpu/host.h"

namespace korvu::fuzz {

struct QuietHost : Host {
    bool fatal = false;
    bool error_panel(std::string_view, PanelKind kind) override {
        if (kind == PanelKind::fatal) fatal = true;
        return true;
    }
};

// Makes a fresh directory of this process and works in it until the process ends, when it is
// removed; no program is found on the PATH (a printer log must not reach a spooler).
inline void enter_scratch_directory(const char* what) {
    namespace fs = std::filesystem;
    static fs::path dir;
    dir = fs::temp_directory_path() / (std::string("korvu-fuzz-") + what + "-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::current_path(dir);
    ::setenv("PATH", "", 1);
    std::atexit([] {
        std::error_code ec;
        fs::current_path(fs::temp_directory_path(), ec);
        fs::remove_all(dir, ec);
    });
}

}  // namespace korvu::fuzz
