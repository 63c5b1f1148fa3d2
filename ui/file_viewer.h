// The file viewer: any text file, a page of 14 rows at a time, paged back and forth, with a
// string search that shows the file again from the first line that holds the string, and
// from the next such line after it.
#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

#include "ui/sim_screen.h"

namespace korvu::ui {

// A text file read a screen row at a time: a line longer than the row goes on in the rows
// after it.
class TextFile {
public:
    // Where the next row comes from: the line's place in the file and its row within it.
    struct Place {
        std::streamoff line = 0;
        std::size_t row = 0;
    };

    explicit TextFile(std::size_t width = 76) : width_(width) {}
    // Regular files only: a directory or a device is not opened. The system's reason in
    // `reason` when it is not.
    bool open(const std::string& name, std::string* reason = nullptr);
    uint64_t size() const { return size_; }
    // The next row as it is shown: carriage returns dropped, tabs expanded to every eighth
    // column, UTF-8 characters as their PC characters, `width` characters of a line at most,
    // the rest in the rows after. Nothing at the end of the file, and after a read error,
    // which ends the file too.
    std::optional<std::string> next_row();
    bool at_end();
    Place place() const;
    void seek(Place p);
    // From the start of the file: true when a line holds `text` (exactly, anywhere in the
    // line as it is shown, tabs as they are), with the file placed at that line; otherwise
    // the file is at its end.
    bool find(const std::string& text) { return find_after(text, -1); }
    // The same from the line after the one that starts at `line` (from the start when negative).
    bool find_after(const std::string& text, std::streamoff line);

private:
    bool load_line();  // reads the next line into `line_`
    std::ifstream in_;
    uint64_t size_ = 0;
    std::size_t width_;
    std::string line_;        // the line being shown, as it is shown
    std::streamoff line_at_ = 0, next_at_ = 0;  // where it starts, and where the next one does
    std::size_t used_ = 0;    // its characters shown so far
    bool in_line_ = false;    // rows of `line_` remain
};

// Asks for a file name and shows the file, until an empty name.
void view_file(SimScreen& scr);

}  // namespace korvu::ui
