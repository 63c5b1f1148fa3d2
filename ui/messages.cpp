// The two message channels: the self-closing message box and the error panel, and the orderly
// end of the program that the error panel can lead to.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "cpu/machine.h"
#include "platform/tty.h"
#include "ui/frame.h"
#include "ui/sim_screen.h"

namespace korvu::ui {

namespace {
constexpr int kStatusVisibleMax = 66;
constexpr std::size_t kStatusLinesMax = 8;  // a longer text is cut after its eighth line
constexpr int kStatusShownMs = 2000;
constexpr int kPauseMs = 3000;
// The error panel: frame rows 8-20, columns 10-70, in light grey on red.
constexpr int kPanelTop = 8, kPanelLeft = 10, kPanelBottom = 20, kPanelRight = 70;
constexpr uint8_t kPanelAttr = 71;
// Five message rows, 13 to 17, with the prompt on row 18 and the error number on row 19 below
// them. file_panel_text is sized to fill all five.
constexpr int kMessageLeft = 15, kMessageTop = 13, kMessageLastRow = 17;
}  // namespace

namespace {

std::size_t visible_width(std::string_view s) { return s.size() - std::size_t(std::count(s.begin(), s.end(), '`')); }

// The lines of a message box: a text wider than the box breaks at blanks (and at line feeds);
// a word wider than the box alone is cut with the mark the box has always shown for it.
std::vector<std::string> message_lines(std::string_view text) {
    std::vector<std::string> lines;
    auto cut = [](std::string word) {
        if (visible_width(word) <= std::size_t(kStatusVisibleMax)) return word;
        word.resize(kStatusVisibleMax - 1);
        return word + char(237);
    };
    for (std::size_t start = 0; start <= text.size() && lines.size() < kStatusLinesMax;) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view para = text.substr(start, end - start);
        std::string line;
        for (std::size_t at = 0; at <= para.size();) {
            const std::size_t space = std::min(para.find(' ', at), para.size());
            const std::string word(para.substr(at, space - at));
            if (!line.empty() && visible_width(line) + 1 + visible_width(word) > std::size_t(kStatusVisibleMax)) {
                lines.push_back(line);
                line.clear();
            }
            line += (line.empty() ? "" : " ") + cut(word);
            at = space + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    if (lines.size() > kStatusLinesMax) lines.resize(kStatusLinesMax);
    return lines;
}

}  // namespace

int SimScreen::open_message(const std::string& s) {
    const std::vector<std::string> lines = message_lines(s);
    std::size_t widest = 0;
    for (const std::string& l : lines) widest = std::max(widest, visible_width(l));
    const int e = (int(widest) + 4) / 2;
    const int w = dialog(10, 40 - e, 13 + int(lines.size()), 40 + e, true, "Error opening status window");
    con.attr = colors.window_character_colors;
    bool on = false;  // a highlight goes on over a line break
    for (std::size_t n = 0; n < lines.size(); ++n) {
        wm.locate_window(w, 2 + int(n), 2);
        if (on) con.attr = colors.window_hi_lite;
        for (char c : lines[n]) {
            if (c == '`') {
                on = !on;
                con.attr = on ? colors.window_hi_lite : colors.window_character_colors;
                continue;
            }
            con.qprint(uint8_t(c));
        }
    }
    return w;
}

void SimScreen::stat_write(std::string_view text) {
    ++messages_shown;
    if (observe) observe(text, -1);
    help.set_help_id(21);
    const bool was_visible = con.cursor_status != 0;
    con.hide_cursor();
    const uint16_t saved_attr = con.attr;

    const std::string s(text);
    if (messages_wait) {
        expire_message(true);
        const int w = open_message(s);
        con.delay(kStatusShownMs);
        wm.close_window(w);
    } else {
        // The program goes on: the message stays up for its time, or until the next one.
        expire_message(true);
        lingering_.text = s;
        lingering_.until_ms = con.platform.now_ms() + kStatusShownMs;
        lingering_.window = open_message(s);
        con.platform.refresh_if_due();
    }
    con.attr = saved_attr;
    if (was_visible) con.show_cursor();
    help.reset_help_id();
}

// No timer closes the box: it stays until a call finds until_ms reached or passes `now`.
void SimScreen::expire_message(bool now) {
    if (lingering_.window < 0) return;
    if (!now && con.platform.now_ms() < lingering_.until_ms) return;
    const uint16_t saved_attr = con.attr;
    wm.close_window(lingering_.window);
    lingering_.window = -1;
    con.attr = saved_attr;
}

int64_t SimScreen::message_ms_left() {
    if (lingering_.window < 0) return 0;
    // An overdue box still gives 1, so that 0 means there is no box: 200 ms late is max(-200, 1) =
    // 1.
    return std::max<int64_t>(lingering_.until_ms - con.platform.now_ms(), 1);
}

// Takes the box off the screen but keeps its text and until_ms, so drop_message can put it back
// with the rest of its time. The result tells whether there is one to put back.
bool SimScreen::lift_message() {
    if (lingering_.window < 0) return false;
    const uint16_t saved_attr = con.attr;
    wm.close_window(lingering_.window);
    lingering_.window = -1;
    con.attr = saved_attr;
    return true;
}

void SimScreen::drop_message() {
    const uint16_t saved_attr = con.attr;
    const bool was_visible = con.cursor_status != 0;
    // Call this only after lift_message returned true: the window number is overwritten without
    // closing anything. The deadline is not renewed.
    lingering_.window = open_message(lingering_.text);
    con.attr = saved_attr;
    if (was_visible) con.show_cursor();
}

std::string file_panel_text(std::string_view what, std::string_view path, std::string_view reason) {
    // 55 columns by 3 rows, or 165 characters. With one line each for `what` and `reason` that
    // makes the panel's five rows; a line feed inside either would push the reason out.
    constexpr std::size_t width = std::size_t(kPanelRight - kMessageLeft), name_rows = 3;
    std::string name = "'" + std::string(path) + "'";
    // The end of the path is kept, as it holds the file's name. A path of 200 characters is 202
    // with its quotes; the four characters put in front and the last 161 make exactly 165.
    if (name.size() > width * name_rows) name = "'..." + name.substr(name.size() - (width * name_rows - 4));
    std::string text(what);
    for (std::size_t at = 0; at < name.size(); at += width) text += "\n" + name.substr(at, width);
    return text + "\n" + std::string(reason);
}

void SimScreen::file_panel(std::string_view what, std::string_view path, std::string_view reason) {
    error_panel(file_panel_text(what, path, reason), PanelKind::notice);
}

bool SimScreen::error_panel(std::string_view message, PanelKind kind) {
    return error_panel(message, int(kind));
}

// Saves the cells under the panel, draws, asks what the level calls for, then puts back the cells,
// attribute and cursor. It returns true or not at all: level 1, and N at level 0, go to
// end_program.
bool SimScreen::error_panel(std::string_view message, int level) {
    const int err = errno;  // the last failed library call, before this panel makes its own
    ++messages_shown;
    if (observe) observe(message, level);
    if (level == 1 && in_error_panel_) end_program(1, false);  // a fatal error while ending
    std::vector<Cell> under;
    // A fatal panel never returns, so it needs nothing saved: it cannot fail for memory.
    if (level != 1 && !con.gettext(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, under))
        return error_panel("Alloc #72 failure", 1);
    // Set before anything is drawn, so that a second fatal error raised while this panel is up
    // takes the short way out above.
    in_error_panel_ = level == 1;
    const uint8_t saved_text_attr = con.text_attribute();
    const int saved_cursor = con.cursor_status;
    const auto saved_pos = con.getcursor();

    con.textattr(kPanelAttr);
    frame(con, kPanelTop, kPanelLeft, kPanelBottom, kPanelRight);
    for (int r = kPanelTop + 1; r < kPanelBottom; ++r) {
        con.gotoxy(kPanelLeft + 1, r);
        con.cputs(std::string(std::size_t(kPanelRight - kPanelLeft - 1), ' '));
    }
    con.bloop();

    con.gotoxy(28, 8);
    con.cputs("< KORVU - Error Panel >");
    con.gotoxy(15, 11);
    con.cputs("Error message:");
    // The message stays inside the panel: lines break at line feeds and are cut at its side.
    int row = kMessageTop;
    size_t start = 0;
    // `<=` gives an empty message, or one ending in a line feed, its blank last line; find() then
    // reports npos and the loop ends. Lines after the fifth are dropped.
    while (row <= kMessageLastRow && start <= message.size()) {
        size_t nl = message.find('\n', start);
        std::string_view line = message.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        con.gotoxy(kMessageLeft, row++);
        for (char c : line.substr(0, size_t(kPanelRight - kMessageLeft)))
            con.putch(c == '\r' ? ' ' : uint8_t(c));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    // A notice says all there is to say: the last failed call's number would only mislead.
    if (level != 2) {
        con.gotoxy(15, 19);
        con.cprintf("Error type %02d", err % 100);
    }

    con.gotoxy(15, 18);
    switch (level) {
    case 0: {
        con.cputs("Ok to proceed (Y/N) _");
        con.gotoxy(35, 18);
        con.show_cursor();
        const uint8_t ch = platform::key::chr(con.read_key());
        // Only N stops the program; any other key, Enter included, counts as yes.
        if (ch == 'N' || ch == 'n') end_program(1, true);
        break;
    }
    case 1:
        con.cputs("Press <RETURN> to exit");
        con.read_key();
        // end_program exits or throws, so control never runs on into the next case.
        end_program(1, false);
    case 2:
        con.cputs("Press a key to continue");
        con.read_key();
        break;
    case 3:
        con.delay(kPauseMs);
        con.gotoxy(15, 18);
        con.cputs("Please wait...");
        break;
    case 4: {
        con.cputs("Is there a mouse? (Y/N) _");
        con.gotoxy(39, 18);
        con.show_cursor();
        const uint8_t ch = platform::key::chr(con.read_key());
        con.m_fake = (ch == 'N' || ch == 'n') ? 0 : 1;
        break;
    }
    default:
        break;
    }

    if (!con.puttext(kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, under))
        return error_panel("Alloc #73 failure", 1);
    con.textattr(saved_text_attr);
    if (saved_cursor)
        con.show_cursor();
    else
        con.hide_cursor();
    con.screen().cursor.row = saved_pos.row;
    con.screen().cursor.col = saved_pos.col;
    return true;
}

void SimScreen::end_program(int status, bool with_report) {
    // From here on a fatal panel raised by the clean-up comes straight back to end_program instead
    // of drawing itself and waiting for a key.
    in_error_panel_ = true;
    // The hook replaces the default release; without one, the machine's memory is released only if
    // it is allocated.
    auto release = [&] {
        if (end.release_memory)
            end.release_memory();
        else if (machine && machine->allocated())
            machine->mm(0, 0, 3);
    };
    std::string report;
    if (with_report) {
        release();
        con.clrscr();
        if (end.status_report) report = end.status_report();
        con.cputs(report);
    } else {
        con.clrscr();
        release();
        if (end.close_files) end.close_files();
    }
    if (end.restore_system) end.restore_system();
    con.show_cursor();
    con.platform.refresh();
    // An exit action takes over here, so the terminal restore and the report on stdout below are
    // skipped.
    if (end.exit) {
        end.exit(status);
        throw ProgramEnded{status};  // an exit action must not return
    }
    // The terminal goes back first, so that the report is printed to the ordinary output and not
    // into the program's own screen.
    platform::restore_terminal();
    if (!report.empty()) std::fputs(report.c_str(), stdout);
    std::fflush(stdout);
    std::exit(status);
}

}  // namespace korvu::ui
