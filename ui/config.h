// The configuration record and its file "KORVU.CFG": 432 bytes, field by field, little-endian
// 16-bit words, an IEEE single for the highest clock and NUL-terminated texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui/colors.h"

namespace korvu {

inline constexpr std::size_t config_size = 432;
inline constexpr std::string_view config_file_name = "KORVU.CFG";  // as read (any case)
inline constexpr std::string_view config_write_name = "korvu.cfg";  // as created

inline constexpr std::string_view config_required =
    "Configuration must be set and saved, try KORVU -c";
inline constexpr std::array<std::string_view, 2> config_missing_text = {
    "KORVU could not find 'korvu.cfg', press [RETURN] to create",
    "a configuration file or press the [ESC] key to exit KORVU"};
inline constexpr std::array<std::string_view, 2> config_read_error_text = {
    "Error reading KORVU.CFG configuration file, please check the file.",
    "Use main menu option 5, then option [C] to verify configuration"};
inline constexpr std::array<std::string_view, 2> config_write_error_text = {
    "Error writing KORVU.CFG configuration file, please check the file",
    "permissions and try again."};
// The highest clock a configuration may give, MHz: above every 68HC11's E clock, with room.
inline constexpr float config_clock_limit = 8.0f;
inline constexpr std::string_view config_bad_clock =
    "The highest clock frequency in the configuration file is invalid, 2.0 MHz is used";
inline constexpr std::string_view config_no_disk =
    "The disk specified in the configuration file does not exist!";
inline constexpr std::string_view config_no_directory =
    "The directory defined in the configuration file is not present";

struct Config {
    std::string dir;                        // working directory, as typed; empty when not set
    uint16_t log_mode = 0;                  // printer log setting
    uint16_t window_character_colors = 7;   // text inside windows
    uint16_t frame_colors = 7;              // frames outside windows
    uint16_t char_colors = 7;               // text outside windows
    uint16_t window_hi_lite = 112;          // highlight inside windows
    uint16_t window_frame = 7;              // window frames
    uint16_t hi_lite = 112;                 // highlight outside windows
    uint16_t config_register = 0x0F;        // CONFIG value of the simulated chip
    std::string editor;                     // external editor's file name
    std::string edit_path;                  // what is started for the editor
    std::string assembler;                  // external cross-assembler's file name
    std::string asm_path;                   // what is started for the assembler
    float max_clock = 2.0f;                 // highest E-clock the user may set, MHz
    bool operator==(const Config&) const = default;
};

// The record of a new configuration (the menu's defaults): what the default file holds.
Config default_config();

// The 432 bytes of the file. Texts longer than their field are cut to leave room for the NUL.
std::array<uint8_t, config_size> encode_config(const Config& config);
// Texts are read up to their NUL or the end of their field, whichever comes first.
Config decode_config(const std::array<uint8_t, config_size>& bytes);

struct ConfigRead {
    enum Status { ok, missing, unreadable } status = missing;
    std::string reason;                 // for unreadable: the system's reason, or what is short
    Config config;                      // the defaults unless status is ok
    std::vector<std::string> warnings;  // values replaced by a default, for status messages
};

// Reads the configuration file at `path`.
ConfigRead read_config(const std::string& path);

// Writes the file through a temporary file beside it, renamed over the old one. False when it
// could not be written (the old file is then untouched), with the system's reason in `error`.
bool write_config(const std::string& path, const Config& config, std::string* error = nullptr);

// The configuration file to read: "KORVU.CFG" (any case) in `work_dir`, else the default one
// in the first of KORVU's data folders `data_dirs` that has one.
std::optional<std::string> find_config(const std::string& work_dir, const std::vector<std::string>& data_dirs);

// The six colours of the record, as the screens are drawn in them.
ui::Colors colors_of(const Config& config);

// Changes to the configured working directory. Returns the status message for a failure
// (a drive other than C:, a directory that cannot be entered), nothing on success or when no
// directory is configured.
std::optional<std::string_view> apply_config_dir(const std::string& dir);

}  // namespace korvu
