// The source view of the code window: the program around the next instruction, as its listing
// shows it (comments and labels included), or as the simulator disassembles it where the
// listing has no line; the next instruction's line and the breakpoints' lines marked, and a
// marked line the user moves (arrows, PgUp, PgDn) to look around and to set a breakpoint on.
//
// The view follows execution: whenever pc has moved since it was last drawn, the marked line
// goes back to pc's line. Given a record of the steps run, each line with code also says the
// E-cycles it spent, as korvu-run's profile sums them.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "debug/labels.h"
#include "debug/run_record.h"
#include "loader/listing.h"

namespace korvu {

class Machine;

class SourceView {
public:
    struct Row {
        std::string text;                 // as shown, without the marks
        std::optional<uint16_t> address;  // of the code on the line
        bool current = false;             // the next instruction
        bool breakpoint = false;
        bool marked = false;              // the line the user points at
        // With a record of the steps: the E-cycles the line's code spent in them (0: it did
        // not run); nothing for a line without code.
        std::optional<uint64_t> cycles;
    };
    static constexpr char kCurrentMark = char(16);     // CP437 right-pointing triangle
    static constexpr char kBreakpointMark = char(254);  // CP437 small square

    // The listing the view shows, `text` being its file's contents; an index that is not open
    // leaves only disassembly.
    void set_listing(const ListingIndex& listing, std::string_view text);
    void set_labels(const debug::Labels* labels) { labels_ = labels; }

    // The `count` rows to show for the machine as it stands (pc) and the breakpoints, with the
    // cycles of `record`'s steps when there is one.
    std::vector<Row> rows(Machine& m, const std::array<uint16_t, 11>& breakpoints, int count,
                          const debug::RunRecord* record = nullptr);
    // The row's line as drawn: the text with its marks, cut to `width`; with `cycles`, the
    // line's cycles in a column at its right end.
    static std::string line(const Row& row, std::size_t width, bool cycles = false);
    static constexpr std::size_t kCycleColumn = 10;  // a bar and nine places

    // Moves the marked line: Up, Down, PgUp, PgDn, Home (back to pc's line); false for any
    // other key. `page` is the number of rows shown.
    bool key(uint16_t k, Machine& m, int page);
    // The address a breakpoint on the marked line goes to: its code, or the next code line's.
    std::optional<uint16_t> marked_address() const;

private:
    struct Place {  // a line of the listing, or an address to disassemble at
        bool listing = false;
        std::size_t line = 0;
        uint16_t address = 0;
        bool operator==(const Place&) const = default;
    };
    void follow(Machine& m);
    Place place_of(uint16_t addr) const;
    std::optional<Place> after(Machine& m, const Place& p) const;
    std::optional<Place> before(Machine& m, const Place& p) const;
    Row row_at(Machine& m, const Place& p) const;

    std::vector<std::string> lines_;                // the listing's text lines
    std::vector<std::optional<uint16_t>> address_;  // the code address of each line
    std::vector<int32_t> line_of_;                  // 65536: the first line of each address, or -1
    std::vector<std::vector<uint16_t>> line_addresses_;  // each line's addresses (line_of_ turned round)
    ListingLayout layout_ = ListingLayout::standard;
    const debug::Labels* labels_ = nullptr;
    Place mark_, top_;
    std::optional<uint16_t> followed_pc_;  // pc when the view last followed it
};

}  // namespace korvu
