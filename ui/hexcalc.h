// HexCalc: a four-function calculator for hexadecimal numbers of up to eight digits, a keypad
// in a pop-up window worked from the keyboard or with the mouse.
#pragma once

#include <string>

#include "ui/sim_screen.h"

namespace korvu::ui {

// What one key does to the calculator, apart from the screen.
struct CalcStep {
    std::string message;  // shown for a second before the display ("> Too long <" ...)
    int message_col = 6;  // its window column
    bool beep = false;
    char flash = 0;       // the key whose label flashes, 0 for none
};

// The arithmetic: the digits typed, the pending operator and the accumulated result, in
// extended precision so that a quotient keeps its fraction for the next operation.
class HexCalcEngine {
public:
    static constexpr long double kLargest = 4294967295.0L;  // FFFFFFFF

    // `key` in upper case; Enter is 13.
    CalcStep press(char key);
    // The display as it stands: "> 0000001F <".
    const std::string& display() const { return display_; }

private:
    void show_entry();
    void show_result();
    void clear_number();
    void clear_all();
    CalcStep digit(char d);
    CalcStep apply(char current);  // the pending operator with the entry
    long double entry_value() const;

    std::string number_;  // the digits of the entry, leading zeros left out
    char function_ = 0;   // pending operator, 0 for none
    long double result_ = 0, q_value_ = 0;
    // "=" or "!" has shown `result_`, which stays (fraction and all) for an operator or a
    // complement that follows, as on a pocket calculator; a digit starts afresh.
    bool shown_result_ = false;
    std::string display_ = "> 00000000 <";
};

// Runs the calculator until Esc (or a click on [ESC], or the right button).
void four_banger(SimScreen& scr);

}  // namespace korvu::ui
