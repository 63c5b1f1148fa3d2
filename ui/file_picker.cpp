/*
 * Runs the modal prompt that settles which program or session its caller gets. get_filename builds
 * a Picker for one call; run draws the prompt, reads a name and either returns it or, for an
 * answer starting with ? or $, opens the list window over the prompt. A list left without a choice
 * brings the prompt back. Typed text and button clicks come out of read_name as the same strings,
 * so run needs one set of cases. Clicks are tested against the layout constants used for drawing,
 * so the two must change together.
 */
#include "ui/file_picker.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/keys.h"
#include "ui/config.h"
#include "ui/pointer.h"
#include "ui/put_text.h"

namespace korvu::ui {

namespace key = platform::key;

namespace {

// The picker window and its prompt.
constexpr int kTop = 10, kLeft = 3, kBottom = 20, kRight = 76;
constexpr int kNameRow = 2, kNameCol = 58;
// 76 - (3 + 58) leaves 15 cells, screen columns 61 to 75, with the frame at 76.
constexpr int kNameCells = kRight - (kLeft + kNameCol);  // to the frame; a longer name scrolls
constexpr int kButtonRow = 7;
struct Button {
    const char* text;
    int col;           // window column
    const char* name;  // what a click gives, nullptr for cancel
};
// The columns are relative to the window, so read_name adds kLeft: [Esc] at 13 is hit on screen
// columns 16 to 20.
constexpr Button kButtons[] = {
    {"[Esc]", 13, nullptr}, {"[None]", 28, "none"}, {"[?]", 44, "?"}, {"[$]", 58, "$"}};

// The list window: names in three columns of five.
constexpr int kListTop = 12, kListLeft = 5, kListBottom = 23, kListRight = 71;
// An entry takes 21 cells and the columns are 22 apart; the spare cell holds the vertical bar. A
// new width also means changing entry_text and the bar columns 22 and 44 in draw_page.
constexpr int kFirstEntryRow = 4, kEntryWidth = 21, kColumnStep = 22;
constexpr int kFooterRow = 22, kFooterCol = 8;  // screen row and column
// Screen columns of the bracketed parts of the footer text, which starts at kFooterCol. draw_page
// paints over them and list tests clicks against them, so they must follow any change of the
// footer's wording.
constexpr int kFooterEsc = 10, kFooterUp = 29, kFooterDown = 41;

// The screen cell (1-based) under the pointer.
int row_of(const PointerEvent& e) { return e.y / 8 + 1; }
int col_of(const PointerEvent& e) { return e.x / 8 + 1; }

// Name and size in 21 cells: "%14s  %5lu", a longer name cut with "~", a larger size in K.
std::string entry_text(const platform::DirEntry& f) {
    std::string name = f.name;
    // A 20-character name becomes its first 13 characters and "~". The cut is for display; list
    // returns the full name from the DirEntry.
    if (name.size() > 14) name = name.substr(0, 13) + "~";
    // A sixth digit would push the entry past its 21 cells, so 100000 bytes shows as 97K, rounded
    // down.
    const std::string size = f.size > 99999 ? format("%4luK", static_cast<unsigned long>(f.size / 1024))
                                            : format("%5lu", static_cast<unsigned long>(f.size));
    return format("%14s  %s", name.c_str(), size.c_str());
}

class Picker {
public:
    Picker(SimScreen& s, const std::string& dir)
        : scr(s), con(s.con), wm(s.wm), c(s.colors), config_dir(dir), mouse(s.con.mouse_present != 0) {}

    Pick run() {
        scr.help.set_help_id(3);
        // Taken before con.attr is changed below, so that restore gives back the caller's
        // attribute.
        const DialogState before(con);
        con.attr = c.window_frame;
        w = wm.open_window(kTop, kLeft, kBottom, kRight, true);
        if (w < 0) scr.error_panel("Window manager: insufficient memory: getfile", 1);
        Pick pick;
        for (;;) {
            prompt_screen();
            const std::string name = read_name();
            if (name.empty()) break;
            // The match is exact and in lower case, so a file called "none" cannot be chosen by
            // typing that word alone.
            if (name == "none") {
                pick.kind = Pick::none;
                break;
            }
            // The first character alone decides, so a typed "?abc" opens the list just as "?"
            // does. Indexing it is valid because an empty name has already left the loop.
            if (name[0] != '?' && name[0] != '$') {
                pick = {Pick::program, name};
                break;
            }
            const bool sav = name[0] == '$';
            if (std::string chosen = list(sav); !chosen.empty()) {
                pick = {sav ? Pick::session_file : Pick::program, chosen};
                break;
            }
        }
        con.m_hidecur();
        wm.close_window(w);
        before.restore();
        // Overrides the cursor state that restore has just set: the picker ends with the cursor
        // hidden, whatever it was before.
        con.hide_cursor();
        scr.help.reset_help_id();
        return pick;
    }

private:
    void put(int top, int left, int row, int col, std::string_view text, uint8_t attr) {
        put_text(con, top + row, left + col, text, attr);
    }

    void prompt_screen() {
        wm.color_window(w, c.window_character_colors);
        con.attr = c.window_character_colors;
        wm.cls_window(w);
        put(kTop, kLeft, 2, 10, "Enter the name of the 'S19' file to simulate =>  ", c.window_character_colors);
        put(kTop, kLeft, 4, 10, "Entering '?' lists S19 files, or '$' lists SAV files", c.window_character_colors);
        if (mouse) {
            for (const Button& b : kButtons) put(kTop, kLeft, kButtonRow, b.col, b.text, c.window_hi_lite);
            con.m_showcur();
        }
        con.attr = c.window_character_colors;
        con.locate(kTop + kNameRow, kLeft + kNameCol);
        con.show_cursor();
        // Done before an answer is read, so the lists behind "?" and "$" search the configured
        // directory.
        if (scr.changed_dir == 0) apply_config_dir(config_dir);
        if (mouse) {
            // In cells, the pointer is held to columns 4 to 75 here and to rows 11 to 17 by the
            // next call, row 17 being the button row.
            con.m_setylim(24, 592);
            con.m_setxlim(80, 128);
            con.m_setloc(152, 56);
        }
    }

    void show_name(const LineField& name) {
        const std::string_view shown = name.visible();
        // Blanks the whole field first, so a name that has become shorter leaves no old characters
        // behind.
        put(kTop, kLeft, kNameRow, kNameCol, std::string(kNameCells, ' '), c.window_character_colors);
        put(kTop, kLeft, kNameRow, kNameCol, shown, c.window_character_colors);
        con.locate(kTop + kNameRow, kLeft + kNameCol + int(shown.size()));
    }

    // The name as typed, or what a button gives; empty when cancelled.
    std::string read_name() {
        LineField name(kPathField - 1, kNameCells);
        PointerReader input(con);
        for (;;) {
            const PointerEvent e = input.next();
            // A zero key marks a pointer event. The right button cancels like Esc, and a left
            // click that misses the buttons is ignored.
            if (e.key == 0) {
                if (e.right()) return {};
                if (!e.left() || row_of(e) != kTop + kButtonRow) continue;
                for (const Button& b : kButtons) {
                    const int first = kLeft + b.col, last = first + int(std::char_traits<char>::length(b.text)) - 1;
                    if (col_of(e) < first || col_of(e) > last) continue;
                    con.delay(500);
                    return b.name ? b.name : std::string();
                }
                continue;
            }
            const uint8_t ch = key::chr(e.key);
            if (ch == 27) return {};
            if (ch == 13 || ch == 10) return name.take();
            // Control codes other than those handled here are dropped without a beep.
            if (ch != 8 && ch < 32) continue;
            const LineField::Edit edit = ch == 8 ? name.erase() : name.add(char(ch));
            if (edit == LineField::Edit::changed) show_name(name);
            else if (edit == LineField::Edit::refused && ch != 8) con.bloop();
        }
    }

    void no_files(const char* pattern) {
        put(kTop, kLeft, kButtonRow, 14, "E", c.hi_lite);
        con.attr = c.frame_colors;
        const int p = wm.open_window(10, 3, 14, 77, true);
        if (p < 0) scr.error_panel("Insufficient memory, PANEL", 1);
        con.bloop();
        if (mouse) {
            con.m_setylim(24, 600);
            con.m_setxlim(80, 96);
            con.m_setloc(80, 32);
        }
        put(10, 3, 2, 3, format("There are no %s files in the current directory, press <RETURN>", pattern),
            c.frame_colors);
        if (mouse) {
            // The message starts at window column 3, and both patterns passed in are five
            // characters long, which puts its "<RETURN>" at column 60, where this repaints it. A
            // pattern of another length would shift the word away from this column and from the
            // click test on screen columns 63 to 70.
            put(10, 3, 2, 60, "<RETURN>", c.hi_lite);
            con.m_showcur();
        }
        PointerReader input(con);
        for (;;) {
            const PointerEvent e = input.next();
            if (e.key || e.right()) break;
            if (e.left() && row_of(e) == 12 && col_of(e) >= 63 && col_of(e) <= 70) break;
        }
        wm.close_window(p);
    }

    // The slot (0-14) of the page under the pointer, -1 for none.
    static int slot_at(const PointerEvent& e) {
        // For a pointer on screen row 18, column 30: row is 18 - 16 = 2, col is 30 - 6 = 24,
        // column is 24 / 22 = 1, and the slot is 1 * 5 + 2 = 7. A remainder of 21 is the bar
        // between columns and gives -1. On a short page the slot may lie past the last file, which
        // the caller has to check.
        const int row = row_of(e) - (kListTop + kFirstEntryRow);
        const int col = col_of(e) - (kListLeft + 1);
        if (row < 0 || row > 4 || col < 0) return -1;
        const int column = col / kColumnStep;
        if (column > 2 || col % kColumnStep >= kEntryWidth) return -1;
        return column * 5 + row;
    }

    void draw_page(const std::vector<platform::DirEntry>& files, bool sav, int first, int highlighted) {
        wm.cls_window(lw);
        put(kListTop, kListLeft, 1, 6,
            format("<<< %s files available in the current directory: >>>", sav ? ".SAV" : ".S19"),
            c.window_character_colors);
        put(kListTop, kListLeft, 2, 1, std::string(65, char(196)), c.window_character_colors);
        for (int col : {22, 44}) {
            con.locate(kListTop + 3, kListLeft + col);
            con.v_bar(7, 179);
        }
        // Entries run downwards, five to a column, in the order slot_at reverses: i = 7 lands in
        // the second column, third row.
        for (int i = 0; i < kPickerPage && first + i < int(files.size()); ++i)
            put(kListTop, kListLeft, kFirstEntryRow + i % 5, 1 + kColumnStep * (i / 5),
                entry_text(files[std::size_t(first + i)]),
                i == highlighted ? c.window_hi_lite : c.window_character_colors);
        // A top and left of 0 make the row and column plain screen positions, unlike the window
        // offsets above.
        put(0, 0, kFooterRow, kFooterCol, format("< [ESC] to end, PgUp [%c] or PgDn [%c] for more >", 24, 25),
            c.window_character_colors);
        put(0, 0, kFooterRow, kFooterEsc, "[ESC]", c.window_hi_lite);
        put(0, 0, kFooterRow, kFooterUp, format("[%c]", 24), c.window_hi_lite);
        put(0, 0, kFooterRow, kFooterDown, format("[%c]", 25), c.window_hi_lite);
    }

    // The name chosen from the list of "*.s19" or "*.sav" files; empty for none.
    std::string list(bool sav) {
        std::vector<platform::DirEntry> files = platform::find_files(sav ? ".sav" : ".s19");
        if (files.empty()) {
            no_files(sav ? "*.sav" : "*.s19");
            return {};
        }
        // The cap of 99 makes six full pages and one of nine; files past it cannot be reached from
        // the list.
        if (files.size() > std::size_t(kPickerFilesMax)) files.resize(kPickerFilesMax);
        scr.help.set_help_id(46);
        con.attr = c.window_character_colors;
        lw = wm.open_window(kListTop, kListLeft, kListBottom, kListRight, true);
        if (lw < 0) scr.error_panel("Window manager: select file", 1);
        con.hide_cursor();
        if (mouse) {
            // From the first row of names to the footer.
            con.m_setxlim((kListTop + kFirstEntryRow - 1) * 8, (kFooterRow - 1) * 8);
            con.m_setylim(40, 560);
            con.m_hidecur();
        }
        const int n = int(files.size());
        int first = 0, highlighted = 0;
        std::string chosen;
        PointerReader input(con);
        bool done = false;
        while (!done) {
            // first moves forward only while files remain beyond the page, so on_page is at least
            // 1 and the clamps below keep highlighted on a real entry.
            const int on_page = std::min(kPickerPage, n - first);
            draw_page(files, sav, first, highlighted);
            const PointerEvent e = input.next(true);
            auto page = [&](int step) {
                // With 20 files, the first PgDn moves from 0 to 15; the second beeps, since 30 is
                // past the end.
                if (step > 0 ? first + kPickerPage < n : first > 0) {
                    first += step * kPickerPage;
                    highlighted = 0;
                } else {
                    con.bloop();
                }
            };
            if (e.key) {
                switch (e.key) {
                case key::esc: done = true; break;
                case key::pgdn: page(1); break;
                case key::pgup: page(-1); break;
                // The list can be worked without a mouse too.
                case key::up: highlighted = std::max(highlighted - 1, 0); break;
                case key::down: highlighted = std::min(highlighted + 1, on_page - 1); break;
                // Five slots make one column. The clamp can change the row: left from slot 3 goes
                // to 0, and right from slot 4 on a page of seven files goes to 6.
                case key::left: highlighted = std::max(highlighted - 5, 0); break;
                case key::right: highlighted = std::min(highlighted + 5, on_page - 1); break;
                case key::enter:
                    chosen = files[std::size_t(first + highlighted)].name;
                    done = true;
                    break;
                default: con.bloop(); break;
                }
                continue;
            }
            // Over the names the highlight follows the mouse in place of the pointer; the footer
            // has no such highlight, so the pointer is shown there.
            if (row_of(e) == kFooterRow) {
                con.m_showcur();
            } else {
                con.m_hidecur();
            }
            const int slot = slot_at(e);
            const bool on_file = slot >= 0 && slot < on_page;
            // Away from the names the last highlight stays, so Enter still has an entry to take.
            if (on_file) highlighted = slot;
            if (e.right()) {
                done = true;
            } else if (e.left()) {
                const int col = col_of(e);
                if (row_of(e) == kFooterRow) {
                    if (col >= kFooterEsc && col < kFooterEsc + 5) done = true;
                    if (col >= kFooterUp && col < kFooterUp + 3) page(-1);
                    if (col >= kFooterDown && col < kFooterDown + 3) page(1);
                } else if (on_file) {
                    chosen = files[std::size_t(first + slot)].name;
                    done = true;
                }
            }
        }
        con.m_hidecur();
        wm.close_window(lw);
        scr.help.reset_help_id();
        return chosen;
    }

    SimScreen& scr;
    Console& con;
    WindowManager& wm;
    const Colors& c;
    const std::string& config_dir;
    bool mouse;
    int w = -1, lw = -1;
};

}  // namespace

Pick get_filename(SimScreen& scr, const std::string& config_dir) { return Picker(scr, config_dir).run(); }

}  // namespace korvu::ui
