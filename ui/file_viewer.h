// The file viewer: any text file, a page of 14 lines at a time, with a string search that
// shows the file again from the first line that holds the string.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "ui/sim_screen.h"

namespace korvu::ui {

// A text file read a display line at a time.
class TextFile {
public:
    // Regular files only: a directory or a device is not opened. The system's reason in
    // `reason` when it is not.
    bool open(const std::string& name, std::string* reason = nullptr);
    uint64_t size() const { return size_; }
    // The next line as it is shown: carriage returns dropped, tabs expanded to every eighth
    // column, UTF-8 characters as their PC characters, cut to `width` characters. Nothing at the end of the file, and after a read
    // error, which ends the file too.
    std::optional<std::string> next_line(std::size_t width);
    bool at_end();
    // From the start of the file: true when a line holds `text` (exactly, anywhere in the
    // line as it is shown, tabs as they are), with the file placed at that line; otherwise
    // the file is at its end.
    bool find(const std::string& text);

private:
    std::ifstream in_;
    uint64_t size_ = 0;
};

// Asks for a file name and shows the file, until an empty name.
void view_file(SimScreen& scr);

}  // namespace korvu::ui
