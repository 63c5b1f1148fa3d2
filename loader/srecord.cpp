#include "loader/srecord.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cpu/format.h"

namespace korvu {
namespace {

// The longest valid record: "S1", count $FF and 255 bytes of address, data and checksum. A line
// keeps one character more, so that anything longer is seen as overlong, never cut to fit.
constexpr std::size_t max_record_chars = 4 + 2 * 255;
constexpr std::size_t kept_chars = max_record_chars + 1;

// Trailing characters that are not part of a record: DOS line ends, padding, the DOS end-of-file
// mark.
bool is_trailing_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\x1a'; }

// Reads one line of any length, keeping at most kept_chars characters of it. `overlong` is set
// when something other than trailing space was dropped. False at the end of the stream.
bool read_line(std::streambuf& in, std::string& line, bool& overlong) {
    line.clear();
    overlong = false;
    int c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) return false;
    for (; c != std::char_traits<char>::eof() && c != '\n'; c = in.sbumpc()) {
        char ch = char(c);
        if (line.size() < kept_chars)
            line.push_back(ch);
        else if (!is_trailing_space(ch))
            overlong = true;
    }
    while (!line.empty() && is_trailing_space(line.back())) line.pop_back();
    return true;
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

enum class RecordKind { blank, data, no_data, wide, invalid };

struct Record {
    RecordKind kind = RecordKind::invalid;
    uint16_t address = 0;
    std::size_t n = 0;  // data bytes
    std::array<uint8_t, 252> data{};
};

// Decodes and checks one line; nothing is written here, so a refused record loads nothing.
Record parse_record(std::string_view line) {
    Record r;
    if (line.empty()) {
        r.kind = RecordKind::blank;
        return r;
    }
    if (line.size() < 2 || line[0] != 'S') return r;
    switch (line[1]) {
        case '1': r.kind = RecordKind::data; break;
        case '0': case '5': case '6': case '9': r.kind = RecordKind::no_data; break;
        case '2': case '3': case '7': case '8': r.kind = RecordKind::wide; return r;
        default: return r;
    }
    // Count, address, data and checksum: pairs of hex digits filling the rest of the line.
    std::string_view body = line.substr(2);
    if (body.size() > max_record_chars - 2 || body.size() % 2 != 0 || body.size() < 2 * 4) {
        r.kind = RecordKind::invalid;
        return r;
    }
    std::array<uint8_t, 256> bytes{};
    std::size_t nbytes = body.size() / 2;
    unsigned sum = 0;
    for (std::size_t i = 0; i < nbytes; ++i) {
        int hi = hex_digit(body[2 * i]), lo = hex_digit(body[2 * i + 1]);
        if (hi < 0 || lo < 0) {
            r.kind = RecordKind::invalid;
            return r;
        }
        bytes[i] = uint8_t(hi << 4 | lo);
        sum += bytes[i];
    }
    // The count covers address, data and checksum; the checksum makes the sum of all bytes $FF.
    if (bytes[0] != nbytes - 1 || (sum & 0xFF) != 0xFF) {
        r.kind = RecordKind::invalid;
        return r;
    }
    r.address = uint16_t(bytes[1] << 8 | bytes[2]);
    r.n = nbytes - 4;
    if (r.kind == RecordKind::data) {
        // Data past $FFFF would wrap onto page 0: no 64 K program means that.
        if (r.address + r.n > 0x10000) {
            r.kind = RecordKind::invalid;
            return r;
        }
        for (std::size_t i = 0; i < r.n; ++i) r.data[i] = bytes[3 + i];
    } else {
        r.n = 0;
    }
    return r;
}

// Sets the machine's restore flag for the duration of a load.
class RestoreScope {
public:
    RestoreScope(Machine& m, bool restore) : m_(m), saved_(m.restore) { m.restore = restore; }
    ~RestoreScope() { m_.restore = saved_; }
    RestoreScope(const RestoreScope&) = delete;
    RestoreScope& operator=(const RestoreScope&) = delete;

private:
    Machine& m_;
    bool saved_;
};

// A directory opens like a file on Linux and then reads as empty, /dev/zero is one endless
// line and a FIFO may wait for ever: refuse each here.
bool open_program(std::ifstream& in, const std::string& path, std::string* reason = nullptr) {
    std::error_code ec;
    const auto type = std::filesystem::status(path, ec).type();
    if (type == std::filesystem::file_type::directory) {
        if (reason) *reason = std::strerror(EISDIR);
        return false;
    }
    if (!ec && type != std::filesystem::file_type::regular) {
        if (reason) *reason = "not a regular file";
        return false;
    }
    errno = 0;
    in.open(path, std::ios::binary);
    if (!in && reason) *reason = std::strerror(errno != 0 ? errno : EIO);
    return bool(in);
}

}  // namespace

SrecResult load_srecords(Machine& m, std::istream& in, bool restore, const SrecProgress& progress) {
    SrecResult result;
    std::streambuf* buf = in.rdbuf();
    if (!m.allocated() || buf == nullptr) return result;
    RestoreScope scope(m, restore);
    // Bootstrap mode: a program with bytes in its first page has them sent over the SCI to the
    // loader, as a host sends it on the board.
    const bool download = m.exact() && m.chip_mode == ChipMode::bootstrap;
    std::array<uint8_t, 256> before{};
    if (download)
        for (uint16_t a = 0; a < 0x100; ++a) before[a] = m.peek(a);
    std::size_t unseen = 0;  // bytes where the expanded bus has no memory
    uint16_t first_unseen = 0;
    bool wide_warned = false;
    std::string line;
    bool overlong = false;
    while (read_line(*buf, line, overlong)) {
        ++result.lines;
        if (progress) progress(result.lines);
        Record r = overlong ? Record{} : parse_record(line);
        switch (r.kind) {
            case RecordKind::blank:
            case RecordKind::no_data:
                break;
            case RecordKind::wide:
                ++result.skipped;
                if (!wide_warned) {
                    wide_warned = true;
                    if (!m.host.error_panel(srec_wide_records, PanelKind::warning)) {
                        result.abandoned = true;
                        return result;
                    }
                }
                break;
            case RecordKind::invalid:
                // One question a file: a file of many bad records asks once, not once a record.
                if (++result.errors == 1 && !m.host.error_panel(srec_invalid_data, PanelKind::warning)) {
                    result.abandoned = true;
                    return result;
                }
                break;
            case RecordKind::data:
                for (std::size_t i = 0; i < r.n; ++i) {
                    uint16_t a = uint16_t(r.address + i);
                    m.map[a >> 12][(a >> 8) & 0xF] = true;
                    m.mm(a, r.data[i], 1);
                    if (!m.memory_at(a) && !unseen++) first_unseen = a;
                }
                ++result.records;
                result.bytes += r.n;
                break;
        }
    }
    if (result.errors > 1) m.host.stat_write(srec_invalid_count_text(result.errors));
    if (unseen)
        m.host.stat_write(format("WARNING: %zu bytes from $%04X load where the expanded bus maps no memory", unseen,
                                 unsigned(first_unseen)));
    if (download && m.map[0][0]) m.download_program(before);  // a program for the loader
    return result;
}

std::string srec_invalid_count_text(std::size_t records) {
    return "WARNING: " + std::to_string(records) + " records of invalid data were not loaded";
}

SrecResult load_srecord_text(Machine& m, std::string_view text, bool restore,
                             const SrecProgress& progress) {
    std::istringstream in{std::string(text)};
    return load_srecords(m, in, restore, progress);
}

std::optional<SrecResult> load_srecord_file(Machine& m, const std::string& path, bool restore,
                                            const SrecProgress& progress) {
    std::ifstream in;
    if (!open_program(in, path)) return std::nullopt;
    return load_srecords(m, in, restore, progress);
}

std::optional<std::size_t> srec_count_lines(const std::string& path, std::string* reason) {
    std::ifstream in;
    if (!open_program(in, path, reason)) return std::nullopt;
    std::size_t lines = 0;
    std::string line;
    bool overlong = false;
    while (read_line(*in.rdbuf(), line, overlong)) ++lines;
    return lines;
}

}  // namespace korvu
