/*
 * Checks the ranges against each other, copies each ROM's file into memory, and hands the ranges
 * to the machine last. A failure returns before that last step, though ROMs read earlier have been
 * poked by then.
 */
#include "loader/external_memory.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "cpu/format.h"

namespace korvu {

bool map_external_memory(Machine& m, const std::vector<ExternalRange>& ranges, std::string& error) {
    // Both ends belong to a range: $8000-$9FFF overlaps one that starts at $9FFF, but not one at
    // $A000.
    for (std::size_t i = 0; i < ranges.size(); ++i)
        for (std::size_t k = i + 1; k < ranges.size(); ++k)
            if (ranges[i].first <= ranges[k].last && ranges[k].first <= ranges[i].last) {
                error = external_range_text(ranges[i]) + " and " + external_range_text(ranges[k]) + " overlap";
                return false;
            }
    for (const ExternalRange& r : ranges) {
        if (!r.rom) continue;
        std::ifstream in(r.file, std::ios::binary);
        if (!in) {
            error = "cannot read " + r.file + ": " + std::strerror(errno);
            return false;
        }
        const std::size_t room = std::size_t(r.last) - r.first + 1;
        std::string bytes;
        // One byte more than fits is asked for, so a longer file shows itself without being read
        // whole.
        bytes.resize(room + 1);
        in.read(bytes.data(), std::streamsize(bytes.size()));
        bytes.resize(std::size_t(in.gcount()));
        if (in.bad()) {
            error = "cannot read " + r.file;
            return false;
        }
        if (bytes.size() > room) {
            error = format("%s is longer than its range $%04X-$%04X (%zu bytes)", r.file.c_str(), unsigned(r.first),
                           unsigned(r.last), room);
            return false;
        }
        // A shorter file leaves the rest of its range unpoked.
        for (std::size_t i = 0; i < bytes.size(); ++i) m.poke(uint16_t(r.first + i), uint8_t(bytes[i]));
    }
    m.set_external(ranges);
    return true;
}

}  // namespace korvu
