// The help panel: F1 shows the text of the current help topic from the help file, over
// whatever is on the screen, page by page, and puts the screen back when it closes.
//
// The panel draws straight into the screen's cells and reads its own keys; it leaves the
// drawing attribute, the window table and the text cursor's place as it found them, so it can
// open at any moment the program looks at its input.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "ui/colors.h"
#include "ui/help_file.h"

namespace korvu::ui {

class HelpPanel {
public:
    static constexpr int kRows = 11, kCols = 51;  // the panel, frame included
    static constexpr int kTop = 7, kLeft = 14;    // its place on the screen (0-based)

    HelpPanel(platform::Platform& p, const Colors& colors);

    // Opens the help file and indexes its topics; false when it cannot be read, and every
    // topic then shows "No help available!".
    bool log_help_file(const std::string& path);
    // Indexes help file contents already read.
    void index(std::string contents);
    // "korvu.hlp" (any case) in the working directory, else in the first of KORVU's data
    // folders `data_dirs` that has it.
    static std::optional<std::string> find(const std::string& work_dir, const std::vector<std::string>& data_dirs);

    // Shows topic `help_id` and waits: PgDn turns the page where there is more, any other key
    // closes the panel.
    void open_help_panel(int help_id);
    // Whether topic `id` has text in the file.
    bool has_topic(int id) const;

private:
    using Cell = platform::Cell;
    void template_panel();
    // The next stored line of the topic, at most kPiece bytes; false at the end of the topic.
    bool next_piece(std::string& piece);
    void print_help(const std::string& piece);
    void put_text(int row, int col, const std::string& text, uint8_t attr);
    void center_print_help(const std::string& text);
    void more();
    void show();

    platform::Platform& plat_;
    const Colors& colors_;
    std::string file_;                                    // the help file's bytes
    std::array<std::size_t, help_file::kTopics> map_{};   // where each topic's text starts, 0 none
    std::array<Cell, kRows * kCols> help_screen_{}, blank_help_screen_{};
    std::size_t pos_ = 0;  // reading position in file_
    // Rendering state of the page being built.
    int row_ = 1;
    bool title_ = false, start_text_ = false, eot_ = false, eos_ = false;
    std::string title_text_;
};

}  // namespace korvu::ui
