// The listing index: finds, for the address of an executed instruction, the line of the
// program's assembler listing that produced it.
//
// The whole listing is read once into memory and every line that carries object code is
// recorded with its address and its position in the text. The listing of m68hc11-as (Debian's
// binutils-m68hc1x) gives offsets within sections and object code before linking; its sections
// are placed by matching their object bytes against the memory the program was loaded into.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/host.h"
#include "cpu/state_buffers.h"
#include "loader/source_line.h"

namespace korvu {

inline constexpr std::string_view listing_out_of_sync =
    "Object code and source listing may be out of sync";
inline constexpr std::string_view listing_outside_program =
    "Attempt to execute code outside program boundary";

class Machine;

// Memory after the program was loaded, for placing relocatable sections.
struct LoadedImage {
    std::function<uint8_t(uint16_t)> read;  // a byte of memory, read without any rule
    std::function<bool(uint16_t)> loaded;   // the program's file wrote this byte; empty = any may
    // When given, the 64 K bytes `read` gives, all at once, and `loaded` answers alike for every
    // byte of a 256-byte page: the placement then makes no call per byte.
    const uint8_t* bytes = nullptr;
    bool loaded_by_page = false;
};

// A machine's memory and its load map (by page) as the listing sees them.
LoadedImage loaded_image(Machine& m);

// Where one section of a relocatable listing was found.
struct SectionPlacement {
    std::string name;
    bool code = false;       // holds instructions (not only data directives)
    bool placed = false;
    uint16_t base = 0;       // address of the section's offset 0
    std::size_t bytes = 0;   // object bytes the listing shows for it
    std::size_t agreeing = 0;  // of those, how many memory holds at the chosen base
};

// A label of the listing: a name defined where code or data begins. A label that stands alone on
// its line names the address of the next byte.
struct ListingLabel {
    std::string name;     // without its colon
    uint16_t address = 0;
    bool placed = true;   // false: its section of an m68hc11-as listing fits nowhere in memory
    bool equate = false;  // a value the program names (an absolute symbol), not a place
};

// Called while indexing with the number of lines read so far and the lines per progress cell.
using ListingProgress = std::function<void(std::size_t line, std::size_t divisor)>;

// The layout of `text`: the m68hc11-as layout when its lines have that shape, else `requested`.
ListingLayout detect_layout(std::string_view text, ListingLayout requested);

class ListingIndex {
public:
    static constexpr std::size_t block = 1280;  // the entry tables grow by this many entries

    // Indexes a listing held in `text`. `image` places the sections of an m68hc11-as listing;
    // without it such a listing indexes nothing. Returns the number of indexed lines.
    std::size_t build(std::string text, ListingLayout requested, const LoadedImage* image = nullptr,
                      const ListingProgress& progress = {});
    // The same for a file; false when it cannot be read (the index is then empty and closed).
    bool index(const std::string& path, ListingLayout requested, const LoadedImage* image = nullptr,
               const ListingProgress& progress = {});
    // Drops the index and the text; safe to call more than once.
    void release();

    bool open() const { return open_; }          // a listing is indexed (listfile)
    std::size_t size() const { return address_.size(); }  // indexed lines (mem_end)
    int pass() const { return pass_; }            // blocks the entry tables hold
    std::size_t capacity() const { return std::min(address_.capacity(), offset_.capacity()); }
    ListingLayout layout() const { return layout_; }
    const std::string& path() const { return path_; }
    // The listing's whole text.
    const std::string& text() const { return text_; }
    // The source file the listing was made from, when its maker named it (an ELF program's line
    // table); empty otherwise.
    const std::string& source_name() const { return source_name_; }
    // For an index built from text: the file it stands for and the source it was made from.
    void set_origin(std::string path, std::string source_name) {
        path_ = std::move(path);
        source_name_ = std::move(source_name);
    }
    // Adds a label the listing's text does not define (the first definition of a name stands).
    void define_label(std::string_view name, uint16_t addr, bool equate);

    // The index of the first listing line for `addr`, or -1. Constant time.
    int search_for(uint16_t addr) const {
        return first_[addr] - 1;
    }
    uint16_t address(std::size_t n) const { return address_.at(n); }
    std::size_t offset(std::size_t n) const { return offset_.at(n); }
    // The text of the n-th indexed line, without its line end.
    std::string_view line(std::size_t n) const;

    // For an m68hc11-as listing: where each section went, and whether every section holding
    // instructions was found in memory.
    const std::vector<SectionPlacement>& sections() const { return sections_; }
    bool in_sync() const { return in_sync_; }

    // Every label, in the order the listing defines them (the first definition of a name only).
    const std::vector<ListingLabel>& labels() const { return labels_; }
    // The label spelt `name` exactly (with or without its colon), or null.
    const ListingLabel* find_label(std::string_view name) const;

private:
    void add(uint16_t addr, std::size_t pos);
    void index_fixed(const ListingProgress& progress);
    void index_debian(const LoadedImage* image, const ListingProgress& progress);
    void add_label(std::string_view name, uint16_t addr, bool placed);

    std::string text_;
    std::string path_;
    std::string source_name_;
    ListingLayout layout_ = ListingLayout::standard;
    bool open_ = false;
    bool in_sync_ = true;
    int pass_ = 1;
    std::vector<uint16_t> address_;
    std::vector<std::size_t> offset_;
    // For each address 1 + the index of its first line, 0 for none; in zeroed pages that cost
    // nothing until a line is indexed there.
    CacheBuffer<int32_t> first_{0x10000};
    std::vector<SectionPlacement> sections_;
    std::vector<ListingLabel> labels_;
};

// Finds and indexes the listing of the S-record file `s19_path` (its name with ".lst", found
// case-insensitively); for an ELF program with a line table, the listing that table gives. For the fixed layouts a listing whose modification time differs from the
// program's by a second or more is reported as possibly out of sync; for an m68hc11-as listing,
// whose sections are matched against memory, a section of code that fits nowhere is. Returns
// the number of indexed lines, 0 when there is no listing.
std::size_t map_file(ListingIndex& index, const std::string& s19_path, bool pe_mode,
                     const LoadedImage& image, Host& host, const ListingProgress& progress = {});

}  // namespace korvu
