// The "Session Logging" dialog, the opening of the disk log "korvu.log" and of the waveforms
// "korvu.vcd".
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "session/session.h"

namespace korvu {

namespace {

namespace key = platform::key;

// The dialog's window (screen rows and columns) and where its boxes lie inside it.
constexpr int kLogTop = 4, kLogLeft = 48, kLogBottom = 13, kLogRight = 78;
// The switches, one a row (window rows).
struct LogRow {
    int row;
    const char* name;
};
constexpr LogRow kRows[] = {{3, "Printer"}, {5, "Disk file"}, {7, "Waveforms"}};
constexpr int kRowCount = 3;
constexpr int kOnCol = 17, kOffCol = 25;      // window columns of the "X" in each box
constexpr int kEndCol = 68, kEndWidth = 5;    // "[END]" on the bottom border (screen)

// The overwrite question.
constexpr int kAskTop = 12, kAskLeft = 16, kAskBottom = 18, kAskRight = 46;
constexpr int kAskRow = 4, kYesCol = 20, kNoCol = 22;  // window row and columns

constexpr std::string_view kCreateError = "Error writing to 'KORVU.LOG'";
constexpr std::string_view kWaveformError = "Error writing to 'KORVU.VCD'";

}  // namespace

void Session::session_log() {
    scr.help.set_help_id(6);
    const ui::DialogState before(con);
    const auto& colors = scr.colors;
    const bool mouse = con.mouse_present != 0;

    const int w = scr.dialog(kLogTop, kLogLeft, kLogBottom, kLogRight, true, "Error opening session log window");
    con.locate(kLogTop, 55);
    con.qprintf("< Session Logging >");
    con.locate(kLogTop + 2, kLogLeft);
    con.qprint(204);
    con.h_bar(kLogRight - kLogLeft - 1, 205);
    con.qprint(185);
    con.locate(kLogBottom, 53);
    con.qprintf(ui::format("< Use %c%c%c%c and [END] >", 27, 24, 25, 26));
    if (mouse) {
        con.attr = colors.window_hi_lite;
        con.locate(kLogBottom, kEndCol);
        con.qprintf("[END]");
        // On the dialog's way out, not left where the command loop parked it (the top-left).
        con.m_setloc((kEndCol - 1) * 8, (kLogBottom - 1) * 8);
        con.m_showcur();
    }
    wm.locate_window(w, 1, 4);
    wm.print_window(w, "Log to...   On      Off");
    for (const LogRow& r : kRows) {
        wm.locate_window(w, r.row, 4);
        wm.print_window(w, "            [ ]     [ ]");
    }

    const int printer_before = logs.printer, disk_before = logs.disk_log, waves_before = logs.waveforms;
    int* const switches[kRowCount] = {&logs.printer, &logs.disk_log, &logs.waveforms};
    int row = 0;                    // an index of kRows
    bool on_column = logs.printer != 0;  // the cursor's box
    con.show_cursor();
    for (bool done = false; !done;) {
        for (int k = 0; k < kRowCount; ++k) {
            const int r = kRows[k].row;
            // The row the arrows work on shows in the highlight colour.
            wm.color_window(w, k == row ? colors.window_hi_lite : colors.window_character_colors);
            wm.locate_window(w, r, 4);
            wm.print_window(w, kRows[k].name);
            wm.color_window(w, colors.window_character_colors);
            wm.locate_window(w, r, kOnCol);
            wm.print_window(w, *switches[k] ? "X" : " ");
            wm.locate_window(w, r, kOffCol);
            wm.print_window(w, *switches[k] ? " " : "X");
        }
        wm.locate_window(w, kRows[row].row, on_column ? kOnCol : kOffCol);

        const ui::Console::Input in = con.next_input();
        if (in.key != 0) {
            switch (in.key) {
            case key::up:
            case key::down:
                // The row the cursor lands on takes the state of the cursor's column.
                row = (row + (in.key == key::up ? kRowCount - 1 : 1)) % kRowCount;
                *switches[row] = on_column;
                break;
            case key::left:
                on_column = true;
                *switches[row] = 1;
                break;
            case key::right:
                on_column = false;
                *switches[row] = 0;
                break;
            case key::end:
                done = true;
                break;
            default:
                break;
            }
            continue;
        }
        if (in.right_button) continue;
        if (in.row == kLogBottom && in.col >= kEndCol && in.col < kEndCol + kEndWidth) {
            done = true;
            continue;
        }
        for (int k = 0; k < kRowCount; ++k) {
            if (in.row != kLogTop + kRows[k].row) continue;
            // A box is its brackets and the cell between them.
            const int col = in.col - kLogLeft;
            if (col >= kOnCol - 1 && col <= kOnCol + 1) on_column = true;
            else if (col >= kOffCol - 1 && col <= kOffCol + 1) on_column = false;
            else continue;
            row = k;
            *switches[k] = on_column;
        }
    }

    wm.close_window(w);
    before.restore();

    if (printer_before && !logs.printer && logs.printer_stream) {
        // Ends the print job, so the spooler prints what was logged; the next one starts a page.
        logs.printer_stream->close();
        logs.pages = PrinterPages{};
    }
    if (!disk_before && logs.disk_log) {
        logs.disk_log = 0;  // on only once the file is open
        open_disk_log();
    } else if (disk_before && !logs.disk_log) {
        close_disk_log();
    }
    if (!waves_before && logs.waveforms) {
        logs.waveforms = 0;  // on only once the file is open
        open_waveform_log();
    } else if (waves_before && !logs.waveforms) {
        close_waveform_log();
    }
    scr.help.reset_help_id();
}

bool Session::may_replace(std::string_view path, std::string_view shown) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::path{std::string(path)}, ec)) return true;
    const ui::DialogState before(con);
    const int w = scr.dialog(kAskTop, kAskLeft, kAskBottom, kAskRight, true, "Error opening log_file window");
    wm.locate_window(w, 0, 7);
    wm.print_window(w, "< W A R N I N G >");
    wm.locate_window(w, 2, 3);
    wm.print_window(w, std::string(shown) + " already exists");
    wm.locate_window(w, kAskRow, 3);
    wm.print_window(w, "Ok to overwrite (Y/N)? ");
    if (con.mouse_present) {
        scr.highlight(w, kAskRow, kYesCol, "Y");
        scr.highlight(w, kAskRow, kNoCol, "N");
        con.m_showcur();
    }
    wm.locate_window(w, kAskRow, 26);
    con.show_cursor();

    bool overwrite = false;
    for (bool answered = false; !answered;) {
        const ui::Console::Input in = con.next_input();
        if (in.key != 0) {
            const uint8_t ch = key::chr(in.key);
            // Esc is a no: the old file is never lost by accident.
            if (ch == 'Y' || ch == 'y') overwrite = answered = true;
            else if (ch == 'N' || ch == 'n' || ch == 27) answered = true;
            continue;
        }
        if (in.right_button) {
            answered = true;
        } else if (in.row == kAskTop + kAskRow) {
            if (in.col == kAskLeft + kYesCol) overwrite = answered = true;
            else if (in.col == kAskLeft + kNoCol) answered = true;
        }
    }
    wm.close_window(w);
    before.restore();
    return overwrite;
}

bool Session::open_disk_log() {
    namespace fs = std::filesystem;
    const fs::path path{std::string(disk_log_name)};
    std::error_code ec;
    logs.disk_log_file.reset();
    logs.disk_log = 0;

    if (fs::exists(path, ec)) {
        if (!may_replace(path.string(), "KORVU.LOG")) {
            // The old log stays as it is, and nothing is logged into it.
            scr.stat_write("KORVU.LOG is kept, disk logging stays off");
            return false;
        }
        if (fs::remove(path, ec); ec) {
            scr.stat_write(std::string(kCreateError) + ": " + ec.message());
            return false;
        }
        scr.stat_write("The previous log file has been deleted");
    }

    errno = 0;
    logs.disk_log_file = DiskLog::create(path.string());
    if (!logs.disk_log_file) {
        scr.stat_write(std::string(kCreateError) + ": " + std::strerror(errno != 0 ? errno : EIO));
        return false;
    }
    logs.disk_log = 1;
    return true;
}

bool Session::open_waveform_log() {
    logs.waveforms = 0;
    logs.waveform_log.close();
    const std::string path(waveform_file_name);
    if (!may_replace(path, "KORVU.VCD")) {
        scr.stat_write("KORVU.VCD is kept, the waveforms stay off");
        return false;
    }
    if (!logs.waveform_log.open(wiring(), path)) {
        scr.stat_write(std::string(kWaveformError) + ": " + logs.waveform_log.error());
        return false;
    }
    logs.waveforms = 1;
    return true;
}

void Session::close_waveform_log() {
    logs.waveforms = 0;
    if (!logs.waveform_log.close()) scr.stat_write(std::string(kWaveformError) + ": " + logs.waveform_log.error());
}

}  // namespace korvu
