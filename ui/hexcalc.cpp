/*
 * Runs a hexadecimal calculator in a dialog window. The window turns a key or a click into one
 * character and passes it to the engine, which updates its entry, running result and pending
 * operator and returns a step: a message, a beep or a key to flash. The window plays that step,
 * then redraws the display text kept by the engine. Sums are worked strictly left to right, so 2 +
 * 3 * 4 = gives 14 hex (20).
 */
#include "ui/hexcalc.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "ui/frame.h"
#include "ui/pointer.h"
#include "ui/put_text.h"

namespace korvu::ui {

namespace {

constexpr int kTop = 4, kLeft = 36, kBottom = 21, kRight = 66;  // the window
constexpr int kDisplayRow = 2;

// Expects a digit that passed is_hex_digit; lower case would give wrong values.
int hex_value(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }
// The test for zero is needed because strchr also finds the terminating null.
bool is_operator(char c) { return c && std::strchr("+-*/", c); }
// Converted through 64 bits: a negative value gives its 32-bit two's complement.
uint32_t low_bits(long double v) { return uint32_t(int64_t(v)); }

// The label of each key, by its window position; the keypad's rows from the top.
struct KeyLabel {
    char key;
    int row, col;
};
constexpr KeyLabel kLabels[] = {
    {'C', 5, 5},  {'D', 5, 9},  {'E', 5, 13},  {'F', 5, 17},  {'+', 5, 22},  {'-', 5, 26},
    {'8', 8, 5},  {'9', 8, 9},  {'A', 8, 13},  {'B', 8, 17},  {'*', 8, 22},  {'/', 8, 26},
    {'4', 11, 5}, {'5', 11, 9}, {'6', 11, 13}, {'7', 11, 17}, {'=', 11, 22}, {'L', 11, 26},
    {'0', 14, 5}, {'1', 14, 9}, {'2', 14, 13}, {'3', 14, 17}, {'!', 14, 22},
};
const KeyLabel* label_of(char key) {
    for (const KeyLabel& l : kLabels)
        if (l.key == key) return &l;
    return nullptr;
}

// The key under the pointer: each key's frame is three cells square around its label.
char key_at(int x, int y) {
    // Pixels become 0-based cells of 8 by 8, while the window constants are 1-based. For x = 352,
    // y = 112 this gives column 44 - 35 = 9 and row 14 - 3 = 11, the "5" key.
    const int col = x / 8 - (kLeft - 1), row = y / 8 - (kTop - 1);  // window position
    for (const KeyLabel& l : kLabels)
        if (row >= l.row - 1 && row <= l.row + 1 && col >= l.col - 1 && col <= l.col + 1) return l.key;
    return 0;
}

}  // namespace

// An empty entry counts as 0; "1F" gives 1 * 16 + 15 = 31.
long double HexCalcEngine::entry_value() const {
    long double v = 0;
    for (char c : number_) v = v * 16.0L + hex_value(c);
    return v;
}

void HexCalcEngine::show_entry() {
    // Zero padded to eight digits: the padding is written out, never left to a format.
    display_ = "> " + std::string(8 - std::min<std::size_t>(number_.size(), 8), '0') + number_ + " <";
}

// Only the display drops the fraction. After 7 / 2 = it shows 00000003, but `result_` stays 3.5,
// so * 2 = then gives 7.
void HexCalcEngine::show_result() { display_ = format("> %08X <", unsigned(low_bits(result_))); }

void HexCalcEngine::clear_number() {
    number_.clear();
    show_entry();
}

// Leaves the display text alone; callers follow it with clear_number or show_result where the
// display must change.
void HexCalcEngine::clear_all() {
    function_ = 0;
    result_ = q_value_ = 0;
    number_.clear();
}

CalcStep HexCalcEngine::digit(char d) {
    // Eight digits fill 32 bits, so a ninth is refused and the entry kept.
    if (number_.size() >= 8) {
        show_entry();
        return {"> Too long <", 5, true, 0};
    }
    if (d == '0' && number_.empty()) {  // leading zeros are not stored
        show_entry();
        return {};
    }
    number_ += d;
    show_entry();
    return {{}, 6, false, d};
}

// Carries out the pending operator on the running result and the entry; `current` is the key that
// caused it and decides whether the sum goes on or ends.
CalcStep HexCalcEngine::apply(char current) {
    CalcStep step;
    q_value_ = entry_value();
    switch (function_) {
    case '*': result_ = q_value_ * result_; break;
    case '+': result_ = q_value_ + result_; break;
    case '-': result_ = result_ - q_value_; break;
    case '/':
        if (q_value_ != 0) {
            result_ = result_ / q_value_;
            break;
        }
        [[fallthrough]];
    default:  // no pending operator, or a division by zero
        step.message = "> Op error <";
        step.beep = true;
        clear_number();
        // With `result_` now 0 the range check below passes, so the step ends as usual with its
        // error message and a zero display.
        clear_all();
        break;
    }
    q_value_ = 0;
    // Too large either way: a negative result beyond 32 bits cannot be shown either.
    if (std::fabs(result_) <= kLargest) {
        // Within a chain the display returns to zeros for the next operand, and the running result
        // stays unseen until "=" or Enter (13).
        if (current != '=' && current != 13) {
            clear_number();
            return step;  // the caller sets the new pending operator
        }
        show_result();
        number_.clear();
        function_ = 0;
        q_value_ = 0;
        shown_result_ = true;
        return step;
    } else {
        step.message = "> Overflow <";
        step.beep = true;
        clear_number();
    }
    clear_all();
    return step;
}

// `shown_result_` is cleared up front and set again by the branches that leave a result on
// display. It decides whether a digit starts a new sum and whether an operator continues from the
// result.
CalcStep HexCalcEngine::press(char key) {
    const bool after_result = shown_result_;
    shown_result_ = false;
    if (is_hex_digit(key)) {
        if (after_result) clear_all();  // a new sum
        return digit(key);
    }
    if (is_operator(key)) {
        CalcStep step;
        q_value_ = entry_value();
        if (after_result) {
            clear_number();  // the result shown is the first operand
        } else if (function_) {
            step = apply(key);
        } else {
            result_ = q_value_;
            clear_number();
        }
        step.flash = key;
        // Set after apply, which still needs the previous operator and may clear it.
        function_ = key;
        return step;
    }
    if (key == '=' || key == 13) {
        if (after_result) {  // the result is already shown
            shown_result_ = true;
            return {};
        }
        CalcStep step = apply(key);
        step.flash = '=';
        return step;
    }
    if (key == '!') {
        // The complement of the result shown, else of the entry; it is a result in its turn.
        const long double operand = after_result ? result_ : entry_value();
        // Clears any pending sum as well, so the operand has to be read first. F followed by "!"
        // gives FFFFFFF0, held as a positive number.
        clear_all();
        result_ = static_cast<long double>(~low_bits(operand));
        show_result();
        shown_result_ = true;
        return {{}, 6, false, '!'};
    }
    if (key == 'L') {
        clear_all();
        clear_number();
        return {{}, 6, false, 'L'};
    }
    shown_result_ = after_result;  // the display, result or entry, comes back as it was
    if (!after_result) show_entry();
    return {"Invalid entry", 5, true, 0};
}

namespace {

class HexCalcWindow {
public:
    explicit HexCalcWindow(SimScreen& s) : scr(s), con(s.con), c(s.colors) {}

    void run() {
        scr.help.set_help_id(45);
        const DialogState before(con);
        draw();
        const bool mouse = con.mouse_present != 0;
        if (mouse) {
            con.m_showcur();
            // The pointer is held inside the window's border: 288 to 512 spans 0-based columns 36
            // to 64, and 32 to 152 on the next line spans rows 4 to 19.
            con.m_setylim(288, 512);
            con.m_setxlim(32, 152);
            con.m_setloc(296, 40);
            put(16, 11, "[ESC]", c.window_hi_lite);
        }
        PointerReader input(con);
        for (;;) {
            const PointerEvent e = input.next();
            char k = 0;
            if (e.key == 0) {
                // The right button closes the window, as does a left click on "[ESC]", whose first
                // character is at 0-based column 46 (x = 368) and row 19.
                if (e.right() || (e.left() && e.y / 8 == 19 && e.x >= 368 && e.x <= 400)) {
                    con.delay(250);
                    break;
                }
                // A click between the keys yields 0 and is ignored, without an error message.
                if (!e.left() || !(k = key_at(e.x, e.y))) continue;
            } else {
                const uint8_t ch = platform::key::chr(e.key);
                if (ch == 27) break;
                k = char(std::toupper(ch));
                if (k == 0) k = 1;  // a key without a character is not one of ours
            }
            show(engine.press(k));
        }
        con.m_hidecur();
        scr.wm.close_window(w);
        // The state saved before drawing is put back once the window is gone.
        before.restore();
        con.hide_cursor();
        scr.help.reset_help_id();
    }

private:
    void put(int row, int col, std::string_view text, uint8_t attr) {
        put_text(con, kTop + row, kLeft + col, text, attr);
    }

    // Here `x` is the window row and `y` the column. The sides are written separately so that the
    // middle cell is left for the label.
    void key_frame(int x, int y) {
        put(x, y, "\xDA\xC4\xBF", c.window_frame);
        put(x + 1, y, "\xB3", c.window_frame);
        put(x + 1, y + 2, "\xB3", c.window_frame);
        put(x + 2, y, "\xC0\xC4\xD9", c.window_frame);
    }

    void draw() {
        w = scr.dialog(kTop, kLeft, kBottom, kRight, true, "Error opening calculator window");
        con.textattr(c.window_character_colors);
        // Unlike put, frame takes screen positions; row 6 inside this box is the display row, kTop
        // + kDisplayRow.
        frame(con, 5, 40, 7, 56);
        put(2, 22, "HexCalc", c.window_frame);
        for (const KeyLabel& l : kLabels) {
            key_frame(l.row - 1, l.col - 1);
            put(l.row, l.col, std::string(1, l.key), c.window_character_colors);
        }
        put(16, 5, "Press [ESC] when done", c.window_frame);
        put(kDisplayRow, 6, engine.display(), c.window_character_colors);
        con.locate(kTop + kDisplayRow, kLeft + 17);
        con.hide_cursor();
    }

    void flash(char key) {
        const KeyLabel* l = label_of(key);
        // A key without a label on the pad has nothing to light.
        if (!l) return;
        put(l->row, l->col, std::string(1, key), c.hi_lite);
        con.delay(150);
        put(l->row, l->col, std::string(1, key), c.window_character_colors);
    }

    void show(const CalcStep& step) {
        if (step.beep) con.bloop();
        if (step.flash) flash(step.flash);
        if (!step.message.empty()) {
            put(kDisplayRow, step.message_col, step.message, c.window_character_colors);
            con.delay(1000);
            // Thirteen blanks from column 5 cover the longest message, "Invalid entry", before the
            // display is written again from column 6.
            put(kDisplayRow, 5, std::string(13, ' '), c.window_character_colors);
        }
        put(kDisplayRow, 6, engine.display(), c.window_character_colors);
    }

    SimScreen& scr;
    Console& con;
    const Colors& c;
    HexCalcEngine engine;
    int w = -1;
};

}  // namespace

// Returns when the user closes the window; each call starts with a new engine, so no sum carries
// over.
void four_banger(SimScreen& scr) { HexCalcWindow(scr).run(); }

}  // namespace korvu::ui
