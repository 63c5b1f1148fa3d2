/*
 * Runs a modal text-mode menu that edits the configuration record in place, one setting per
 * dialog, and writes it to disk only when the user asks for that. config_parameters draws the
 * menu, turns a key or a mouse click into one entry character and calls the matching dialog, then
 * loops until a save succeeds or the user leaves. Each dialog sets its help id, keeps the screen
 * state, edits the shared record and puts screen and help id back in the reverse order, so dialogs
 * nest inside the menu. Colour changes also rebuild the shared colour set from the record, which
 * is why the menu window is closed and drawn again afterwards.
 */
#include "ui/config_menu.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <vector>

#include "platform/keys.h"
#include "ui/change_dir.h"
#include "ui/frame.h"

namespace korvu::ui {

namespace {

namespace key = platform::key;

// The menu window (screen rows and columns) and its entries, by the character that picks each.
constexpr int kMenuTop = 2, kMenuLeft = 10, kMenuBottom = 22, kMenuRight = 70;
// These count from the menu window's corner, so kMenuTop or kMenuLeft is added to compare them
// with a click: the prompt row is 2 + 17 = 19 on the screen, and "[ESC]" starts at column 10 + 40
// = 50.
constexpr int kFirstEntryRow = 2, kEntryCol = 10, kPromptRow = 17, kEscCol = 40;  // window
// Entry i stands on window row 2 + i, and a click is turned back into an entry by that same sum.
// The order must therefore match kEntryKeys, and the count of 14 is repeated in the drawing loop
// and in the click test.
constexpr const char* kEntries[14] = {
    "[1] Set working directory",
    "[2] Enable/disable printer log",
    "[3] Change KORVU window character colors",
    "[4] Change KORVU window frame colors",
    "[5] Change KORVU window hilight colors",
    "[6] Change KORVU screen frame colors",
    "[7] Change KORVU character colors",
    "[8] Change KORVU hilight colors",
    "[9] Select external editor program",
    "[A] Select external 68HC11 assembler",
    "[B] Set the config register contents",
    "[C] Display current configuration",
    "[D] Save configuration to disk",
    "[E] Exit without saving changes",
};
// Indexed by the clicked row: screen row 13 gives 13 - 2 - 2 = 9, which is 'A'.
constexpr const char* kEntryKeys = "123456789ABCDE";

// The six colour settings: their name in the colour menu's title and their field.
struct ColorSetting {
    const char* name;
    // A pointer to member lets one dialog edit whichever of the colour fields it is given.
    uint16_t Config::*field;
};
// The order follows the menu keys '3' to '8', because set_colors is called with the key minus '3':
// '5' gives 2, the window highlight.
constexpr ColorSetting kColorSettings[6] = {
    {"Window Character", &Config::window_character_colors},
    {"Window Frame", &Config::window_frame},
    {"Window Hilight", &Config::window_hi_lite},
    {"Non-window Frame", &Config::frame_colors},
    {"Non-window Character", &Config::char_colors},
    {"Non-window Hilights", &Config::hi_lite},
};

// The colour menu's box and its sample grid (screen rows and columns).
constexpr int kColorTop = 2, kColorLeft = 4, kColorBottom = 19, kColorRight = 74;
// Background k is on screen row 5 + k. Foreground f has its bar at column 9 + 4f and its three
// sample letters in the next three columns.
constexpr int kGridTop = 5, kGridLeft = 9;  // the bar before foreground 0 of background 0
constexpr int kColorTextCol = 15, kColorAskRow = 14, kColorOkRow = 17, kColorEscCol = 54;

// The chip dialog's window.
constexpr int kChipTop = 2, kChipLeft = 21, kChipBottom = 20, kChipRight = 43;

// A click on the text `width` cells from (row, col).
bool clicked_on(const Console::Input& in, int row, int col, int width) {
    // A key of 0 marks the input as a mouse event. The range is half open: with col 50 and width
    // 5, columns 50 to 54 count.
    return in.key == 0 && !in.right_button && in.row == row && in.col >= col && in.col < col + width;
}

}  // namespace

std::string shorten(std::string_view text, std::size_t width) {
    if (text.size() <= width) return std::string(text);
    // There is no room for text before the dots here, and for widths below 3 the unsigned width -
    // 3 in the next line would wrap round to a huge number.
    if (width <= 3) return std::string(text.substr(0, width));
    return std::string(text.substr(0, width - 3)) + "...";
}

// Only references are kept, so the screen, the record and the colour set must outlive the menu.
ConfigMenu::ConfigMenu(SimScreen& s, Config& cfg, Colors& c)
    : scr(s), con(s.con), wm(s.wm), config(cfg), colors(c) {}

// Returns true only after write_config succeeded. Edits go straight into the shared record, so
// leaving by 'E' skips the file but does not roll the record back.
bool ConfigMenu::config_parameters(bool new_config) {
    scr.help.set_help_id(7);
    const DialogState before(con);
    const bool mouse = con.mouse_present != 0;
    if (new_config) {
        const Config fresh = default_config();
        // A new configuration resets just the colours, the highest clock and the CONFIG value. The
        // folder, the log mode and the external programs stay as the record holds them.
        for (const ColorSetting& s : kColorSettings) config.*s.field = fresh.*s.field;
        config.max_clock = fresh.max_clock;
        config.config_register = fresh.config_register;
        colors = colors_of(config);
    }

    // Captured by reference because draw runs again after a colour change and has to replace the
    // handle of the window that was closed.
    int w = -1;
    auto draw = [&] {
        w = scr.dialog(kMenuTop, kMenuLeft, kMenuBottom, kMenuRight, true, "Alloc #52 failure");
        con.locate(kMenuTop, 24);
        con.qprintf("<KORVU: System Configuration Menu>");
        for (int i = 0; i < 14; ++i) {
            wm.locate_window(w, kFirstEntryRow + i, kEntryCol);
            wm.print_window(w, kEntries[i]);
        }
        wm.locate_window(w, kPromptRow, kEntryCol);
        wm.print_window(w, "Enter 1-E > ");
        if (mouse) {
            con.attr = colors.hi_lite;
            con.locate(kMenuTop + kPromptRow, kMenuLeft + kEscCol);
            con.qprintf("[ESC]");
        }
    };
    draw();

    bool saved = false;
    for (bool done = false; !done;) {
        wm.locate_window(w, kPromptRow, kEntryCol + 12);
        con.show_cursor();
        if (mouse) {
            // The whole menu can be reached, whatever the last dialog allowed.
            con.m_setylim(kMenuLeft * 8, (kMenuRight - 2) * 8);
            // The limits are in units of 8 per cell, with cell n starting at (n - 1) * 8. Rows go
            // to m_setxlim and columns to m_setylim. Rows 16 to 160 are cells 3 to 21 and columns
            // 80 to 544 are cells 11 to 69, which is the inside of the frame.
            con.m_setxlim(kMenuTop * 8, (kMenuBottom - 2) * 8);
            con.m_showcur();
        }
        const Console::Input in = con.next_input();
        char choice = 0;
        if (in.key != 0) {
            choice = char(std::toupper(key::chr(in.key)));
            // Esc shares the path of 'E', so both leave without writing the file.
            if (key::chr(in.key) == 27) choice = 'E';
        } else if (in.right_button || clicked_on(in, kMenuTop + kPromptRow, kMenuLeft + kEscCol, 5)) {
            choice = 'E';
        } else if (in.row >= kMenuTop + kFirstEntryRow && in.row < kMenuTop + kFirstEntryRow + 14 &&
                   in.col > kMenuLeft && in.col < kMenuRight) {
            choice = kEntryKeys[in.row - kMenuTop - kFirstEntryRow];
        } else {
            // A click beside the entries is dropped silently, whereas a key that matches no entry
            // reaches the default case and beeps.
            continue;
        }
        con.hide_cursor();
        switch (choice) {
        case '1': get_dir(); break;
        case '2':
            // The callback is optional: calling an empty std::function would throw, so without one
            // the entry does nothing.
            if (logging_dialog) config.log_mode = uint16_t(logging_dialog());
            break;
        case '3': case '4': case '5': case '6': case '7': case '8':
            set_colors(choice - '3');
            // The menu itself is drawn again in the colours just chosen.
            wm.close_window(w);
            draw();
            break;
        case '9': select_editor(); break;
        case 'A': select_assembler(); break;
        case 'B': set_config_register(); break;
        case 'C': display_config(); break;
        case 'D':
            // A failed write leaves done false, so the user returns to the menu with the edits
            // still in the record and can try again.
            if (write_config() == 0) {
                saved = true;
                done = true;
            }
            break;
        case 'E': done = true; break;
        default: con.bloop(); break;
        }
    }
    wm.close_window(w);
    before.restore();
    scr.help.reset_help_id();
    return saved;
}

void ConfigMenu::get_dir() {
    scr.help.set_help_id(18);
    // An empty optional leaves the configured folder as it was.
    if (const auto text = ask_directory(scr, "<KORVU: Set working directory>", 11, "Error opening Set Directory window")) {
        // A relative path is kept as the folder it reached, so the next start, which begins
        // in the start folder, finds the same one.
        const std::string rest = text->size() >= 2 && (*text)[1] == ':' ? text->substr(2) : *text;
        std::error_code ec;
        const std::filesystem::path here = std::filesystem::current_path(ec);
        // The drive prefix is skipped for the test only. "C:work" leaves "work", which is
        // relative, so the current folder is stored; "C:/work" leaves "/work" and is stored as
        // typed. The typed text is also kept when it is empty or when the current folder cannot be
        // read.
        config.dir = !rest.empty() && rest[0] != '/' && !ec ? here.string() : *text;
    }
    scr.help.reset_help_id();
}

// Shows all 128 combinations of 8 backgrounds and 16 foregrounds and stores the one picked. A
// negative result from the picker leaves both the record and the colour set unchanged.
void ConfigMenu::set_colors(int type) {
    const ColorSetting& setting = kColorSettings[std::clamp(type, 0, 5)];
    scr.help.set_help_id(8);
    const DialogState before(con);
    // Two attributes are in play: con.attr colours what qprintf, qprint and h_bar draw, textattr
    // what cputs draws. The second is kept here and put back by hand at the end.
    const uint8_t text_attr = con.text_attribute();
    std::vector<Cell> under;
    // The corner order is left, top, right, bottom, unlike box, which takes top, left, bottom,
    // right. The puttext at the end must name the same rectangle, since the saved cells carry no
    // position.
    if (!con.gettext(kColorLeft, kColorTop, kColorRight, kColorBottom, under)) scr.error_panel("Alloc #58 failure", 1);

    con.attr = colors.window_frame;
    con.textattr(colors.window_frame);
    con.box(kColorTop, kColorLeft, kColorBottom, kColorRight, false);
    con.attr = colors.window_character_colors;
    for (int r = kColorTop + 1; r < kColorBottom; ++r) {
        con.locate(r, kColorLeft + 1);
        con.h_bar(kColorRight - kColorLeft - 1, ' ');
    }
    const std::string title = format("<KORVU: %s Color Menu>", setting.name);
    con.attr = colors.hi_lite;
    // Centres the title on column 30: "<KORVU: Window Frame Color Menu>" has 32 characters and
    // starts at column 14.
    con.locate(kColorTop, 30 - int(title.size()) / 2);
    con.qprintf(title);
    con.attr = colors.window_frame;
    con.locate(kColorBottom, 12);
    con.qprintf("<Select a color code or press [RETURN] to exit this menu>");

    con.attr = colors.window_character_colors;
    con.locate(kGridTop - 1, 11);
    con.qprintf("0   1   2   3   4   5   6   7   8   9   A   B   C   D   E   F ");
    for (int k = 0; k < 8; ++k) {
        con.attr = colors.window_character_colors;
        con.locate(kGridTop + k, 7);
        con.qprint(uint8_t('0' + k));
        for (int f = 0; f < 16; ++f) {
            // Set again for every bar, because the sample before it left con.attr at its own
            // colour.
            con.attr = colors.window_character_colors;
            con.locate(kGridTop + k, kGridLeft + 4 * f);
            con.qprint(179);
            // An attribute is 16 times the background plus the foreground: row 7, column 0 of the
            // grid gives 112, the same value as the typed code 70 in hexadecimal.
            con.attr = uint16_t(16 * k + f);
            con.qprintf("abc");
        }
    }

    // -2 means that the keyboard should be used. It is the starting value without a mouse, and it
    // is also what the mouse picker returns when a key is waiting. -1 means cancelled and must not
    // lead to the typed question.
    int chosen = con.mouse_present ? pick_color_with_mouse() : -2;
    if (chosen == -2) chosen = ask_color_code();
    if (chosen >= 0) {
        config.*setting.field = uint16_t(chosen);
        // The whole set is rebuilt from the record, so the new colour applies from the next thing
        // drawn with it.
        colors = colors_of(config);
    }

    if (!con.puttext(kColorLeft, kColorTop, kColorRight, kColorBottom, under)) scr.error_panel("Alloc #59 failure", 1);
    con.textattr(text_attr);
    before.restore();
    scr.help.reset_help_id();
}

// Polls the mouse until a sample is clicked, the choice is cancelled or a key arrives. A waiting
// key is only peeked at, not read, so it is still there for ask_color_code.
int ConfigMenu::pick_color_with_mouse() {
    auto blank_questions = [&] {
        con.attr = colors.window_character_colors;
        for (int r = kColorAskRow; r <= kColorOkRow; ++r) {
            con.locate(r, kColorLeft + 1);
            con.h_bar(kColorRight - kColorLeft - 1, ' ');
        }
    };
    con.attr = colors.window_character_colors;
    con.locate(kColorAskRow, kColorTextCol);
    con.qprintf("Select the text color by positioning the mouse cursor over");
    con.locate(kColorAskRow + 1, kColorTextCol);
    con.qprintf("the desired color and by clicking the left mouse button.");
    con.attr = colors.hi_lite;
    con.locate(kColorOkRow, kColorEscCol);
    con.qprintf("[ESC]");
    con.m_setylim(kColorLeft * 8, (kColorRight - 2) * 8);
    con.m_setxlim(kColorTop * 8, (kColorBottom - 2) * 8);
    con.m_showcur();

    // The sample under a screen cell, -1 for none: the three letters after each bar.
    auto sample_at = [](int row, int col) {
        const int k = row - kGridTop, offset = col - kGridLeft;
        // Offsets divisible by 4 are the bars between samples. For row 7, column 22, k is 2 and
        // the offset 13; 13 % 4 is 1, so it is a letter, and 13 / 4 = 3 gives attribute 35.
        if (k < 0 || k > 7 || offset < 0 || offset % 4 == 0 || offset / 4 > 15) return -1;
        return 16 * k + offset / 4;
    };
    // The last sample previewed, so the preview line is drawn only when the pointer enters a
    // different sample. It stays on screen when the pointer moves off the grid.
    int shown = -1;
    for (;;) {
        if (con.peek_key() != 0) {
            con.m_hidecur();
            blank_questions();
            return -2;
        }
        const int buttons = con.m_readloc();
        const int row = con.mse_yin / 8 + 1, col = con.mse_xin / 8 + 1;
        const int sample = sample_at(row, col);
        if (sample >= 0 && sample != shown) {
            shown = sample;
            con.attr = uint16_t(sample >= 128 ? 112 : sample);
            con.locate(kColorOkRow, kColorTextCol);
            con.qprintf(" Click left button for this color ");
        }
        if (buttons & 2) break;
        if (buttons & 1) {
            if (sample >= 0) {
                con.m_hidecur();
                return sample;
            }
            if (row == kColorOkRow && col >= kColorEscCol && col < kColorEscCol + 5) break;
        }
        // Sleeps until there is input; otherwise this loop would spin while the mouse rests.
        con.platform.wait_input(-1);
    }
    con.m_hidecur();
    return -1;
}

// Asks for a code and a confirmation until the answer is y or Y. Any other answer clears the rows
// and starts over; Esc or an empty code gives -1.
int ConfigMenu::ask_color_code() {
    for (;;) {
        con.attr = colors.window_character_colors;
        for (int r = kColorAskRow; r <= kColorOkRow; ++r) {
            con.locate(r, kColorLeft + 1);
            con.h_bar(kColorRight - kColorLeft - 1, ' ');
        }
        con.textattr(colors.window_character_colors);
        con.gotoxy(kColorTextCol, kColorAskRow);
        con.cputs("Enter a color code (70 is a white background with black)");
        con.gotoxy(kColorTextCol, kColorAskRow + 1);
        con.cputs("characters --> __\b\b");
        con.show_cursor();
        std::string code;
        const Console::Line how = con.igets(code, 3);
        if (how == Console::Line::escape || code.empty()) return -1;
        // A single digit is taken as the foreground on background 0: "7" becomes "07".
        if (code.size() == 1) code.insert(code.begin(), '0');
        // Narrowing to 8 bits keeps the result within 0 to 255, so it cannot be mistaken for the
        // -1 of a cancelled question.
        const uint8_t attribute = uint8_t(scr.convert(code));
        // The question is printed in the chosen attribute and so serves as its own preview.
        con.textattr(attribute);
        con.gotoxy(kColorTextCol, kColorOkRow);
        con.cputs("Is this color combination ok?  (y/n) _\b");
        const uint8_t answer = key::chr(con.read_key());
        if (answer == 'y' || answer == 'Y') return attribute;
    }
}

void ConfigMenu::select_editor() { select_program(true); }
void ConfigMenu::select_assembler() { select_program(false); }

// One dialog serves both programs; the references below decide which pair of fields is written.
// The pair is always set together or cleared together.
void ConfigMenu::select_program(bool editor) {
    scr.help.set_help_id(editor ? 14 : 15);
    const DialogState before(con);
    std::string& name_field = editor ? config.editor : config.assembler;
    std::string& path_field = editor ? config.edit_path : config.asm_path;
    const int w = scr.dialog(11, 13, 19, 73, true,
                             editor ? "Error opening editor definition window" : "Error opening assembler definition window");
    con.locate(11, 13 + (editor ? 13 : 11));
    con.qprintf(editor ? "<KORVU: Set Editor Information>" : "<KORVU: Set Assembler Information>");
    con.locate(19, 25);
    con.qprintf("<Press [RETURN] to abort command>");
    wm.locate_window(w, 2, 5);
    wm.print_window(w, editor ? "Enter the editor's name, for example vi" : "Enter the assembler's name, for example m68hc11-as");
    wm.locate_window(w, 3, 5);
    wm.print_window(w, "> ");
    wm.locate_window(w, 5, 5);
    wm.print_window(w, editor ? "Enter the editor's folder, for example /usr/bin" : "Enter the assembler's folder, for example /usr/bin");
    wm.locate_window(w, 6, 5);
    wm.print_window(w, "> ");

    auto read_at = [&](int row, std::string& text) {
        wm.locate_window(w, row, 7);
        con.attr = colors.window_character_colors;
        con.show_cursor();
        return con.igets(text, kPathField, Console::Accept::text, scr.field_width(w));
    };
    // The answers are collected in locals, so Esc at the second question does not leave a new name
    // beside an old path.
    std::string name, path;
    // Esc keeps both fields as they were; an empty answer clears both.
    Console::Line how = read_at(3, name);
    // The folder is asked for only after a non-empty name; with no name the fields are going to be
    // cleared anyway.
    if (how == Console::Line::text && !name.empty()) how = read_at(6, path);
    if (how != Console::Line::escape) {
        if (how == Console::Line::text && !name.empty() && !path.empty()) {
            while (path.size() > 1 && path.back() == '/') path.pop_back();
            name_field = name;
            // The trailing slashes are gone by now except for the root itself: "/usr/bin/" and
            // "vi" give "/usr/bin/vi", while "/" and "vi" give "/vi" and not "//vi".
            path_field = path == "/" ? path + name : path + "/" + name;
        } else {
            // A name given without a folder ends here too, since no full path can be built from
            // it.
            name_field.clear();
            path_field.clear();
        }
    }
    wm.close_window(w);
    before.restore();
    scr.help.reset_help_id();
}

// Lists the chips and stores the CONFIG value of the one picked with [END] or a left click. Esc or
// the right button leaves the record alone.
void ConfigMenu::set_config_register() {
    scr.help.set_help_id(5);
    const DialogState before(con);
    const bool mouse = con.mouse_present != 0;
    // The rows: the selectable chips, the watchdog's values in the chip-exact mode, then the
    // chips that cannot be chosen. The window grows by the rows it gains.
    std::vector<Chip> rows(kChips, kChips + kSelectableChips);
    if (chip_exact && chip_exact()) rows.insert(rows.end(), std::begin(kCopChips), std::end(kCopChips));
    // Must be taken before the remaining chips are appended: it is 10, or 13 with the watchdog
    // values, and it bounds both the arrow keys and the pointer.
    const int selectable = int(rows.size());
    rows.insert(rows.end(), kChips + kSelectableChips, std::end(kChips));
    const int count = int(rows.size());
    // The constant fits the 13 rows of kChips: with 16 rows the bottom moves from 20 to 23, which
    // keeps the three help lines inside the frame.
    const int bottom = kChipBottom + count - int(std::size(kChips));

    const int w = scr.dialog(kChipTop, kChipLeft, bottom, kChipRight, true, "Error opening 'set' configuration window");
    con.locate(kChipTop, kChipLeft + 2);
    con.qprintf("Set Config Register");
    con.locate(kChipTop + count + 1, kChipLeft);
    con.qprint(204);
    con.h_bar(21, 205);
    con.qprint(185);
    wm.locate_window(w, count + 2, 3);
    wm.print_window(w, format("Use %c%c%c%c keys", 27, 24, 25, 26));
    wm.locate_window(w, count + 3, 3);
    wm.print_window(w, "and press [END]");
    wm.locate_window(w, count + 4, 3);
    wm.print_window(w, "or [ESC] to abort");

    // The highlight starts on the first row whatever the record holds. The record keeps a CONFIG
    // value and not a chip, and several chips share one: $0F stands for A8, B8 and E9.
    int pos = 0;  // the highlighted chip
    auto draw_list = [&] {
        for (int i = 0; i < count; ++i) {
            wm.color_window(w, i == pos ? colors.window_hi_lite
                                        : i < selectable ? colors.window_character_colors : uint8_t(7));
            wm.locate_window(w, i + 1, 1);
            wm.print_window(w, rows[std::size_t(i)].name);
        }
        // Puts the window's normal colour back, as the last row drawn was a chip that cannot be
        // chosen.
        wm.color_window(w, colors.window_character_colors);
    };
    draw_list();
    con.hide_cursor();
    if (mouse) {
        // The pointer stays on the rows that can be chosen.
        con.m_setylim((kChipLeft) * 8, (kChipRight - 2) * 8);
        // Chip i is on screen row 3 + i. With 10 selectable chips the limits are 16 and 88, which
        // are rows 3 and 12, the first and the last of them.
        con.m_setxlim((kChipTop) * 8, (kChipTop + selectable - 1) * 8);
        con.m_setloc((kChipLeft + 1) * 8, kChipTop * 8);
        con.m_showcur();
    }

    bool chosen = false;
    int pointer_row = -1;  // where the pointer was last seen: the highlight follows it only when it moves
    for (bool done = false; !done;) {
        uint16_t k = 0;
        // A waiting key takes precedence over the mouse. Without a mouse the loop goes straight to
        // read_key.
        if (mouse && con.peek_key() == 0) {
            const int buttons = con.m_readloc();
            const int row = con.mse_yin / 8 + 1 - kChipTop - 1;
            const bool moved = row != pointer_row;
            pointer_row = row;
            // A pressed button counts even when the pointer has not moved, so a click picks the
            // chip under the pointer after the arrow keys have taken the highlight elsewhere.
            if ((moved || buttons) && row >= 0 && row < selectable && row != pos) {
                pos = row;
                draw_list();
            }
            if (buttons & 1) chosen = done = true;
            else if (buttons & 2) done = true;
            else con.platform.wait_input(-1);
            continue;
        }
        k = con.read_key();
        // The highlight stops at both ends of the selectable rows and does not wrap.
        if (k == key::up && pos > 0) --pos;
        else if (k == key::down && pos < selectable - 1) ++pos;
        else if (k == key::end) chosen = done = true;
        else if (key::chr(k) == 27) done = true;
        draw_list();
    }
    if (chosen) {
        config.config_register = rows[std::size_t(pos)].config;
        // Choosing a chip also replaces the highest clock in the record, so a different value held
        // there before is gone.
        config.max_clock = 2.0f;
    }
    wm.close_window(w);
    before.restore();
    scr.help.reset_help_id();
}

// Read-only view of the record and the command line, drawn over a saved copy of the screen. It
// stays until Return, Esc, a right click or a click on "[RETURN]".
void ConfigMenu::display_config() {
    scr.help.set_help_id(9);
    const DialogState before(con);
    const uint8_t text_attr = con.text_attribute();
    const bool mouse = con.mouse_present != 0;
    std::vector<Cell> under;
    if (!con.gettext(1, 1, 79, 24, under)) scr.error_panel("Alloc #56 failure", 1);

    // 48 is 16 * 3 + 0: foreground 0 on background 3, independent of the configured colours, so
    // the page does not change with the settings it shows.
    constexpr uint8_t kBack = 48;
    con.textattr(kBack);
    frame(con, 1, 1, 24, 79);
    for (int r = 2; r < 24; ++r) {
        con.gotoxy(2, r);
        con.cputs(std::string(77, ' '));
    }
    con.gotoxy(21, 1);
    con.cputs("<KORVU: Display current configuration>");
    con.gotoxy(30, 24);
    con.cputs("<Press <RETURN> to continue>");

    auto line = [&](int row, const std::string& text) {
        // Needed on every call, because the samples and the [RETURN] label are printed in other
        // attributes.
        con.textattr(kBack);
        con.gotoxy(5, row);
        con.cputs(text);
    };
    // Texts of any length stay inside the frame; what is stored keeps its length.
    line(3, format("The work directory is -> %-30s", config.dir.empty() ? "Not specified" : shorten(config.dir, 49).c_str()));
    line(5, format("Printer log auto enable is %s", config.log_mode ? "on" : "off"));
    struct Sample {
        int row;
        const char* label;
        const char* sample;
        uint16_t value;
    };
    const Sample samples[6] = {
        {7, "The current window character colors are -----> ", "   window colors   ", config.window_character_colors},
        {8, "The current window frame color is -----------> ", "    window frame   ", config.window_frame},
        {9, "The current window hilite color is ----------> ", "    window hilite  ", config.window_hi_lite},
        {11, "The current character colors are ------------> ", " character colors  ", config.char_colors},
        {12, "The current hilight colors are --------------> ", "   hilight colors  ", config.hi_lite},
        {13, "The current frame colors are ----------------> ", "    frame colors   ", config.frame_colors},
    };
    for (const Sample& s : samples) {
        line(s.row, s.label);
        con.textattr(uint8_t(s.value));
        // Printed where the label ended, without a new position, so the labels must keep equal
        // lengths for the samples to line up.
        con.cputs(s.sample);
        con.textattr(kBack);
        con.cprintf("   [$%02X]", unsigned(s.value & 0xFF));
    }
    auto program = [](const std::string& path) { return path.empty() ? std::string("Not specified") : shorten(path, 23); };
    // The temporary string from program lives until the whole call has ended, so its c_str() is
    // valid while format runs. The same holds for the file names further down.
    line(15, format("The editor and its path are ----> %-30s", program(config.edit_path).c_str()));
    line(17, format("The assembler and its path are -> %-30s", program(config.asm_path).c_str()));
    line(19, format("The config register contains ----> $%02X", unsigned(config.config_register & 0xFF)));
    con.gotoxy(2, 20);
    con.cputs(std::string(77, char(196)));
    auto yes_no = [](bool b) { return b ? "Yes" : "No"; };
    line(21, format("Command line:  Quiet mode=%-3s             Graphics=%s", yes_no(command_line.quiet_mode),
                    yes_no(command_line.graphics)));
    con.gotoxy(20, 22);
    con.cputs(format("Mouse support=%-3s          Assembler mode=%s", yes_no(command_line.mouse_support),
                     yes_no(command_line.assembler_mode)));
    // Cut to 14 to match the %-14s fields: that width only pads and would let a longer name push
    // the rest of the line along.
    auto file = [](const std::string& f) { return f.empty() ? std::string("None") : shorten(f, 14); };
    con.gotoxy(20, 23);
    con.cputs(format(".S19 file=%-14s   .SAV file=%-14s", file(command_line.s19_file).c_str(),
                     file(command_line.sav_file).c_str()));
    if (mouse) {
        con.textattr(colors.hi_lite);
        con.gotoxy(61, 19);
        con.cputs("[RETURN]");
        con.m_setylim(8, 624);
        con.m_setxlim(8, 184);
        con.m_showcur();
    }
    con.hide_cursor();
    for (;;) {
        const Console::Input in = con.next_input();
        // A key and a click are told apart by in.key. Other keys are ignored, and the 8 cells
        // tested are those of "[RETURN]" at row 19, column 61.
        if (in.key != 0 ? key::chr(in.key) == 13 || key::chr(in.key) == 27
                        : in.right_button || clicked_on(in, 19, 61, 8))
            break;
    }

    if (!con.puttext(1, 1, 79, 24, under)) scr.error_panel("Alloc #57 failure", 1);
    con.textattr(text_attr);
    before.restore();
    scr.help.reset_help_id();
}

int ConfigMenu::write_config() {
    std::string reason;
    // The namespace is spelled out because the plain name would find this member function instead.
    // The path has to be absolute, since setting the working directory can change the current
    // folder before the save.
    if (korvu::write_config(path, config, &reason)) return 0;
    // The old file is untouched; the menu stays open.
    const DialogState before(con);
    con.bloop();
    const int w = scr.dialog(9, 5, 14, 75, true, "Error opening status window");
    for (int i = 0; i < 2; ++i) {
        wm.locate_window(w, 1 + i, 2);
        wm.print_window(w, config_write_error_text[std::size_t(i)]);
    }
    // The reason first: a long name is cut at the window's side.
    wm.locate_window(w, 3, 2);
    wm.print_window(w, reason + ": '" + path + "'");
    wm.locate_window(w, 4, 2);
    wm.print_window(w, "Press a key to continue");
    // Holds the message on screen until a key is pressed; closing the window at once would make it
    // unreadable.
    con.read_key();
    wm.close_window(w);
    before.restore();
    return 9;
}

}  // namespace korvu::ui
