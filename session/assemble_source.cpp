// The session's A: the program's own source assembled, and what it made loaded in its place.
#include <optional>
#include <string>
#include <vector>

#include "loader/file_names.h"
#include "session/session.h"
#include "ui/ask_yes_no.h"
#include "ui/launcher.h"

namespace korvu {

namespace {

constexpr int kHelpLoading = 16;

// A breakpoint as a place in the program: the nearest label at or before it and how far past.
struct Place {
    // Kept even when a label is found: it is the fallback if the new listing no longer has that
    // label.
    uint16_t address = 0;
    std::string label;  // empty: no label before it
    uint16_t offset = 0;
};

Place place_of(const ListingIndex& listing, uint16_t address) {
    Place p{address, {}, 0};
    const ListingLabel* best = nullptr;
    // Labels without a place are skipped. The comparison is strict, so of several labels at one
    // address the first in the list wins.
    for (const ListingLabel& l : listing.labels())
        if (l.placed && l.address <= address && (!best || l.address > best->address)) best = &l;
    // With the nearest label at $E010, a breakpoint at $E013 is kept as that label plus 3.
    if (best) p.label = best->name, p.offset = uint16_t(address - best->address);
    return p;
}

// Run against the new listing: if that label now sits at $E020, label plus 3 gives $E023.
uint16_t address_of(const ListingIndex& listing, const Place& p) {
    if (p.label.empty()) return p.address;
    const ListingLabel* l = listing.find_label(p.label);
    return l && l->placed ? uint16_t(l->address + p.offset) : p.address;
}

}  // namespace

std::optional<std::string> program_source(const std::string& s19) {
    if (s19.empty()) return std::nullopt;
    // The order matters: with both files present, the .asm one is taken.
    for (const char* ext : {".asm", ".s"})
        if (std::optional<std::string> found = find_case_insensitive(base_name(s19) + ext)) return found;
    return std::nullopt;
}

void Session::assemble_program_source() {
    const std::optional<std::string> source = program_source(s19_name);
    if (!source) {
        ui::spawn_assembler_keeping_screen(scr, config);
        return;
    }
    std::vector<ui::Cell> saved;
    if (!con.gettext(1, 1, platform::kCols, platform::kRows, saved)) scr.error_panel("Assembler: screen save failed", 1);
    const int status = ui::assemble_source(scr, config, *source, s19_name);
    // Put back before the status is looked at, so a failed assembly also returns to the old
    // screen.
    if (!con.puttext(1, 1, platform::kCols, platform::kRows, saved)) scr.error_panel("Assembler: screen restore failed", 1);
    if (status != 0) return;
    if (ui::ask_yes_no(scr, "Assembled without errors: load the new program (Y/N) [y]", kHelpLoading,
                       "Window manager: load question"))
        load_assembled();
}

void Session::load_assembled() {
    // Taken before the load, while the listing still describes the old program.
    std::vector<Place> places;
    for (std::size_t i = 0; i < 10; ++i)
        if (points.breakpoints[i] != 0) places.push_back(place_of(listing, points.breakpoints[i]));
    load_with_start(s19_name, [&] {
        // Counts only the non-empty slots, as the saving loop did, so each slot meets its own
        // place.
        std::size_t k = 0;
        for (std::size_t i = 0; i < 10; ++i)
            if (points.breakpoints[i] != 0) points.breakpoints[i] = address_of(listing, places[k++]);
        // The debugger works from its own list, which would otherwise keep the old addresses.
        sync_breakpoints();
    });
}

}  // namespace korvu
