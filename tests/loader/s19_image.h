// Test helper: the memory image an S-record file leaves (S1 records only), with the bytes it
// wrote, to stand in for the machine's memory after a load.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

namespace korvu::test {

struct S19Image {
    std::array<uint8_t, 65536> mem{};
    std::array<bool, 65536> loaded{};

    S19Image(const std::string& path, uint8_t fill) {
        mem.fill(fill);
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            if (line.size() < 10 || line[0] != 'S' || line[1] != '1') continue;
            unsigned count = std::stoul(line.substr(2, 2), nullptr, 16);
            unsigned addr = std::stoul(line.substr(4, 4), nullptr, 16);
            for (unsigned k = 0; k + 3 < count; ++k) {
                uint16_t a = uint16_t(addr + k);
                mem[a] = uint8_t(std::stoul(line.substr(8 + 2 * k, 2), nullptr, 16));
                loaded[a] = true;
            }
        }
    }
    // Whether any byte of the 256-byte page of `a` was loaded (what the machine's load map knows).
    bool page_loaded(uint16_t a) const {
        for (unsigned k = a & 0xFF00u; k < (a & 0xFF00u) + 0x100u; ++k)
            if (loaded[k]) return true;
        return false;
    }
};

inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace korvu::test
