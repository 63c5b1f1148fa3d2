/*
 * Pages through a text file in a window, with a text search. TextFile reads one raw line at a
 * time, turns it into screen characters and hands it out in rows of a fixed width, so a long line
 * wraps and a page can begin in the middle of one. A position is saved as a Place: the byte offset
 * of a line and a row within it. Viewer asks for a name, opens a new TextFile for it, draws pages
 * from next_row and goes back by seeking to the places it kept.
 */
#include "ui/file_viewer.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/cp437.h"
#include "platform/keys.h"
#include "ui/put_text.h"

namespace korvu::ui {

namespace key = platform::key;

bool TextFile::open(const std::string& name, std::string* reason) {
    auto fail = [&](int err) {
        if (reason) *reason = std::strerror(err);
        return false;
    };
    struct stat st {};
    // Checked before the stream is opened, because opening a directory can succeed and opening a
    // named pipe can block. Anything but a regular file is refused, with the system's error text
    // in reason.
    if (::stat(name.c_str(), &st) != 0) return fail(errno);
    if (S_ISDIR(st.st_mode)) return fail(EISDIR);
    if (!S_ISREG(st.st_mode)) return fail(ENODEV);
    // A stream need not set errno when it fails to open, so it is cleared first and EIO stands in
    // if it is still 0.
    errno = 0;
    // Binary mode keeps offsets equal to bytes in the file, which load_line's arithmetic relies
    // on. The reading position is not reset here, so each file needs a fresh TextFile, as in run.
    in_ = std::ifstream(name, std::ios::binary);
    if (!in_) return fail(errno != 0 ? errno : EIO);
    std::error_code ec;
    size_ = std::filesystem::file_size(name, ec);
    if (ec) size_ = 0;
    return true;
}

namespace {

// A line of the file as the screen shows it: carriage returns dropped, a UTF-8 character as
// its PC character (or "?"), any other byte as it is; tabs expanded when `tabs` is set; at
// most `width` characters.
std::string shown_text(std::string_view raw, std::size_t width, bool tabs) {
    std::string line;
    for (std::size_t i = 0; i < raw.size() && line.size() < width; ++i) {
        const char c = raw[i];
        if (c == '\r') continue;
        if (c == '\t' && tabs) {
            // Fills up to the next multiple of eight: 5 spaces after 3 characters, 8 after 8. This
            // can pass width, hence the resize at the end.
            line.append(8 - line.size() % 8, ' ');
            continue;
        }
        char32_t u = 0;
        // Plain ASCII skips the decoder. When it returns 0 the byte is added unchanged below;
        // otherwise n bytes are used up, the last of them by the loop's own increment.
        const std::size_t n = static_cast<unsigned char>(c) >= 0x80 ? platform::utf8_decode(raw.substr(i), u) : 0;
        if (n > 0) {
            const int pc = platform::unicode_to_cp437(u);
            line += pc < 0 ? '?' : char(pc);
            i += n - 1;
            continue;
        }
        line += c;
    }
    if (line.size() > width) line.resize(width);
    return line;
}

}  // namespace

bool TextFile::load_line() {
    // Peeking first keeps a newline at the very end of the file from giving an extra empty line.
    if (!in_.good() || in_.peek() == std::char_traits<char>::eof()) return false;
    std::string raw;
    std::getline(in_, raw);
    if (in_.bad()) return false;
    line_at_ = next_at_;
    // raw lacks its newline, so 1 is added unless the file ended first: for "ab", a newline and
    // "cd", the lines start at 0 and 3 and the end is 5. Measuring raw, not the converted text,
    // keeps dropped carriage returns and multi-byte characters in the count.
    next_at_ = line_at_ + std::streamoff(raw.size()) + (in_.eof() ? 0 : 1);
    line_ = shown_text(raw, std::string::npos, true);
    used_ = 0;
    in_line_ = true;
    return true;
}

// An empty line still gives one empty row, since load_line sets in_line_ whatever the length. At
// width 76, 160 characters give rows of 76, 76 and 8, and 152 give two rows with no blank one
// after them.
std::optional<std::string> TextFile::next_row() {
    if (!in_line_ && !load_line()) return std::nullopt;
    std::string row = line_.substr(std::min(used_, line_.size()), width_);
    used_ += width_;
    in_line_ = used_ < line_.size();
    return row;
}

bool TextFile::at_end() { return !in_line_ && (!in_.good() || in_.peek() == std::char_traits<char>::eof()); }

TextFile::Place TextFile::place() const {
    // used_ moves in steps of width_, so the division is exact: 152 at width 76 is row 2.
    if (in_line_) return {line_at_, used_ / width_};
    return {next_at_, 0};
}

void TextFile::seek(Place p) {
    // A stream in a failed state would ignore the seek, so its flags are cleared first.
    in_.clear();
    in_.seekg(p.line);
    // Must be set before load_line runs, which takes line_at_ from it. For row 0 nothing is read
    // until next_row asks.
    next_at_ = p.line;
    in_line_ = false;
    if (p.row > 0 && load_line()) {
        used_ = p.row * width_;
        in_line_ = used_ < line_.size();
    }
}

bool TextFile::find_after(const std::string& text, std::streamoff line) {
    in_.clear();
    // A negative line searches from the start of the file, first line included.
    in_.seekg(std::max<std::streamoff>(line, 0));
    std::string raw;
    if (line >= 0) std::getline(in_, raw);  // the line itself is not looked at
    for (;;) {
        const std::streampos at = in_.tellg();
        if (!std::getline(in_, raw)) break;
        // The text as typed is looked for in the line as it is shown.
        if (shown_text(raw, std::string::npos, false).find(text) != std::string::npos) {
            // Goes to the start of the line, even when the match is in a later wrapped row.
            seek({std::streamoff(at), 0});
            return true;
        }
    }
    // At the end: the viewer ends after the page on screen.
    in_.clear();
    in_.seekg(0, std::ios::end);
    next_at_ = std::streamoff(in_.tellg());
    in_line_ = false;
    return false;
}

namespace {

// These fill window rows 3 to 16, between the separators on rows 2 and 17.
constexpr int kPageLines = 14;
constexpr int kViewTop = 3, kViewLeft = 2, kViewBottom = 22, kViewRight = 80;
constexpr std::size_t kInnerWidth = kViewRight - kViewLeft - 1;  // 77 cells
constexpr std::size_t kLineWidth = kInnerWidth - 1;              // text starts in the 2nd

class Viewer {
public:
    explicit Viewer(SimScreen& s) : scr(s), con(s.con), wm(s.wm), c(s.colors) {}

    void run() {
        scr.help.set_help_id(11);
        const DialogState before(con);
        const int w = scr.dialog(8, 10, 13, 70, true, "Window manager: view_file");
        for (;;) {
            wm.cls_window(w);
            wm.locate_window(w, 2, 5);
            wm.print_window(w, "Enter filename to view or press [C/R] alone to exit");
            std::string name;
            const Console::Line how = scr.ask(w, 3, 5, "> ", name, kPathField);
            if (how == Console::Line::escape || name.empty()) break;
            TextFile file(kLineWidth);
            std::string reason;
            if (!file.open(name, &reason)) {
                wm.cls_window(w);
                wm.locate_window(w, 2, 5);
                wm.print_window(w, format("Error, could not open %s for read", name.c_str()));
                wm.locate_window(w, 3, 5);
                wm.print_window(w, reason);
                wm.locate_window(w, 4, 5);
                wm.print_window(w, "Press a key to continue...");
                con.bloop();
                con.read_key();
                continue;
            }
            con.hide_cursor();
            show(file, name);
        }
        wm.close_window(w);
        before.restore();
        scr.help.reset_help_id();
    }

private:
    void put(int row, int col, std::string_view text, uint8_t attr) {
        put_text(con, kViewTop + row, kViewLeft + col, text, attr);
    }

    void show(TextFile& file, const std::string& name) {
        scr.help.set_help_id(13);
        const int v = scr.dialog(kViewTop, kViewLeft, kViewBottom, kViewRight, true, "Window manager: view_file");
        std::string heading =
            format(" Viewing file: %12s                       File size: %8lu bytes ", name.c_str(),
                   static_cast<unsigned long>(file.size()));
        // %12s sets a minimum width only, so a long name is cut here before it can run over the
        // frame.
        if (heading.size() > kInnerWidth) heading.resize(kInnerWidth);
        const std::string separator(kInnerWidth, char(196));
        std::vector<TextFile::Place> before;  // the tops of the pages shown before, for PgUp
        for (;;) {
            // Read before next_row moves the file on; PgUp, n and the page history need the place
            // where this page began.
            const TextFile::Place top = file.place();
            put(1, 1, heading, c.window_hi_lite);
            put(2, 1, separator, c.window_frame);
            for (int i = 0; i < kPageLines; ++i) {
                const auto row = file.next_row();
                if (!row) break;
                put(3 + i, 2, *row, c.window_character_colors);
            }
            put(17, 1, separator, c.window_frame);
            const bool end = file.at_end();
            if (end) put(17, 2, "(eof)", uint8_t(c.window_frame | 0x80));
            put(18, 1, "                    Press a key to continue or [ESC] to quit                ",
                c.window_frame);
            const uint16_t k = con.read_key();
            const uint8_t ch = key::chr(k);
            if (k == key::pgup) {
                wm.cls_window(v);
                // Back a page; on the first page the same page again.
                if (before.empty()) con.bloop();
                file.seek(before.empty() ? top : before.back());
                if (!before.empty()) before.pop_back();
                continue;
            }
            // Handled before the end-of-file test below, so n also works on the last page.
            if (ch == 'n' || ch == 'N') {
                // The next line that holds the text looked for last, else the same page.
                const bool found = !searched_.empty() && file.find_after(searched_, top.line);
                if (!found && !searched_.empty()) not_found();
                if (searched_.empty()) con.bloop();
                wm.cls_window(v);
                // After a hit the file already stands at the new page, and the old top is kept for
                // PgUp. After a miss it must be sent back, since drawing and searching have moved
                // it.
                if (found) before.push_back(top);
                else file.seek(top);
                continue;
            }
            if (ch == '/') grep(file);
            // Rows are written only as far as their text goes, so the window is wiped before the
            // next page.
            wm.cls_window(v);
            // end dates from before the key, so after a search the position is tested afresh: a
            // hit carries on, while a failed search leaves the file at its end and closes the
            // view.
            if (ch == 27 || (end && ch != '/') || file.at_end()) break;
            before.push_back(top);
        }
        wm.close_window(v);
        scr.help.reset_help_id();
    }

    void grep(TextFile& file) {
        scr.help.set_help_id(12);
        const int g = scr.dialog(10, 22, 16, 58, true, "Window manager: grep");
        const auto at = [&](int row, int col, std::string_view text, uint8_t attr) {
            put_text(con, 10 + row, 22 + col, text, attr);
        };
        at(1, 1, " Enter string to search for below: ", c.window_hi_lite);
        at(2, 1, std::string(35, char(196)), c.window_character_colors);
        at(4, 1, std::string(35, char(196)), c.window_character_colors);
        at(5, 1, "   Press ESC to terminate search   ", c.window_hi_lite);
        std::string text;
        const Console::Line how = scr.ask(g, 3, 2, "> ", text, 32);
        if (how != Console::Line::escape) {
            // Stored before the search, so n can repeat it even after a miss. It also carries over
            // to the next file opened in the same run.
            searched_ = text;
            if (!file.find(text)) not_found();
        }
        wm.close_window(g);
        con.hide_cursor();
        scr.help.reset_help_id();
    }

    void not_found() {
        // Not put back here: pages are drawn with explicit attributes, and the DialogState in run
        // restores the caller's at the end.
        con.attr = c.window_hi_lite;
        const int n = wm.open_window(12, 22, 15, 59, false);
        if (n < 0) scr.error_panel("Window manager: grep", 1);
        wm.color_window(n, c.window_hi_lite);
        wm.locate_window(n, 1, 2);
        wm.print_window(n, " Could not find the search string ");
        wm.locate_window(n, 2, 2);
        wm.print_window(n, "     Press a key to exit search   ");
        con.bloop();
        con.read_key();
        wm.close_window(n);
    }

    SimScreen& scr;
    Console& con;
    WindowManager& wm;
    const Colors& c;
    std::string searched_;  // the text of the last search, for n
};

}  // namespace

void view_file(SimScreen& scr) { Viewer(scr).run(); }

}  // namespace korvu::ui
