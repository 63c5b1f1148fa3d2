// Reading 68HC11 ELF programs (what m68hc11-ld links) with elfutils: the loadable segments at
// their load addresses, the entry point, the symbol table, and the DWARF line table.
//
// The same program description a listing gives comes out of it: the line table and the source
// file become a listing index in the standard layout (one line per source line, the code lines
// with their address and object bytes), so every view that reads a listing reads an ELF alike.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/machine.h"
#include "loader/listing.h"

namespace korvu {

struct ElfSegment {
    uint16_t address = 0;  // the load address (the physical address, as objcopy's S-records hold it)
    std::vector<uint8_t> bytes;
};

struct ElfSymbol {
    std::string name;
    uint16_t value = 0;
    bool absolute = false;  // a value (SHN_ABS), not the place of code or data
};

struct ElfLine {
    uint16_t address = 0;
    int line = 0;
    std::string file;       // as the line table names it
    bool end = false;       // the end of a sequence: the address after its last instruction
};

struct ElfProgram {
    std::vector<ElfSegment> segments;
    uint16_t entry = 0;
    std::vector<ElfSymbol> symbols;
    std::vector<ElfLine> lines;  // in the line table's order
};

// The file starts with the ELF magic number.
bool is_elf(std::string_view bytes);
bool is_elf_file(const std::string& path);

// Reads an ELF program held in `bytes`; nothing, with the reason in `error`, when it is no
// 68HC11 executable or is damaged (a segment outside the file or past $FFFF, a bad header).
std::optional<ElfProgram> read_elf(std::string_view bytes, std::string& error);
std::optional<ElfProgram> read_elf_file(const std::string& path, std::string& error);

// Writes the segments into `m` through mm, as the S-record loader does (the load map marked).
// Returns the number of bytes written.
std::size_t load_elf(Machine& m, const ElfProgram& program, bool restore);

// The source file whose lines the listing shows: the one whose line holds the entry point, else
// the first with code; nothing without a line table.
std::optional<std::string> elf_main_file(const ElfProgram& program);

// The listing an ELF program's line table gives, in the standard layout: the lines of the
// source file that holds the entry point (else the first file with code), each code line with
// its address and up to six object bytes read from the segments, and the symbols as labels.
// `source_text` is that file's contents (empty when it cannot be found: the code lines then
// carry no source). Empty when the program has no line table.
struct ElfListing {
    std::string file;  // the source file as the line table names it
    std::string text;  // the listing text
};
std::optional<ElfListing> elf_listing_text(const ElfProgram& program, const std::string& source_text);
// The source file `file` of the line table, looked for as it stands, then beside the program.
std::optional<std::string> find_elf_source(const std::string& elf_path, const std::string& file);

// Indexes the listing of the ELF program at `path` into `index` (its path the program's, the
// source file it was made from as source_name()), with the symbols as its labels; 0 when it has
// no line table. Without `lines` the index holds the labels alone.
std::size_t map_elf(ListingIndex& index, const std::string& path, bool lines);

}  // namespace korvu
