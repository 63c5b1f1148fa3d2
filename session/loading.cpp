// Loading a program: the "Loading Program" panel with its two progress bars (the S-record file,
// then the listing), and the command that loads another program into the session.
#include <cctype>

#include <cerrno>
#include <cstring>

#include "loader/file_names.h"
#include "loader/program_file.h"
#include "session/session.h"
#include "ui/file_picker.h"

namespace korvu {

namespace {
constexpr int kBarCells = 16;
constexpr uint8_t kBarAttr = 30;  // yellow on blue
// A loaded cell is a full block: the bar it fills is drawn in shades, which the light shade
// of the loaded cells could not be told from.
constexpr uint8_t kLoadedCell = 219;

// One progress cell for line `n` when it completes a cell.
void scan(ui::Console& con, std::size_t n, int row, std::size_t divisor) {
    if (divisor == 0 || n % divisor != 0 || n / divisor > kBarCells) return;
    const uint16_t saved = con.attr;
    con.attr = kBarAttr;
    con.locate(row, 31 + int(n / divisor));
    con.qprint(kLoadedCell);
    con.attr = saved;
}

void complete_bar(ui::Console& con, int row) {
    const uint16_t saved = con.attr;
    con.attr = kBarAttr;
    con.locate(row, 33);
    con.h_bar(15, kLoadedCell);
    con.attr = saved;
}
}  // namespace

bool listing_matches(const ListingIndex& listing, const LoadedImage& image) {
    for (std::size_t n = 0; n < listing.size(); ++n) {
        const uint16_t at = listing.address(n);
        if (!image.loaded || !image.loaded(at)) continue;
        if (listing.layout() != ListingLayout::standard) return true;  // placed by its object code
        // The first object byte, from column 10 of the standard layout.
        const std::string_view line = listing.line(n);
        if (line.size() < 12) continue;
        const std::string hex(line.substr(10, 2));
        if (!std::isxdigit(uint8_t(hex[0])) || !std::isxdigit(uint8_t(hex[1]))) continue;
        if (uint8_t(std::stoul(hex, nullptr, 16)) == image.read(at)) return true;
    }
    return false;
}

void Session::load_program(int pos, std::size_t divisor) {
    load_program_file(m, s19_name, m.restore, [&](std::size_t n) { scan(con, n, pos, divisor); });
    complete_bar(con, pos);
    con.delay(1000);
}

void Session::load_graphs() {
    scr.help.set_help_id(16);
    con.hide_cursor();
    std::vector<ui::Cell> under;
    if (!con.gettext(30, 10, 50, 18, under)) scr.error_panel("Alloc #16 failure", 1);
    const uint16_t saved_attr = con.attr;
    con.attr = scr.colors.window_character_colors;
    for (int row = 10; row <= 18; ++row) {
        con.locate(row, 30);
        con.h_bar(21, ' ');
    }
    con.attr = scr.colors.window_hi_lite;
    con.locate(10, 30);
    con.qprintf(ui::format(" %c  Loading Program  ", 254));
    con.attr = scr.colors.window_character_colors;
    for (int row : {13, 17}) {
        con.locate(row, 32);
        con.h_bar(kBarCells, 178);
    }
    for (int row : {12, 16}) {
        con.locate(row, 32);
        con.qprintf("0      50    100");
    }
    con.locate(14, 32);
    con.qprintf(ui::format("%% of .S19 loaded"));
    con.locate(18, 32);
    con.qprintf(ui::format("%% of source loaded"));

    std::string reason;
    const auto lines = program_count_lines(s19_name, &reason);
    if (!lines) scr.error_panel(ui::format("Error couldn't open %s for read:\n%s", s19_name.c_str(), reason.c_str()), 1);
    load_program(13, std::max<std::size_t>(*lines / kBarCells, 1));

    const LoadedImage image = loaded_image(m);
    map_file(listing, s19_name, pe_mode, image, scr,
             [&](std::size_t n, std::size_t divisor) { scan(con, n, 17, divisor); });
    // A listing that matches nothing loaded would only get in the way: every step would be
    // "outside" it. The instructions are disassembled instead.
    if (listing.open() && !listing_matches(listing, image)) {
        listing.release();
        scr.stat_write(listing_mismatch);
    }
    outside_program_ = false;
    listing_loaded();
    complete_bar(con, 17);
    con.delay(1000);
    scr.help.reset_help_id();
    con.puttext(30, 10, 50, 18, under);
    con.attr = saved_attr;
}

std::string Session::with_s19_extension(std::string text) {
    if (!text.empty() && (text.size() < 4 || text[text.size() - 4] != '.')) text += ".s19";
    return text;
}

void Session::reload() {
    for (;;) {
        const ui::Pick pick = ui::get_filename(scr, config.dir);
        if (pick.kind == ui::Pick::cancelled || pick.kind == ui::Pick::none) return;
        if (pick.kind == ui::Pick::session_file) {
            // A session file is restored, never read as S-records; one that cannot be leaves
            // the session as it was.
            if (!restore_session(pick.name, false)) return;
            start_history();
            display_upd();
            watch_upd();
            scr.global_block_refresh();
            return;
        }
        const std::string name = with_s19_extension(pick.name);
        // Nothing of the session changes until the new file is known to open.
        const auto found = find_case_insensitive(name);
        std::string reason = std::strerror(ENOENT);
        if (!found || !program_count_lines(*found, &reason)) {
            con.bloop();
            scr.file_panel(kProgramUnreadable, name, reason);
            continue;
        }
        load_with_start(*found, {});
        return;
    }
}

}  // namespace korvu

namespace korvu {

bool Session::load_with_start(const std::string& file, const std::function<void()>& loaded) {
    const uint16_t old_pc = m.pc;
    const std::string old_start = start_add_text;
    if (get_load_address() == -1) {
        m.pc = old_pc;
        start_add_text = old_start;
        return false;
    }
    listing.release();
    m.clear_eeprom_times();
    const bool same_program = file == s19_name;
    s19_name = file;
    const uint16_t start = m.pc;
    pwr_reset();
    m.pc = m.qq = start;
    load_image(false);
    if (loaded) loaded();
    start_afresh(same_program);
    return true;
}

void Session::start_afresh(bool same_program) {
    m.set_cycles(0);
    clear_timing_marks();
    restart_cycle_column();
    // Another program's addresses mean nothing here; the same program's still do.
    if (!same_program) {
        points.breakpoints.fill(0);
        points.watchpoints.fill(0);
        points.w_used.fill(0);
        points.w_break.fill(debug::DataCondition::none);
        sync_watchpoints();
    }
    show_reset();
    display_upd();
    points.zero_watchpoints = true;
    watch_upd();
    points.zero_watchpoints = false;
    scr.global_block_refresh();
    scr.display_clock();
    start_history();
}

}  // namespace korvu
