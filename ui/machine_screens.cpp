// The screens drawn from the machine's data: the load map, the on-chip register map, the
// memory check at allocation, the forced-interrupt menu and the simulated interrupt prompt.
#include <cctype>

#include "cpu/machine.h"
#include "ui/frame.h"
#include "ui/sim_screen.h"

namespace korvu::ui {

// Each row stands for 4K of addresses and each of its sixteen cells for 256 bytes: `map[4][5]` is
// the sixth cell of the row labelled 4000, for 4500-45FF. Loaded cells get the attribute's 0x80
// bit, the one the memory dump uses for blinking.
void SimScreen::memmap() {
    if (!machine) return;
    help.set_help_id(52);
    const uint16_t saved_attr = con.attr;
    const int w = dialog(2, 30, 23, 58, true, "Insufficient memory for window load");
    wm.locate_window(w, 1, 6);
    wm.print_window(w, "KORVU Memory Map");
    for (int h = 0; h < 16; ++h) {
        wm.locate_window(w, h + 3, 2);
        wm.print_window(w, format("  %04X   ", h * 0x1000));
        for (int p = 0; p < 16; ++p) {
            const bool loaded = machine->map[h][p];
            wm.color_window(w, uint8_t(colors.window_character_colors | (loaded ? 0x80 : 0)));
            wm.print_window(w, std::string(1, char(loaded ? 254 : 249)));
        }
        // Without this the address label of the next row would take the attribute of the last
        // cell, blinking if that cell was loaded.
        wm.color_window(w, colors.window_character_colors);
    }
    wm.color_window(w, colors.window_hi_lite);
    wm.locate_window(w, 20, 2);
    wm.print_window(w, "<Press a key to continue>");
    con.read_key();
    help.reset_help_id();
    wm.close_window(w);
    con.attr = saved_attr;
}

void SimScreen::reg_map() {
    if (!machine) return;
    help.set_help_id(51);
    const uint16_t saved_attr = con.attr;
    con.attr = colors.window_frame;
    const int w = wm.open_window(3, 10, 18, 50, true);
    if (w < 0) fatal("Insufficient memory to open I/O window");
    // Row 18 is the window's bottom edge, so the prompt is written over the frame through the
    // console, in the frame's colour, and not as window text.
    con.locate(18, 14);
    con.qprintf("<Press a key for the next screen>");
    wm.color_window(w, colors.window_character_colors);
    wm.locate_window(w, 0, 5);
    wm.print_window(w, "<KORVU: On-chip Register Map>");
    // All the pages are fetched before the first is shown, so paging does not read the registers
    // again.
    const auto pages = machine->reg_map_pages();  // read in supervisor mode by the machine
    for (size_t page = 0; page < pages.size(); ++page) {
        int row = 2;
        for (const std::string& line : pages[page]) {
            wm.locate_window(w, row++, 4);
            wm.print_window(w, line);
        }
        if (platform::key::chr(con.read_key()) == 27) break;
        if (page + 1 < pages.size()) wm.cls_window(w);
    }
    help.reset_help_id();
    wm.close_window(w);
    con.attr = saved_attr;
}

// Works as a pair of calls: true opens the window and returns with it still up and the help topic
// set, false takes both away. The window number is kept in memory_check_window between them, with
// -1 for none, so a second false closes no window twice.
void SimScreen::memory_check_screen(bool shown) {
    if (shown) {
        con.textattr(colors.char_colors);
        con.clrscr();
        help.set_help_id(20);
        header();
        con.locate(10, 1);
        memory_check_window = dialog(10, 26, 14, 55, true, "Window manager: insufficient memory");
        wm.locate_window(memory_check_window, 2, 7);
        wm.print_window(memory_check_window, "Checking memory...");
        con.hide_cursor();
        // No key is read here, so the message is sent to the terminal now for the work that
        // follows.
        con.platform.refresh();
        return;
    }
    if (memory_check_window >= 0) wm.close_window(memory_check_window);
    memory_check_window = -1;
    wm.clear_line_memory();
    help.reset_help_id();
}

namespace {
// The numbering runs down the left column and then down the right. The order is not just for show:
// sim_interrupt works out the vector address from an entry's number, so moving a text would make
// its key force another interrupt.
constexpr const char* kInterruptMenu[10] = {
    "1) SCI Serial System        B) Timer IC 3",
    "2) SPI Xfer Complete        C) Timer IC 2",
    "3) PACC Input Edge          D) Timer IC 1",
    "4) PACC Overflow            E) Real Time Int",
    "5) Timer Overflow           F) IRQ",
    "6) Timer OC 5               G) XIRQ",
    "7) Timer OC 4               H) SWI",
    "8) Timer OC 3               I) Illegal OpCode",
    "9) Timer OC 2               J) COP Failure",
    "A) Timer OC 1               K) COP Monitor Failure",
};

// The menu choice of a key: 1-9 and A-K (either case) are 1-20; 0 for any other key.
int interrupt_choice(uint8_t ch) {
    if (ch >= '1' && ch <= '9') return ch - '0';
    const int up = std::toupper(ch);
    if (up >= 'A' && up <= 'K') return up - 'A' + 10;
    return 0;
}
}  // namespace

void SimScreen::sim_interrupt() {
    if (!machine) return;
    help.set_help_id(47);
    const uint16_t saved_attr = con.attr;
    const int w = dialog(4, 15, 19, 75, true, "Window manager error: sim_int");
    wm.locate_window(w, 1, 23);
    wm.print_window(w, "< Interrupts >");
    for (int i = 0; i < 10; ++i) {
        wm.locate_window(w, 3 + i, 5);
        wm.print_window(w, kInterruptMenu[i]);
    }
    wm.locate_window(w, 15, 7);
    wm.print_window(w, "< Select an Interrupt 1-K, or press [ESC] >");
    int choice = 0;
    // A key outside the menu beeps and asks again, so `choice` is still 0 after the loop only when
    // Esc ended it.
    for (;;) {
        const uint8_t ch = platform::key::chr(con.read_key());
        if (ch == 27) break;
        choice = interrupt_choice(ch);
        if (choice) break;
        con.bloop();
    }
    // Vectors are two bytes apart, starting at FFD6 for choice 1. F is choice 15 and gives FFD6 +
    // 28 = FFF2, the IRQ entry; K is choice 20 and gives FFFC.
    if (choice) machine->force_interrupt(uint16_t(0xFFD6 + 2 * (choice - 1)));
    wm.close_window(w);
    help.reset_help_id();
    con.attr = saved_attr;
}

void SimScreen::do_int() {
    // Runs before the cells under the box are saved; anything it drew later would be lost when
    // they are put back.
    if (before_interrupt_prompt) before_interrupt_prompt();  // the state the prompt is about
    std::vector<Cell> under;
    // gettext and puttext take left, top, right, bottom, while frame takes top, left, bottom,
    // right: both calls here mean rows 9-13 and columns 12-30.
    if (!con.gettext(12, 9, 30, 13, under)) fatal("Alloc #17 failure");
    const uint8_t saved = con.text_attribute();
    con.textattr(colors.window_frame);
    frame(con, 9, 12, 13, 30);
    con.textattr(colors.window_character_colors);
    for (int r = 10; r < 13; ++r) {
        con.gotoxy(13, r);
        con.cputs(std::string(17, ' '));
    }
    con.gotoxy(14, 10);
    con.cputs("Press a key to");
    con.gotoxy(14, 11);
    con.cputs("simulate a CPU");
    con.gotoxy(17, 12);
    con.cputs("Interrupt");
    con.read_key();
    if (on_interrupt_logged) on_interrupt_logged(" <<< Interrupt Received >>>\n");
    con.textattr(saved);
    if (!con.puttext(12, 9, 30, 13, under)) fatal("Alloc #18 failure");
}

}  // namespace korvu::ui
