/*
 * Shows one topic of the help file in a framed panel over the screen. The file is read whole and
 * indexed by its separators; opening the panel then sets the reading position from that index.
 * Each page is built in memory, piece by piece, before it is copied to the screen, and the reading
 * position and text flags carry over from page to page. The cells under the panel are saved first
 * and put back at the end.
 */
#include "ui/help_panel.h"

#include <fstream>
#include <iterator>

#include "loader/file_names.h"

namespace korvu::ui {

namespace {
constexpr const char* kHelpFileName = "korvu.hlp";
constexpr int kLastTextRow = 8;  // `row_` of the last text line of a page (panel row 9)
constexpr int kInnerRight = HelpPanel::kCols - 2;  // text never reaches the frame
}  // namespace

// Both arguments are kept by reference, so they must outlive the panel.
HelpPanel::HelpPanel(platform::Platform& p, const Colors& colors) : plat_(p), colors_(colors) {
    template_panel();
}

std::optional<std::string> HelpPanel::find(const std::string& work_dir, const std::vector<std::string>& data_dirs) {
    return find_in_folders(work_dir, data_dirs, kHelpFileName);
}

bool HelpPanel::log_help_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // Forgets the topics of a file read earlier, so that has_topic is false for every number.
        index({});
        return false;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // After a read error nothing is kept, rather than a file cut off in the middle of a topic.
    if (in.bad()) bytes.clear();
    index(std::move(bytes));
    return !file_.empty();
}

void HelpPanel::index(std::string contents) {
    file_ = std::move(contents);
    map_.fill(0);
    std::size_t k = 0;
    for (std::size_t i = 0; i < file_.size() && k < map_.size(); ++i) {
        if (file_[i] != help_file::kSeparator) continue;
        // A topic with nothing before the next separator has no text.
        const std::size_t start = i + 1;
        // 0 can stand for "no text" because a start always follows a separator and so is at least
        // 1. In "x~~ab" topic 0 gets 0 and topic 1 gets 3.
        map_[k++] = start < file_.size() && file_[start] != help_file::kSeparator ? start : 0;
    }
}

bool HelpPanel::has_topic(int id) const {
    return id >= 0 && std::size_t(id) < map_.size() && map_[std::size_t(id)] != 0;
}

void HelpPanel::template_panel() {
    const Cell blank{' ', colors_.window_character_colors};
    help_screen_.fill(blank);
    const uint8_t f = colors_.window_frame;
    auto at = [&](int r, int c) -> Cell& { return help_screen_[std::size_t(r * kCols + c)]; };
    at(0, 0) = {201, f};
    at(0, kCols - 1) = {187, f};
    at(kRows - 1, 0) = {200, f};
    at(kRows - 1, kCols - 1) = {188, f};
    for (int c = 1; c < kCols - 1; ++c) at(0, c) = at(kRows - 1, c) = {205, f};
    for (int r = 1; r < kRows - 1; ++r) at(r, 0) = at(r, kCols - 1) = {186, f};
    put_text(0, 15, " KORVU: Help Screen ", f);
    put_text(kRows - 1, 15, std::string(1, char(181)) + "Press ESC to return" + char(198), f);
    // Kept without text, so that each page can start from a clean copy.
    blank_help_screen_ = help_screen_;
}

// Columns outside the panel are skipped one character at a time; the row is not checked and must
// be from 0 to kRows - 1.
void HelpPanel::put_text(int row, int col, const std::string& text, uint8_t attr) {
    for (char c : text) {
        if (col >= 0 && col < kCols) help_screen_[std::size_t(row * kCols + col)] = {uint8_t(c), attr};
        ++col;
    }
}

bool HelpPanel::next_piece(std::string& piece) {
    piece.clear();
    // A longer line comes out in several pieces, each shown on a row of its own. The line feed
    // counts towards the limit.
    while (pos_ < file_.size() && piece.size() < help_file::kPiece) {
        const char b = file_[pos_];
        if (b == help_file::kSeparator) break;  // the next topic: this one ends without "}"
        ++pos_;
        piece += b;
        if (b == '\n') break;
    }
    return !piece.empty();
}

void HelpPanel::print_help(const std::string& piece) {
    uint8_t colour = colors_.window_character_colors;
    int r = row_ + 1, c = 2;
    if (title_) {
        r = 1;
        // Centres on the stored length: a title of 10 characters with its "#" and line feed is 12
        // bytes and fills columns 21 to 30.
        c = 27 - int(piece.size()) / 2;
        colour = colors_.window_hi_lite;
        // Kept still encoded, as print_help decodes it again at the top of each later page.
        title_text_ = piece;
    }
    for (const char stored : piece) {
        // Line feeds are stored plain; decoding one would give character 14 and put it on the
        // panel.
        if (stored == '\n') continue;
        const char ch = char(help_file::decode(uint8_t(stored)));
        switch (ch) {
        case '\n':
        case '\r':
            break;
        case '#':
            // Ends the title; in the text a number sign is shown (immediate operands).
            if (!title_) goto shown;
            title_ = false;
            row_ = 1;
            return;
        case '@':
            eos_ = true;
            break;
        case '`':
            // The colour is local, so a highlight left open ends with its piece.
            colour = colour == colors_.window_character_colors ? colors_.window_hi_lite
                                                               : colors_.window_character_colors;
            break;
        case '{':
            start_text_ = true;
            break;
        case '}':
            start_text_ = false;
            eot_ = true;
            return;
        default:
        shown:
            // Text between the title and "{" is passed over without taking up columns.
            if (!start_text_ && !title_) break;
            if (c >= 1 && c <= kInnerRight) help_screen_[std::size_t(r * kCols + c)] = {uint8_t(ch), colour};
            ++c;
        }
    }
    title_ = false;
}

void HelpPanel::center_print_help(const std::string& text) {
    put_text(1, 27 - int(text.size()) / 2, text, colors_.window_hi_lite);
}

void HelpPanel::more() { put_text(9, 33, "PgDn for more...", colors_.window_hi_lite); }

void HelpPanel::show() {
    platform::Screen& s = plat_.screen();
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const Cell& cell = help_screen_[std::size_t(r * kCols + c)];
            s.put(kTop + r, kLeft + c, cell.ch, cell.attr);
        }
}

void HelpPanel::open_help_panel(int help_id) {
    platform::Screen& s = plat_.screen();
    // What the panel changes, given back as it was.
    const platform::Screen::Cursor cursor = s.cursor;
    const bool pointer = s.pointer.shown, blanked = s.blanked;
    std::vector<Cell> under;
    under.reserve(std::size_t(kRows * kCols));
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) under.push_back(s.at(kTop + r, kLeft + c));
    s.cursor.start |= 0x20;
    s.pointer.shown = false;
    s.blanked = false;

    template_panel();  // in the colours of now: the configuration may have changed them
    const bool no_help = !has_topic(help_id);
    if (!no_help) pos_ = map_[std::size_t(help_id)];
    help_screen_ = blank_help_screen_;
    start_text_ = eos_ = eot_ = false;
    title_ = true;
    row_ = 1;
    if (no_help) center_print_help("No help available!");
    for (;;) {
        bool more_pages = false;
        if (!no_help) {
            std::string piece;
            for (;;) {
                if (!next_piece(piece)) {
                    eot_ = true;
                    break;
                }
                print_help(piece);
                if (eot_ || eos_) break;
                // The title leaves `row_` at 1 and this step makes it 2, so text fills panel rows
                // 3 to 9, seven lines at most.
                if (++row_ > kLastTextRow) break;
            }
            more_pages = !eot_;
        }
        if (more_pages) more();
        show();
        const uint16_t k = plat_.read_key();
        // Only the scan code counts. On the last page PgDn closes the panel like any other key.
        if (!more_pages || platform::key::scan(k) != platform::key::scan(platform::key::pgdn)) break;
        // `start_text_` and `pos_` are left alone: "{" comes only once in a topic, and reading
        // goes on where the last page stopped.
        eos_ = false;
        help_screen_ = blank_help_screen_;
        title_ = true;
        row_ = 1;
        print_help(title_text_);
        ++row_;
    }

    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) {
            const Cell& cell = under[std::size_t(r * kCols + c)];
            s.put(kTop + r, kLeft + c, cell.ch, cell.attr);
        }
    s.cursor = cursor;
    s.pointer.shown = pointer;
    plat_.refresh();
    s.blanked = blanked;
}

}  // namespace korvu::ui
