// Indexing an m68hc11-as listing with its sections placed in memory that agrees with every byte.
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

#include "loader/listing.h"

namespace korvu {
namespace {

// A program of `sections` sections of `lines` instructions each, laid one after the other from
// $1000, with its listing; every line carries a comment of `comment` characters. Its code is
// random instructions, the same four over and over (unrolled code, where a section agrees with
// memory at many bases for a long way), or NOPs ending in "ldaa #section" in memory that holds
// NOPs everywhere else (a section agrees with memory at every base but one byte).
struct Program {
    std::array<uint8_t, 65536> mem{};
    std::string listing;

    enum Code { random, repeating, nops };
    Program(int sections, int lines, std::size_t comment, Code code) {
        if (code == nops) mem.fill(0x01);
        static const struct {
            uint8_t opcode;
            int operands;
            const char* text;
        } kinds[] = {{0xCE, 2, "ldx  #"}, {0x86, 1, "ldaa #"}, {0xB7, 2, "staa "}, {0x08, 0, "inx"},
                     {0x18, 1, "ldy  #"}, {0x26, 1, "bne  "}, {0xBD, 2, "jsr  "}, {0x39, 0, "rts"}};
        uint32_t seed = 12345, at = 0x1000;
        int number = 1;
        for (int s = 0; s < sections; ++s) {
            listing += "   " + std::to_string(number++) + "                 \t.sect .s" + std::to_string(s) + "\n";
            uint32_t offset = 0;
            for (int k = 0; k < lines; ++k) {
                if (code == random) seed = seed * 1103515245u + 12345u;
                if (code == repeating) seed = 0x00170000u * uint32_t(k % 4) | uint32_t(s) << 8;
                auto kind = kinds[seed >> 16 & 7];
                if (code == nops) kind = k + 1 < lines ? decltype(kind){0x01, 0, "nop"} : kinds[1];
                if (code == nops) seed = uint32_t(s) << 8;
                uint8_t bytes[4] = {kind.opcode, uint8_t(seed >> 8), uint8_t(seed >> 24), 0};
                int count = 1 + kind.operands;
                if (kind.opcode == 0x18) {  // ldy #: prebyte, opcode, two bytes
                    bytes[1] = 0xCE;
                    bytes[2] = uint8_t(seed >> 8);
                    bytes[3] = uint8_t(seed >> 24);
                    count = 4;
                }
                char head[64];
                std::snprintf(head, sizeof head, "%4d %04x", number++, unsigned(offset));
                std::string line = head;
                for (int b = 0; b < count; ++b) {
                    char hex[4];
                    std::snprintf(hex, sizeof hex, " %02X", bytes[b]);
                    line += hex;
                    mem[at + offset + uint32_t(b)] = bytes[b];
                }
                line += "\t" + std::string(kind.text) + (kind.operands ? "0x1234" : "");
                line += "  ; " + std::string(comment, 'c') + "\n";
                listing += line;
                offset += uint32_t(count);
            }
            at += offset;
        }
    }
};

void place_listing(benchmark::State& state, const Program& p) {
    LoadedImage image{[&p](uint16_t a) { return p.mem[a]; }, {}};
    for (auto _ : state) {
        ListingIndex index;
        index.build(p.listing, ListingLayout::standard, &image);
        if (!index.in_sync()) state.SkipWithError("sections not placed");
        benchmark::DoNotOptimize(index.size());
    }
    state.counters["listing_bytes"] = double(p.listing.size());
}

// One section of 16,000 instructions (about 40 K of code, a listing of about 530 KB).
void BM_PlaceOneLargeSection(benchmark::State& state) {
    static const Program p(1, 16000, 0, Program::random);
    place_listing(state, p);
}
BENCHMARK(BM_PlaceOneLargeSection)->Unit(benchmark::kMillisecond);

void BM_PlaceOneLargeRepeatingSection(benchmark::State& state) {
    static const Program p(1, 16000, 0, Program::repeating);
    place_listing(state, p);
}
BENCHMARK(BM_PlaceOneLargeRepeatingSection)->Unit(benchmark::kMillisecond);

void BM_PlaceOneLargeSectionOfNops(benchmark::State& state) {
    static const Program p(1, 16000, 0, Program::nops);
    place_listing(state, p);
}
BENCHMARK(BM_PlaceOneLargeSectionOfNops)->Unit(benchmark::kMillisecond);

// A hundred sections of 160 instructions, every line commented (a listing of about 1.8 MB).
void BM_PlaceHundredRepeatingSections(benchmark::State& state) {
    static const Program p(100, 160, 75, Program::repeating);
    place_listing(state, p);
}
BENCHMARK(BM_PlaceHundredRepeatingSections)->Unit(benchmark::kMillisecond);

void BM_PlaceHundredSectionsOfNops(benchmark::State& state) {
    static const Program p(100, 160, 75, Program::nops);
    place_listing(state, p);
}
BENCHMARK(BM_PlaceHundredSectionsOfNops)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace korvu
