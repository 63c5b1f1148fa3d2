// The code window's two views: the trace of executed steps (the default) and the source view
// around the next instruction, with the breakpoint key that serves both.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "session/session.h"
#include "ui/data_dialogs.h"
#include "ui/label_list.h"

namespace korvu {

// The labels are cleared first, so a program without an open listing does not keep those of the
// one before. The source view is handed the address of the session's own label table, not a table
// built here.
void Session::listing_loaded() {
    const std::string& text = listing.text();
    source_view.set_listing(listing, text);
    labels.clear();
    if (listing.open()) labels.build(listing, text);
    source_view.set_labels(&labels);
}

void Session::toggle_source_view() {
    // The choice changes even with the code window closed; only the drawing is skipped.
    source_view_on = !source_view_on;
    if (!wm.is_open(wm.code)) return;
    if (source_view_on) {
        draw_source_view();
        return;
    }
    // The trace as it stands: the window manager keeps its lines.
    wm.cls_window(wm.code);
    wm.restore_text();
}

void Session::draw_source_view() {
    if (!source_view_on || !wm.is_open(wm.code) || !m.allocated()) return;
    const ui::Win& w = wm._screen[std::size_t(wm.code)];
    // The frame takes the top and bottom rows: from row 2 to row 22 there are 22 - 2 - 1 = 19 for
    // text.
    const int rows = w.bottom - w.top - 1;
    // The window cuts its lines four columns before its right margin.
    const std::size_t width = std::size_t(std::clamp(std::min(w.right - w.left - 1, wm.right_margin - 5), 0, 80));
    const auto shown = source_view.rows(m, points.breakpoints, rows, line_cycles.get());
    // Drawn over the trace, which the window manager keeps for when the view is left.
    const bool was = wm.restoring;
    wm.restoring = true;
    // The loop recolours the window for each row, and trace drawing compares this attribute with
    // the colour it wants, so it is put back at the end.
    const uint8_t colour = w.attribute;
    for (int r = 0; r < rows; ++r) {
        // When the view has fewer rows than the window, the rest are overwritten with spaces, or
        // old text would stay there.
        const bool have = std::size_t(r) < shown.size();
        wm.color_window(wm.code, have && shown[std::size_t(r)].marked ? scr.colors.hi_lite : scr.colors.char_colors);
        wm.locate_window(wm.code, r + 1, 1);
        wm.print_window(wm.code, have ? SourceView::line(shown[std::size_t(r)], width, line_cycles != nullptr)
                                      : std::string(width, ' '));
    }
    wm.color_window(wm.code, colour);
    wm.restoring = was;
}

// False means the key was not used here, so the caller can still act on it.
bool Session::source_view_key(uint16_t k) {
    if (!source_view_on || !wm.is_open(wm.code) || !m.allocated()) return false;
    const ui::Win& w = wm._screen[std::size_t(wm.code)];
    if (!source_view.key(k, m, w.bottom - w.top - 1)) return false;
    draw_source_view();
    return true;
}

void Session::toggle_breakpoint() {
    // In the source view this is the marked line, which may have no address; in the trace it is
    // the next instruction.
    const std::optional<uint16_t> at = source_view_on ? source_view.marked_address() : std::optional<uint16_t>(m.pc);
    if (!at || *at == 0) {
        con.bloop();
        scr.stat_write("No code on this line for a breakpoint");
        return;
    }
    toggle_breakpoint_at(*at);
}

void Session::toggle_breakpoint_at(uint16_t address) {
    const std::optional<uint16_t> at = address;
    // Zero marks an empty slot, so without this test the search below would match one and report a
    // breakpoint removed.
    if (address == 0) {
        con.bloop();
        scr.stat_write("Address 0000 cannot be a breakpoint, address NOT set!");
        return;
    }
    // All ten slots are searched for the address before a free one is taken. With slot 0 empty and
    // $E010 in slot 1, toggling $E010 clears slot 1 instead of storing it twice.
    for (int i = 0; i < 10; ++i)
        if (uint16_t& slot = points.breakpoints[std::size_t(i)]; slot == *at) {
            slot = 0;
            scr.stat_write(ui::format("Breakpoint at %04X removed", *at));
            return;
        }
    for (int i = 0; i < 10; ++i)
        if (points.breakpoints[std::size_t(i)] == 0) {
            points.breakpoints[std::size_t(i)] = *at;
            scr.stat_write(ui::format("Breakpoint set at %04X", *at));
            return;
        }
    con.bloop();
    scr.stat_write("All breakpoints are currently occupied, address NOT set!");
}

void Session::show_labels() {
    if (labels.all().empty()) {
        con.bloop();
        scr.stat_write("The program's listing has no labels");
        return;
    }
    std::vector<ui::LabelEntry> entries;
    for (const debug::Label& l : labels.all()) entries.push_back({l.name, l.address});
    const ui::LabelChoice c = ui::label_list(scr, std::move(entries));
    switch (c.action) {
        case ui::LabelChoice::none: break;
        case ui::LabelChoice::run_to: run(c.address); break;
        case ui::LabelChoice::breakpoint: toggle_breakpoint_at(c.address); break;
        case ui::LabelChoice::dump: ui::show_mem(scr, m, c.address); break;
        case ui::LabelChoice::set_pc:
            // Nothing is executed: only the program counter moves, and the register window is
            // refreshed to show it.
            m.pc = c.address;
            display_upd();
            break;
    }
}

}  // namespace korvu
