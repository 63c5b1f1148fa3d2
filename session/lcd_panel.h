// The LCD panel: what a character LCD of the board shows, as text in a window of its own
// between the code window and the serial window, kept up to date while the program runs.
// The user's characters (CGRAM) show as a shaded cell, the cursor's cell in the highlight
// colour while the cursor or the blink is on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "devices/lcd.h"
#include "ui/sim_screen.h"

namespace korvu {

class LcdPanel {
public:
    static constexpr uint8_t kUserCharacter = 177;  // the shaded cell

    explicit LcdPanel(ui::SimScreen& scr) : scr_(scr) {}
    bool open() const { return win_ >= 0; }
    // The rows it takes for `lcd`, its frame included.
    static int rows(const devices::Lcd& lcd) { return lcd.controller().geometry().rows + 2; }
    // Opens it (or draws it again) from row `top`, columns 3 to `right`, showing `lcd`.
    void show(int top, int right, const devices::Lcd& lcd);
    void hide();
    // Draws what the LCD shows now, where it changed since it was last drawn.
    void refresh();
    // The rows as the panel shows them: code page 437 characters.
    static std::vector<std::string> text_of(const devices::Hd44780& c);

private:
    void draw(bool whole);
    ui::SimScreen& scr_;
    const devices::Lcd* lcd_ = nullptr;
    int win_ = -1;
    int top_ = 0, right_ = 79;
    std::vector<std::string> shown_;
    int cursor_row_ = -1, cursor_column_ = -1;  // the highlighted cell as shown
};

}  // namespace korvu
