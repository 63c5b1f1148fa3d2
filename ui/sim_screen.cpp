// The furniture of the simulator screen: title line, code window frame, register window,
// global data window, clock panel and the character logo.
#include "ui/sim_screen.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "cpu/machine.h"

namespace korvu::ui {

namespace {
// Draws the lasting parts of the simulator screen and keeps them in step with the machine, which
// may be absent. Most drawing sets an attribute, then a position, then prints, so the order of
// those calls decides the colours. The clock and the global data window are tied together:
// display_clock uses a panel of its own unless the data window is open, and then writes on that
// window's border. Remembered state, such as the last clock reading and the last block of memory,
// lets the refresh methods skip drawing when nothing has changed.
constexpr int kBorderClockColumn = 55;  // the clock on the global data window's border
}  // namespace

// The result fills nine cells up to very large counts, so a shorter text covers the one before it:
// 1,234,567,890 cycles give "1234.6M" with two blanks in front.
std::string cycle_count_text(int64_t cycles) {
    if (cycles <= 999'999'999) return format("%09lld", static_cast<long long>(cycles));
    const double c = double(cycles);
    // The limit allows for rounding: just below it the text is "999999.9M", nine characters, while
    // at it %.1f would round up to "1000000.0M", which is ten.
    if (c < 999'999.95e6) return format("%9s", format("%.1fM", c / 1e6).c_str());
    return format("%9s", format("%.1fG", c / 1e9).c_str());
}

// All three forms are 17 characters long with the timing mark last. start_stop_clock rewrites that
// mark alone, at a fixed column, so a change of width here must be carried over there.
std::string clock_text(double ms, bool timing) {
    constexpr char kMicro = char(230);  // CP437
    const char mark = timing ? char(15) : ' ';
    // Half a millisecond reads 500.00 microseconds. Zero is kept out of this form and shows as ms.
    if (ms != 0 && std::fabs(ms) < 1.0) return format(" %11.2f %cs %c", ms * 1000.0, kMicro, mark);
    // 99999999.99 just fills the eleven cells; from .995 on, rounding would need a twelfth, so the
    // text changes to seconds.
    if (std::fabs(ms) < 99'999'999.995) return format(" %11.2f ms %c", ms, mark);
    return format(" %11.2f s  %c", ms / 1000.0, mark);
}

SimScreen::SimScreen(platform::Platform& p, const Colors& c)
    : con(p), wm(con, c), colors(c), help_panel(p, c) {
    // The three hooks capture this, so the object must stay at its address once built.
    con.message = [this](std::string_view s) { stat_write(s); };
    wm.fatal = [this](std::string_view s) { fatal(s); };
    p.help_request = [this] { help_panel.open_help_panel(help.help_id); };
}

// The help hook sits in the caller's Platform and would otherwise go on pointing at a destroyed
// screen. The other two hooks belong to members and end with them.
SimScreen::~SimScreen() { con.platform.help_request = nullptr; }

// The border takes the attribute set before opening, and the inside gets its own colours
// afterwards. con.attr stays changed, so a caller that needs the old one saves it first.
int SimScreen::dialog(int top, int left, int bottom, int right, bool shadow, std::string_view failure) {
    con.attr = colors.window_frame;
    const int w = wm.open_window(top, left, bottom, right, shadow);
    if (w < 0) fatal(failure);
    wm.color_window(w, colors.window_character_colors);
    return w;
}

Console::Line SimScreen::ask(int w, int row, int col, std::string_view prompt, std::string& text, int size,
                             Console::Accept accept, int input_col) {
    // The question's line is blanked to the window's side, then asked.
    if (wm.is_open(w)) {
        // Blanks from col up to the cell before the right frame: with left 12, right 68 and col 2
        // that is 54 cells, window columns 2 to 55.
        const Win& win = wm._screen[std::size_t(w)];
        wm.locate_window(w, row, col);
        wm.print_window(w, std::string(std::size_t(std::max(win.right - win.left - col, 0)), ' '));
    }
    wm.locate_window(w, row, col);
    wm.print_window(w, prompt);
    // A positive input_col sets the typing place apart from the prompt's end.
    if (input_col > 0) wm.locate_window(w, row, input_col);
    con.attr = colors.window_character_colors;
    con.show_cursor();
    // field_width measures from the cursor, so the cursor must already stand where typing begins.
    // The cursor is left visible for the caller to hide.
    return con.igets(text, size, accept, field_width(w));
}

// With the right frame at column 68 and the cursor at 0-based column 19, 68 - 1 - 19 leaves 48
// cells, screen columns 20 to 67. A window that is not open gives 0.
int SimScreen::field_width(int w) {
    if (!wm.is_open(w)) return 0;
    // Screen columns are 1-based, the cursor's 0-based: the cells before the right frame.
    return std::max(wm._screen[std::size_t(w)].right - 1 - con.getcursor().col, 0);
}

void SimScreen::highlight(int w, int row, int col, std::string_view text) {
    if (!wm.is_open(w)) return;
    // The window's colour is changed only for this one print and then put back, so later text in
    // the window is not highlighted.
    const uint8_t was = wm._screen[std::size_t(w)].attribute;
    wm.color_window(w, colors.window_hi_lite);
    wm.locate_window(w, row, col);
    wm.print_window(w, text);
    wm.color_window(w, was);
}

// Gives one digit's share of the number. A bad character beeps, reports and counts as 0, so the
// caller still gets a number. The position must lie inside the text, as it is not checked.
int SimScreen::atoh(std::string_view text, std::size_t position, int weight) {
    const int ch = std::toupper(static_cast<unsigned char>(text[position]));
    if (ch >= '0' && ch <= '9') return (ch - '0') * weight;
    if (ch >= 'A' && ch <= 'F') return (ch - 'A' + 10) * weight;
    con.bloop();
    stat_write(format("ERROR: Bad hexadecimal value entered, only use 0%cF", 29));
    return 0;
}

// Adds the digits by weight: "1F" is 1 * 16 + 15 * 1 = 31. An empty text or one over four digits
// returns 0 without a message, which looks the same as a typed 0, so address_of checks the length
// before calling.
uint16_t SimScreen::convert(std::string_view text) {
    const std::size_t n = text.size();
    if (n < 1 || n > 4) return 0;
    int value = 0;
    for (std::size_t i = 0; i < n; ++i) value += atoh(text, i, 1 << (4 * (n - 1 - i)));
    return uint16_t(value);
}

void SimScreen::header() {
    con.locate(25, 4);
    con.attr = colors.hi_lite;
    con.qprintf(format("KORVU - Motorola 68HC11 Instruction Simulator %s", kVersion));
    con.attr = colors.char_colors;
    // The execution mode, beside it: chip-exact sessions say so (classic ones as ever).
    const bool exact = machine && machine->exact();
    // A mode other than single-chip is named instead (the width left beside the title is 20).
    const std::string label = !exact                                     ? ""
                              : machine->board_evb                       ? "[chip-exact, EVB]"
                              : machine->chip_mode != ChipMode::single ? std::string("[exact: ") + chip_mode_name(machine->chip_mode) + "]"
                                                                         : "[chip-exact]";
    con.locate(25, 60);
    con.attr = colors.hi_lite;
    con.qprintf(label);
    // What is left of a longer label (a session restored over another): the session's background.
    con.attr = 0x31;
    // Covers only the cells by which the old label was longer: going from "[chip-exact, EVB]" to
    // "[chip-exact]" repaints 17 - 12 = 5. It relies on mode_shown still holding the old length,
    // which is why that is updated last.
    if (int(label.size()) < mode_shown) con.h_bar(mode_shown - int(label.size()), 176);
    con.attr = colors.char_colors;
    mode_shown = int(label.size());
}

void SimScreen::mwindow() {
    con.attr = colors.frame_colors;
    wm.right_margin = 79;
    wm.code = wm.open_window(2, 3, 22, 80, false);
    if (wm.code < 0) fatal("Failure opening code window");
    wm.color_window(wm.code, colors.char_colors);
    wm.cls_window(wm.code);
    // The divider between address and instruction columns: a joint in the top border, 19 cells for
    // rows 3 to 21, and a joint in the bottom border at row 22.
    con.locate(2, 11);
    con.qprint(209);
    con.locate(3, 11);
    con.v_bar(19, 179);
    con.locate(22, 11);
    con.qprint(207);
    con.attr = colors.hi_lite;
    con.locate(2, 30);
    con.qprintf("< Instruction Window >");
    con.attr = colors.char_colors;
}

void SimScreen::reg_display() {
    wm.reg = wm.open_window(reg_tx, reg_ty, reg_bx, reg_by, false);
    if (wm.reg < 0) fatal("Failure opening register window");
    display_registers();
}

void SimScreen::display_registers() {
    // Lets callers refresh at any time, even before the register window has been opened.
    if (!wm.is_open(wm.reg)) return;
    const int w = wm.reg;
    uint8_t a = 0, b = 0, cc = 0;
    uint16_t x = 0, y = 0, sp = 0, pc = 0;
    long long cycles = 0;
    // Without a machine the zeros set above are shown.
    if (machine) {
        a = machine->a, b = machine->b, cc = machine->cc;
        x = machine->x, y = machine->y, sp = machine->sp, pc = machine->pc;
        cycles = machine->cycles;
    }
    const std::string rule(11, char(196));
    auto at = [&](int row, int col, const std::string& s) {
        wm.locate_window(w, row, col);
        wm.print_window(w, s);
    };
    at(1, 2, format("PC: %04X", pc));
    at(2, 1, rule);
    at(3, 2, format("SP: %04X", sp));
    at(4, 1, rule);
    at(5, 3, format("A: %02X", a));
    at(6, 3, format("B: %02X", b));
    // D is A and B side by side: A = 12 and B = 34 in hex show as 1234.
    at(7, 3, format("D: %04X", a * 256 + b));
    at(8, 1, rule);
    at(9, 3, format("X: %04X", x));
    at(10, 3, format("Y: %04X", y));
    at(11, 1, rule);
    at(12, 2, "SXHI NZVC");
    at(13, 2, format("%d%d%d%d %d%d%d%d", cc >> 7 & 1, cc >> 6 & 1, cc >> 5 & 1, cc >> 4 & 1,
                     cc >> 3 & 1, cc >> 2 & 1, cc >> 1 & 1, cc & 1));
    at(14, 1, rule);
    at(15, 2, format("Cycles %c=", 17));
    at(16, 2, cycle_count_text(cycles));
}

// --- global data window ------------------------------------------------------------------

namespace {
// An EEPROM byte still being programmed: shown as "XX " and character 237. Kept apart from
// a byte whose value really is 237.
constexpr uint16_t kUnavailable = 0x100 | 237;
}  // namespace

std::optional<uint16_t> SimScreen::address_of(std::string_view text) {
    // Labels go first, so a label spelt like a hex number, such as ADD, wins over the number.
    if (label_address)
        if (const auto at = label_address(text)) return at;
    if (!text.empty() && text[0] == '$') text.remove_prefix(1);
    const bool digits = std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(uint8_t(c)) != 0; });
    // The empty test is needed because all_of is true for no characters, as after a lone "$". With
    // length and digits checked here, convert cannot meet input it would turn into a misleading 0.
    if (!text.empty() && text.size() <= 4 && digits) return convert(text);
    con.bloop();
    stat_write(format("No label or address '%.40s'", std::string(text).c_str()));
    return std::nullopt;
}

// Returns 1 with b_address set, or 0 with block_enabled cleared. Success leaves block_enabled as
// it was, so showing the block is up to the caller.
int SimScreen::block_define() {
    help.set_help_id(41);
    const int w = dialog(10, 32, 14, 68, false, "Window manager: block_def");
    con.locate(10, 37);
    con.qprintf("< Set Global Data Address >");
    std::string text;
    const Console::Line how = ask(w, 2, 3, "Enter start address :> ", text, kAddressField, Console::Accept::address);
    // Esc and an empty line skip address_of, so giving up causes no beep or error message.
    const auto at = how == Console::Line::escape || text.empty() ? std::nullopt : address_of(text);
    if (!at) {
        block_enabled = false;
        wm.close_window(w);
        con.hide_cursor();
        help.reset_help_id();
        return 0;
    }
    b_address = *at;
    wm.close_window(w);
    con.hide_cursor();
    help.reset_help_id();
    return 1;
}

void SimScreen::draw_global_lines() {
    for (int line = 0; line < 2; ++line) {
        // The cast wraps past the top of memory: with b_address at FFF8 the second line starts at
        // 0008.
        const uint16_t base = uint16_t(b_address + 16 * line);
        std::string hex = format("%04X> ", base);
        std::string chars;
        for (int i = 0; i < 16; ++i) {
            const uint16_t v = global_stack[size_t(16 * line + i)];
            // Must be tested before formatting, since the marker lies above a byte's range and
            // %02X would print three digits and shift the row.
            if (v == kUnavailable) {
                hex += "XX ";
                chars += char(237);
            } else {
                hex += format("%02X ", v);
                chars += (v < 32 || v > 126) ? '.' : char(v);
            }
        }
        wm.locate_window(global, line + 1, 2);
        wm.print_window(global, hex);
        // The address takes 6 cells and the bytes 48, so hex fills columns 2 to 55 and the
        // characters start after a blank.
        wm.locate_window(global, line + 1, 57);
        wm.print_window(global, chars);
    }
}

namespace {
std::array<uint16_t, 32> read_block(Machine& m, uint16_t from) {
    std::array<uint16_t, 32> out{};
    for (int i = 0; i < 32; ++i) {
        const uint16_t loc = uint16_t(from + i);
        // The entry for an EEPROM byte is compared with the cycle count: while it lies ahead of
        // the present cycle, the byte is shown as unavailable. The modulo keeps the index inside
        // the array.
        if (m.in_eeprom(loc) && m.eeprom[size_t(loc - m.eep_base) % m.eeprom.size()] > m.cycles)
            out[size_t(i)] = kUnavailable;
        else
            out[size_t(i)] = m.peek(loc);
    }
    return out;
}
}  // namespace

void SimScreen::block_display() {
    if (!block_enabled) return;
    con.attr = colors.char_colors;
    global = wm.open_window(20, 3, 23, 79, true);
    if (global < 0) fatal("Window manager: block_display");
    // Removes the clock's own panel, which shares rows with this window, and forgets the last
    // reading, so that display_clock below draws afresh on the border.
    blank_clock();
    con.attr = colors.hi_lite;
    con.locate(20, 31);
    con.qprintf("< Global Data Window >");
    con.attr = colors.char_colors;
    if (machine) global_stack = read_block(*machine, b_address);
    draw_global_lines();
    display_clock();  // on the new window's border
    con.hide_cursor();
}

// Draws whether or not the bytes changed, for when the screen itself needs restoring;
// global_block_refresh is the one that compares first.
void SimScreen::redraw_global_block() {
    if (!wm.is_open(global) || !machine) return;
    global_stack = read_block(*machine, b_address);
    draw_global_lines();
}

void SimScreen::global_block_refresh() {
    if (!wm.is_open(global) || !machine) return;
    const auto now = read_block(*machine, b_address);
    // Unchanged memory costs a read and a comparison but no drawing.
    if (now == global_stack) return;
    // Stored before drawing, because draw_global_lines takes its bytes from global_stack.
    global_stack = now;
    blank_clock();
    draw_global_lines();
}

// --- clock panel -------------------------------------------------------------------------

void SimScreen::display_clock() {
    // The time is in milliseconds, cycles since cycle_start over clock_freq * 1000: with a
    // clock_freq of 2, 4000 cycles read 2.00 ms.
    elapsed = 0;
    // A stopped clock that is already on screen keeps its last reading, since elapsed is 0 here
    // and drawing would overwrite it.
    if ((halt_clock_flag && clock_display_on) || !clock_enabled) return;
    // Over the global data window the panel would hide its lines: the clock then sits on that
    // window's bottom border.
    const bool on_border = wm.is_open(global);
    if (on_border && clock_panel != -1) blank_clock();
    if (!on_border && !clock_display_on && clock_panel == -1) {
        con.attr = colors.window_frame;
        clock_panel = wm.open_window(22, 60, 24, 79, true);
        if (clock_panel < 0) fatal("Clock window initialisation failure");
        wm.locate_window(clock_panel, 0, 6);
        wm.print_window(clock_panel, " Clock ");
        wm.color_window(clock_panel, colors.window_character_colors);
        // Column 14 is where clock_text puts its unit, after one blank, eleven cells of number and
        // another blank.
        wm.locate_window(clock_panel, 1, 14);
        wm.print_window(clock_panel, "ms");
        last_shown = 0;  // so a time of zero leaves "ms" alone until there is one to show
    }
    clock_display_on = true;
    // A frequency from a damaged configuration must not show inf or nan.
    if (!halt_clock_flag && machine && machine->clock_freq > 0)
        elapsed = double(machine->cycles - cycle_start) / (double(machine->clock_freq) * 1000.0);
    // The place is compared as well as the time, so the same reading is drawn again when the clock
    // moves between panel and border.
    if (elapsed == last_shown && on_border == clock_on_border_) return;
    if (on_border) {
        const uint16_t saved = con.attr;
        con.attr = colors.hi_lite;
        con.locate(23, kBorderClockColumn);
        con.qprintf("<" + clock_text(elapsed, !halt_clock_flag) + " >");
        con.attr = saved;
    } else if (wm.is_open(clock_panel)) {
        wm.locate_window(clock_panel, 1, 1);
        wm.print_window(clock_panel, clock_text(elapsed, !halt_clock_flag));
    }
    clock_on_border_ = on_border;
    last_shown = elapsed;
}

// The -1 in last_shown matches no time from zero up, so the next display_clock is sure to draw.
// With the clock on the border there is no panel to close, and only this state is reset.
void SimScreen::blank_clock() {
    clock_display_on = false;
    last_shown = -1;
    if (clock_panel == -1) return;
    wm.close_window(clock_panel);
    clock_panel = -1;
}

// Hiding touches neither cycle_start nor halt_clock_flag, so a running clock shown again also
// counts the cycles that passed while it was hidden.
void SimScreen::manage_clock_display() {
    if (clock_enabled) {
        blank_clock();
        clock_display_on = false;
        clock_enabled = false;
    } else {
        clock_enabled = true;
        display_clock();
    }
}

void SimScreen::start_stop_clock() {
    const long long cycles = machine ? machine->cycles : 0;
    const bool panel = wm.is_open(clock_panel);
    if (panel) wm.locate_window(clock_panel, 1, 17);
    if (halt_clock_flag) {
        // The origin is taken on the first start only. Stopping and starting again keeps it, until
        // reset_clock moves it.
        if (!cycle_start_set) {
            cycle_start = cycles;
            cycle_start_set = true;
        }
        halt_clock_flag = false;
        if (panel) wm.print_window(clock_panel, std::string(1, char(15)));
    } else {
        halt_clock_flag = true;
        if (panel) wm.print_window(clock_panel, " ");
    }
    if (clock_display_on && clock_on_border_ && wm.is_open(global)) {  // the mark in the border's text
        const uint16_t saved = con.attr;
        con.attr = colors.hi_lite;
        // The border text begins with "<" at column 55 and clock_text at 56, so its 17th
        // character, the mark, is at 72.
        con.locate(23, kBorderClockColumn + 17);
        con.qprint(halt_clock_flag ? ' ' : 15);
        con.attr = saved;
    }
    if (wm.is_open(wm.code)) {
        wm.scroll_window(wm.code, 1, 0);
        wm.locate_window(wm.code, 20, 1);
        wm.print_window(wm.code, format(" ***** %c Clock timing %sabled @ %09lld cycles", 179,
                                        halt_clock_flag ? "dis" : "en", cycles));
    }
}

void SimScreen::reset_clock() {
    cycle_start = machine ? machine->cycles : 0;
    // Marks the origin as taken, so the next start keeps this one rather than setting its own.
    cycle_start_set = true;
    display_clock();
    stat_write("The clock (instruction timer) has been reset");
}

// --- character logo ----------------------------------------------------------------------

namespace {
// The product name, seven rows tall, drawn in character 176 where a '#' stands.
constexpr const char* kBanner[7] = {
    "#    #    ####    #####    #    #   #    #",
    "#   #    #    #   #    #   #    #   #    #",
    "#  #     #    #   #    #   #    #   #    #",
    "###      #    #   #####    #    #   #    #",
    "#  #     #    #   #  #      #  #    #    #",
    "#   #    #    #   #   #     #  #    #    #",
    "#    #    ####    #    #     ##      ####",
};
constexpr uint8_t kChipColours[7] = {1, 2, 3, 4, 5, 6, 7};

// gotoxy takes column then row, the reverse of locate. The top and bottom pins fill columns 3 to
// 14, between the side pins at 2 and 15. The colour is whatever the caller has set, and drawing
// again at the same cells recolours the chip.
void chip(Console& con) {
    con.gotoxy(3, 16);
    for (int i = 0; i < 6; ++i) {
        con.putch(193);
        con.putch(196);
    }
    for (int row = 17; row <= 21; ++row) {
        con.gotoxy(2, row);
        con.putch(180);
        con.gotoxy(15, row);
        con.putch(195);
    }
    con.gotoxy(3, 22);
    for (int i = 0; i < 6; ++i) {
        con.putch(194);
        con.putch(196);
    }
    con.gotoxy(5, 18);
    con.cputs("Motorola");
    con.gotoxy(8, 19);
    con.cputs("MC");
    con.gotoxy(6, 20);
    con.cputs("68HC11");
}
}  // namespace

void SimScreen::char_logo() {
    help.set_help_id(1);
    const uint8_t saved = con.text_attribute();
    con.clrscr();
    con.hide_cursor();
    con.textattr(10);
    for (int i = 0; i < 7; ++i) {
        con.gotoxy(15, 6 + i);
        for (const char* p = kBanner[i]; *p; ++p) con.putch(*p == '#' ? 176 : ' ');
    }
    con.textattr(4);
    con.gotoxy(20, 17);
    con.cputs("A Motorola 68HC11 Micro-controller Simulator");
    con.gotoxy(36, 18);
    con.cprintf("Version %s", kVersion);
    con.textattr(11);
    con.gotoxy(28, 23);
    con.cputs("Press a key to start KORVU");
    // The colour steps on the clock: mouse reports that wake the wait do not hurry it.
    int64_t next_step = con.platform.now_ms();
    // peek_key leaves the key waiting, and the read after the loop removes it so that it does not
    // act on the next screen. As next_step starts at the present time, the chip appears on the
    // first pass.
    for (int step = 0; con.peek_key() == 0;) {
        if (con.platform.now_ms() >= next_step) {
            con.textattr(kChipColours[step]);
            chip(con);
            step = (step + 1) % 7;
            next_step += 300;
            // Adding 300 to the due time keeps an even beat; after a long delay the beat restarts
            // from now instead of rushing through missed steps. A step due at 1000 but reached at
            // 1450 would next be due at 1300, so it becomes 1750.
            if (next_step <= con.platform.now_ms()) next_step = con.platform.now_ms() + 300;
        }
        con.platform.wait_input(int(next_step - con.platform.now_ms()));
    }
    con.read_key();
    con.textattr(saved);
    help.reset_help_id();
}

}  // namespace korvu::ui
