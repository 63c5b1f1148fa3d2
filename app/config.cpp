/*
 * Keeps the configuration as a binary record of fixed size, finds its file and applies the
 * directory it names. encode_config and decode_config mirror each other over one table of offsets,
 * so a field has to be handled in both. read_config decodes after a complete read and then repairs
 * an unusable clock, while write_config encodes and hands the bytes to the atomic writer. Numbers
 * are stored low byte first, texts as zero-padded fields.
 */
#include "app/config.h"

#include <filesystem>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "loader/file_names.h"
#include "session/atomic_file.h"

namespace korvu {

namespace {

// Where each field lies in the record.
struct TextField {
    std::size_t offset, size;
};
// The fields join without gaps or overlaps: dir fills 0 to 127, eight 16-bit values 128 to 143,
// the four texts 144 to 427 and the clock 428 to 431. Moving one offset makes existing files
// decode wrongly.
constexpr TextField dir_field{0, 128}, editor_field{144, 14}, edit_path_field{158, 128},
    assembler_field{286, 14}, asm_path_field{300, 128};
constexpr std::size_t log_mode_at = 128, window_character_colors_at = 130, frame_colors_at = 132,
                      char_colors_at = 134, window_hi_lite_at = 136, window_frame_at = 138,
                      hi_lite_at = 140, config_register_at = 142, max_clock_at = 428;

using Record = std::array<uint8_t, config_size>;

void put_text(Record& r, TextField f, const std::string& s) {
    // Longer text is cut to leave room for a zero: the 14-byte editor field holds 13 characters.
    // The zero itself is not written here; it comes from the record being cleared beforehand.
    std::size_t n = std::min(s.size(), f.size - 1);
    std::memcpy(r.data() + f.offset, s.data(), n);
}
std::string get_text(const Record& r, TextField f) {
    const char* p = reinterpret_cast<const char*>(r.data() + f.offset);
    // The length is bounded by the field, so a text that fills it without a closing zero does not
    // run on into the next one.
    return std::string(p, strnlen(p, f.size));
}
void put16(Record& r, std::size_t at, uint16_t v) {
    // 0x1234 is stored as 34 then 12, whatever the byte order of the host.
    r[at] = uint8_t(v);
    r[at + 1] = uint8_t(v >> 8);
}
uint16_t get16(const Record& r, std::size_t at) { return uint16_t(r[at] | r[at + 1] << 8); }

}  // namespace

Config default_config() { return Config{}; }

std::array<uint8_t, config_size> encode_config(const Config& c) {
    // Clearing the record supplies the zeros that end and pad the texts, and makes equal
    // configurations give equal bytes.
    Record r{};
    put_text(r, dir_field, c.dir);
    put16(r, log_mode_at, c.log_mode);
    put16(r, window_character_colors_at, c.window_character_colors);
    put16(r, frame_colors_at, c.frame_colors);
    put16(r, char_colors_at, c.char_colors);
    put16(r, window_hi_lite_at, c.window_hi_lite);
    put16(r, window_frame_at, c.window_frame);
    put16(r, hi_lite_at, c.hi_lite);
    put16(r, config_register_at, c.config_register);
    put_text(r, editor_field, c.editor);
    put_text(r, edit_path_field, c.edit_path);
    put_text(r, assembler_field, c.assembler);
    put_text(r, asm_path_field, c.asm_path);
    uint32_t bits;
    // The clock is stored as its bit pattern, not as a rounded number: a single-precision 2.0 is
    // 0x40000000, so bytes 428 to 431 become 00 00 00 40.
    std::memcpy(&bits, &c.max_clock, 4);
    for (int k = 0; k < 4; ++k) r[max_clock_at + std::size_t(k)] = uint8_t(bits >> (8 * k));
    return r;
}

Config decode_config(const std::array<uint8_t, config_size>& r) {
    Config c;
    c.dir = get_text(r, dir_field);
    c.log_mode = get16(r, log_mode_at);
    c.window_character_colors = get16(r, window_character_colors_at);
    c.frame_colors = get16(r, frame_colors_at);
    c.char_colors = get16(r, char_colors_at);
    c.window_hi_lite = get16(r, window_hi_lite_at);
    c.window_frame = get16(r, window_frame_at);
    c.hi_lite = get16(r, hi_lite_at);
    c.config_register = get16(r, config_register_at);
    c.editor = get_text(r, editor_field);
    c.edit_path = get_text(r, edit_path_field);
    c.assembler = get_text(r, assembler_field);
    c.asm_path = get_text(r, asm_path_field);
    uint32_t bits = 0;
    for (int k = 0; k < 4; ++k) bits |= uint32_t(r[max_clock_at + std::size_t(k)]) << (8 * k);
    std::memcpy(&c.max_clock, &bits, 4);
    return c;
}

ConfigRead read_config(const std::string& path) {
    ConfigRead result;
    std::error_code ec;
    // With an error code the test does not throw; a path that cannot be examined gives false and
    // is reported as missing too.
    if (!std::filesystem::exists(path, ec)) {
        result.status = ConfigRead::missing;
        return result;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        result.status = ConfigRead::unreadable;
        return result;
    }
    Record r{};
    in.read(reinterpret_cast<char*>(r.data()), std::streamsize(r.size()));
    // A shorter file is refused whole, before anything is decoded. Bytes beyond the record are not
    // looked at.
    if (in.gcount() != std::streamsize(r.size())) {
        result.status = ConfigRead::unreadable;
        return result;
    }
    result.config = decode_config(r);
    // Every clock computation divides by or scales with this value.
    if (!std::isfinite(result.config.max_clock) || result.config.max_clock <= 0.0f) {
        // The read still counts as ok; the warning is how the caller learns that the value was
        // replaced. The file itself is left as it is.
        result.config.max_clock = 2.0f;
        result.warnings.emplace_back(config_bad_clock);
    }
    result.status = ConfigRead::ok;
    return result;
}

bool write_config(const std::string& path, const Config& config) {
    Record r = encode_config(config);
    return write_file_atomically(path, std::string_view(reinterpret_cast<const char*>(r.data()), r.size()));
}

std::optional<std::string> find_config(const std::string& work_dir, const std::string& exe_dir) {
    // The order is the priority: a file in the working directory hides one beside the executable.
    for (const std::string& dir : {work_dir, exe_dir}) {
        // Without this an empty name would reach back(), which needs at least one character.
        if (dir.empty()) continue;
        std::string prefix = dir.back() == '/' ? dir : dir + "/";
        if (auto found = find_case_insensitive(prefix + std::string(config_file_name))) return found;
    }
    return std::nullopt;
}

// An empty result means no complaint, and a text is the message to show. On success the working
// directory of the whole process changes, so relative paths opened later resolve from there.
std::optional<std::string_view> apply_config_dir(const std::string& dir) {
    if (dir.empty()) return std::nullopt;
    std::string rest = dir;
    if (dir.size() >= 2 && dir[1] == ':') {
        // There are no drive letters here: C: is the one drive there is.
        if (dir[0] != 'c' && dir[0] != 'C') return config_no_disk;
        // "C:/work" becomes "/work", and "C:" alone leaves the directory unchanged.
        rest = dir.substr(2);
        if (rest.empty()) return std::nullopt;
    }
    if (::chdir(rest.c_str()) != 0) return config_no_directory;
    return std::nullopt;
}

}  // namespace korvu
