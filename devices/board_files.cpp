/*
 * Turns a board name or a file path into a BoardProfile, and lists the boards the data folders
 * hold. load_board sends a path straight to read_profile and looks a bare name up folder by
 * folder; bundled_boards walks the same folders in the same order, so both prefer the earliest
 * folder. Each profile is read whole and then handed to parse_board_profile, and a fault comes
 * back as text.
 */
#include "devices/board_files.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "platform/whole_file.h"

namespace korvu::devices {

namespace {

namespace fs = std::filesystem;

constexpr const char* boards_folder = "boards";

bool read_profile(const std::string& path, BoardProfile& out, std::string& error) {
    std::string text, why;
    if (platform::read_bounded(path, text, why) != platform::WholeRead::ok) {
        error = "cannot read " + path + ": " + why;
        return false;
    }
    BoardProfile b;
    if (!parse_board_profile(text, fs::path(path).parent_path().string(), b, why)) {
        error = path + ": " + why;
        return false;
    }
    // Set after the parse, which replaces the whole of `b`; "boards/evb.board" gives the name
    // "evb".
    b.name = fs::path(path).stem().string();
    out = std::move(b);
    return true;
}

}  // namespace

bool is_board_name(const std::string& s) {
    return !s.empty() && s.find('/') == std::string::npos &&
           !(s.size() > board_extension.size() && s.ends_with(board_extension));
}

bool load_board(const std::string& name_or_file, const std::vector<std::string>& data_dirs, BoardProfile& out,
                std::string& error) {
    if (!is_board_name(name_or_file)) return read_profile(name_or_file, out, error);
    for (const std::string& dir : data_dirs) {
        const fs::path p = fs::path(dir) / boards_folder / (name_or_file + std::string(board_extension));
        std::error_code ec;
        // The first folder that has the file decides: a fault in that profile is returned, and
        // later folders are not tried.
        if (fs::is_regular_file(p, ec)) return read_profile(p.string(), out, error);
    }
    error = "no board \"" + name_or_file + "\" (--board list names the bundled ones; a file of your own is "
            "named by its path, such as ./" + name_or_file + std::string(board_extension) + ")";
    return false;
}

std::vector<std::pair<std::string, std::string>> bundled_boards(const std::vector<std::string>& data_dirs) {
    std::map<std::string, std::string> found;
    for (const std::string& dir : data_dirs) {
        std::error_code ec;
        // A folder that is missing or cannot be read sets `ec`, which ends the loop for that
        // folder without an exception.
        for (fs::directory_iterator it(fs::path(dir) / boards_folder, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            if (p.extension() != board_extension || found.count(p.stem().string())) continue;
            BoardProfile b;
            std::string why;
            // A faulty profile is listed with its reason, and it still holds its name against
            // later folders, as in load_board.
            found[p.stem().string()] = read_profile(p.string(), b, why) ? b.description : "(not usable: " + why + ")";
        }
    }
    return {found.begin(), found.end()};
}

std::string board_list_text(const std::vector<std::string>& data_dirs) {
    const auto boards = bundled_boards(data_dirs);
    std::size_t width = 0;
    // The longest name sets the column, so the padding below cannot go under 2: with names of 3
    // and 7 letters, width is 7 and they get 6 and 2 blanks.
    for (const auto& [name, description] : boards) width = std::max(width, name.size());
    std::string text;
    for (const auto& [name, description] : boards)
        text += name + std::string(width + 2 - name.size(), ' ') + description + "\n";
    return text;
}

}  // namespace korvu::devices
