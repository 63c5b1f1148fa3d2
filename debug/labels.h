// The labels of a program, read from its listing: names to addresses and back.
//
// The places of code and data are the labels the listing index found; beside them the values
// the program names: the absolute symbols of an m68hc11-as listing's symbol table, and
// "NAME EQU value" or "NAME = value" in the fixed layouts.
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
    void read_absolute_symbols(std::string_view text);
    void read_equates(const ListingIndex& index, std::string_view text);
    std::vector<Label> all_;
};

// A number as assemblers write it: $hex, 0xhex, %binary, hex with a trailing h, or decimal.
std::optional<uint16_t> parse_number(std::string_view text);

}  // namespace korvu::debug
