// The labels of a program, read from its listing: names to addresses and back.
//
// An m68hc11-as listing lists its symbols at the end, each with its section and offset; the
// section's place in memory (found when the listing was indexed) gives the address. In the
// fixed layouts a label is the first word of a source line: the address of its line, or for a
// label on a line of its own the address of the next line with code; "NAME EQU value" and
// "NAME = value" give the value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "loader/listing.h"

namespace korvu::debug {

struct Label {
    std::string name;
    uint16_t address = 0;
    bool equate = false;  // a value set by EQU or "=", not the place of code or data
};

class Labels {
public:
    // Reads the labels of `index`, whose text is `text` (the listing file's contents).
    void build(const ListingIndex& index, std::string_view text);
    void clear() { all_.clear(); }

    // The address of a label: its exact spelling first, then any case.
    std::optional<uint16_t> find(std::string_view name) const;
    // The label a place of code belongs to: the nearest label that is no equate at or below
    // `addr`; nullptr when there is none.
    const Label* containing(uint16_t addr) const;
    // The labels, by address.
    const std::vector<Label>& all() const { return all_; }

private:
    void add(std::string name, uint16_t address, bool equate);
    void read_symbol_table(const ListingIndex& index, std::string_view text);
    void read_label_fields(const ListingIndex& index, std::string_view text);
    std::vector<Label> all_;
};

// A number as assemblers write it: $hex, 0xhex, %binary, hex with a trailing h, or decimal.
std::optional<uint16_t> parse_number(std::string_view text);

}  // namespace korvu::debug
