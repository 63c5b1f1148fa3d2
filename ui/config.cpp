/*
 * Converts the configuration between its struct and a fixed-layout byte record, and reads and
 * writes that record as a file. Encoding and decoding walk the same two offset tables, so the
 * directions cannot disagree about where a text or word lies; the clock is handled apart in both.
 * Reading checks the length before decoding and the clock after it. The remaining functions locate
 * the file and put its colours and directory to use.
 */
#include "ui/config.h"

#include <filesystem>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "loader/file_names.h"
#include "platform/atomic_file.h"
#include "platform/files.h"
#include "ui/change_dir.h"

namespace korvu {

namespace {

// Where each field lies in the record: the texts (NUL-terminated within their size), the
// 16-bit words, and the highest clock as an IEEE single at its end.
struct TextField {
    std::string Config::*member;
    std::size_t offset, size;
};
// Moving an offset or changing a size makes records already on disk decode wrongly.
constexpr TextField text_fields[] = {
    {&Config::dir, 0, 128},       {&Config::editor, 144, 14},   {&Config::edit_path, 158, 128},
    {&Config::assembler, 286, 14}, {&Config::asm_path, 300, 128},
};
struct WordField {
    uint16_t Config::*member;
    std::size_t offset;
};
constexpr WordField word_fields[] = {
    {&Config::log_mode, 128},       {&Config::window_character_colors, 130},
    {&Config::frame_colors, 132},   {&Config::char_colors, 134},
    {&Config::window_hi_lite, 136}, {&Config::window_frame, 138},
    {&Config::hi_lite, 140},        {&Config::config_register, 142},
};
constexpr std::size_t max_clock_at = 428;

using Record = std::array<uint8_t, config_size>;

// Copies at most size - 1 bytes and writes no terminator: the NUL comes from the record being
// zeroed beforehand. A 14-byte field keeps 13 characters of a longer name.
void put_text(Record& r, TextField f, const std::string& s) {
    std::size_t n = std::min(s.size(), f.size - 1);
    std::memcpy(r.data() + f.offset, s.data(), n);
}
// The bounded length keeps a field without a NUL from running into the next one; it then yields
// all of its bytes.
std::string get_text(const Record& r, TextField f) {
    const char* p = reinterpret_cast<const char*>(r.data() + f.offset);
    return std::string(p, strnlen(p, f.size));
}
// Low byte first whatever the host's order: 0x1234 is stored as 34 12.
void put16(Record& r, std::size_t at, uint16_t v) {
    r[at] = uint8_t(v);
    r[at + 1] = uint8_t(v >> 8);
}
uint16_t get16(const Record& r, std::size_t at) { return uint16_t(r[at] | r[at + 1] << 8); }

}  // namespace

Config default_config() {
    Config c;
    c.assembler = "korvu-as";  // KORVU's own, installed beside korvu
    return c;
}

std::array<uint8_t, config_size> encode_config(const Config& c) {
    Record r{};
    for (const TextField& f : text_fields) put_text(r, f, c.*f.member);
    for (const WordField& f : word_fields) put16(r, f.offset, c.*f.member);
    // The float's bits are copied into an integer so that shifts can fix the byte order; 2.0f is
    // 0x40000000 and is stored as 00 00 00 40.
    uint32_t bits;
    std::memcpy(&bits, &c.max_clock, 4);
    for (int k = 0; k < 4; ++k) r[max_clock_at + std::size_t(k)] = uint8_t(bits >> (8 * k));
    return r;
}

Config decode_config(const std::array<uint8_t, config_size>& r) {
    Config c;
    for (const TextField& f : text_fields) c.*f.member = get_text(r, f);
    for (const WordField& f : word_fields) c.*f.member = get16(r, f.offset);
    uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) bits |= uint32_t(r[max_clock_at + std::size_t(k)]) << (8 * k);
    std::memcpy(&c.max_clock, &bits, 4);
    return c;
}

ConfigRead read_config(const std::string& path) {
    ConfigRead result;
    std::error_code ec;
    // With an error code passed, a failed lookup returns false instead of throwing, so it too
    // counts as missing.
    if (!std::filesystem::exists(path, ec)) {
        result.status = ConfigRead::missing;
        return result;
    }
    std::string bytes;
    if (!platform::read_whole_file(path, bytes, result.reason)) {
        result.status = ConfigRead::unreadable;
        return result;
    }
    Record r{};
    // Only a short file is refused; bytes past the record's size are ignored.
    if (bytes.size() < r.size()) {
        result.status = ConfigRead::unreadable;
        result.reason = "it holds " + std::to_string(bytes.size()) + " bytes of the " + std::to_string(r.size()) +
                        " of a configuration";
        return result;
    }
    std::memcpy(r.data(), bytes.data(), r.size());
    result.config = decode_config(r);
    // Every clock computation divides by or scales with this value.
    if (!(result.config.max_clock > 0.0f && result.config.max_clock <= config_clock_limit)) {
        // The negated range test also catches NaN, for which every comparison is false. Only the
        // clock is replaced: the other fields stand and the status is still ok, with a warning.
        result.config.max_clock = 2.0f;
        result.warnings.emplace_back(config_bad_clock);
    }
    result.status = ConfigRead::ok;
    return result;
}

bool write_config(const std::string& path, const Config& config, std::string* error) {
    Record r = encode_config(config);
    return write_file_atomically(path, std::string_view(reinterpret_cast<const char*>(r.data()), r.size()), error);
}

std::optional<std::string> find_config(const std::string& work_dir, const std::vector<std::string>& data_dirs) {
    return find_in_folders(work_dir, data_dirs, config_file_name);
}

// Each colour is a 16-bit word in the record, of which only the low byte is kept: 0x0170 becomes
// 0x70.
ui::Colors colors_of(const Config& c) {
    ui::Colors colors;
    colors.window_character_colors = uint8_t(c.window_character_colors);
    colors.frame_colors = uint8_t(c.frame_colors);
    colors.char_colors = uint8_t(c.char_colors);
    colors.window_hi_lite = uint8_t(c.window_hi_lite);
    colors.window_frame = uint8_t(c.window_frame);
    colors.hi_lite = uint8_t(c.hi_lite);
    return colors;
}

// Returns a message only on failure; an empty directory leaves the current one alone and looks the
// same to the caller as success.
std::optional<std::string_view> apply_config_dir(const std::string& dir) {
    if (dir.empty()) return std::nullopt;
    switch (ui::enter_directory(dir)) {
    case ui::DirChange::no_drive: return config_no_disk;
    case ui::DirChange::no_directory: return config_no_directory;
    case ui::DirChange::ok: break;
    }
    return std::nullopt;
}

}  // namespace korvu
