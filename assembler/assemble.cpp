#include "assembler/assemble.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

#include "assembler/line_assembler.h"
#include "cpu/machine.h"
#include "platform/atomic_file.h"
#include "ui/ask_yes_no.h"
#include "ui/sim_screen.h"

namespace korvu {
namespace {


constexpr const char* kFileName = "interp.asm";
constexpr int kHelpReplace = 36, kHelpAssembler = 37;

// The input window and the message window below it.
constexpr int kTop = 3, kLeft = 4, kBottom = 18, kRight = 75;
constexpr int kMessageTop = 19, kMessageBottom = 21;
constexpr int kPromptRow = 14, kPromptColumn = 3;
constexpr int kPromptWidth = 9;  // " ----  > " and "$C000  > "
// The longest line that fits after the prompt inside the window, with one column for the key
// that is one too many (echoed before it is refused).
constexpr int kLineSize = (kRight - 1) - (kLeft + kPromptColumn + kPromptWidth) + 1;

// Asks whether to replace an existing file: Y or Enter yes, N or Esc no.
bool replace_ok(ui::SimScreen& scr) {
    return ui::ask_yes_no(scr, "The file 'interp.asm' already exists, ok to replace (Y/N) [y]", kHelpReplace,
                          "Window manager: ASM error");
}

// Why "interp.asm" cannot be written here, nothing when it can: the folder takes new files, and
// nothing but a file has that name. Asked before the user types anything that could not be kept.
std::optional<std::string> why_not_writable() {
    std::error_code ec;
    if (std::filesystem::is_directory(kFileName, ec)) return std::strerror(EISDIR);
    if (std::filesystem::exists(kFileName, ec) && !std::filesystem::is_regular_file(kFileName, ec))
        return std::string("not a regular file");
    if (::access(".", W_OK) != 0) return std::strerror(errno);
    return std::nullopt;
}

// Scrolls window `w` up one line and prints `text` on its first row.
void pwin(ui::WindowManager& wm, int w, std::string_view text) {
    wm.scroll_window(w, 1, 0);
    wm.locate_window(w, 1, 2);
    wm.print_window(w, text);
}

}  // namespace

void assemble(Machine& m, ui::SimScreen& scr) {
    ui::Console& con = scr.con;
    ui::WindowManager& wm = scr.wm;
    const ui::DialogState saved(con);
    if (const auto why = why_not_writable()) {
        con.bloop();
        scr.stat_write(format("Error opening 'interp.asm': %s", why->c_str()));
        saved.restore();
        return;
    }
    std::error_code ec;
    if (std::filesystem::exists(kFileName, ec) && !replace_ok(scr)) {
        saved.restore();
        return;
    }

    scr.help.set_help_id(kHelpAssembler);
    const int in = scr.dialog(kTop, kLeft, kBottom, kRight, true, "Window manager: ASM error");
    const int msg = scr.dialog(kMessageTop, kLeft, kMessageBottom, kRight, true,
                               "Window manager: Error opening message window");
    con.attr = scr.colors.window_frame;
    con.locate(kTop, 25);
    con.qprintf("< KORVU: Interpretive Assembler >");
    con.locate(kBottom, 26);
    con.qprintf("< Press x and [RETURN] to end >");
    pwin(wm, msg, "KORVU: Interpretive Assembler ready, please set program ORG");

    assembler::LineAssembler lines(m);
    std::string kept;  // the lines that assembled, as "interp.asm" will hold them
    bool escaped = false;
    for (;;) {
        wm.scroll_window(in, 1, 0);
        const std::string prompt = lines.org_address < 0
                                       ? std::string(" ----  > ")
                                       : format("$%04X  > ", unsigned(lines.org_address));
        std::string line;
        const ui::Console::Line how = scr.ask(in, kPromptRow, kPromptColumn, prompt, line, kLineSize);
        con.hide_cursor();
        wm.scroll_window(msg, 1, 0);
        if (how == ui::Console::Line::escape) {
            escaped = true;
            break;
        }
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        if (line == "x" || line == "X") break;
        const assembler::LineResult r = lines.assemble(line);
        for (const std::string& text : r.messages) pwin(wm, msg, text);
        if (r.error_beep()) con.bloop();
        // The first column is the label field of a Motorola-syntax assembler: a line typed
        // from there is kept indented, so that the file reads the same there.
        if (r.done == assembler::LineResult::assembled)
            kept += (line[0] == ' ' || line[0] == '\t' ? "" : "\t") + line + "\n";
    }

    pwin(wm, msg, "Assembler terminated, please wait...");
    con.platform.refresh();
    con.delay(1000);
    wm.close_window(msg);
    wm.close_window(in);
    scr.help.reset_help_id();
    saved.restore();
    // Watched bytes and the global data window show what was assembled.
    scr.watch_upd();
    scr.global_block_refresh();
    if (escaped) return;
    std::string why;
    if (!write_file_atomically(kFileName, kept, &why)) {
        con.bloop();
        scr.stat_write(format("Error writing 'interp.asm': %s", why.c_str()));
    }
}

}  // namespace korvu
