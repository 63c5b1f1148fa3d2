// The simulator screen and its two message channels.
//
// The fixed furniture of a session (title line, code window frame, register window, global
// data window, clock panel), the start-up character logo, the self-closing message box
// `stat_write` and the error panel `error_panel`, and the screens drawn from machine data
// (memory map, register map, memory check, interrupt menu, interrupt prompt). It is the
// machine's Host: everything the machine reports appears here.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cpu/host.h"
#include "ui/colors.h"
#include "ui/console.h"
#include "ui/help_context.h"
#include "ui/help_panel.h"
#include "ui/windows.h"

namespace korvu {
class Machine;
}

namespace korvu::ui {

// The text of file_panel: `what`, the name in quotes over up to three lines (a longer one keeps
// its end), the reason.
std::string file_panel_text(std::string_view what, std::string_view path, std::string_view reason);

inline constexpr const char* kVersion = KORVU_VERSION;

// The cycle count in the register window's nine places: "000012345" up to 999,999,999, then
// shorter ("1234.5M", "12345.6G").
std::string cycle_count_text(int64_t cycles);
// The clock panel's line for an elapsed time in milliseconds: " %11.2f ms" with the timing
// mark, in microseconds below a millisecond, in seconds where milliseconds would not fit.
std::string clock_text(double ms, bool timing);

// Thrown by a test's exit action, so that "the program ends" can be observed.
struct ProgramEnded {
    int status;
};

class SimScreen : public Host {
public:
    SimScreen(platform::Platform& p, const Colors& colors);
    ~SimScreen() override;
    SimScreen(const SimScreen&) = delete;
    SimScreen& operator=(const SimScreen&) = delete;

    Console con;
    WindowManager wm;
    const Colors& colors;
    HelpContext help;
    HelpPanel help_panel;  // F1 shows `help`'s topic in it, wherever the program looks at input
    int changed_dir = 0;  // directory changes made in this run (the picker's start folder)
    Machine* machine = nullptr;  // the simulated chip, while a session has one

    // --- what ending the program from the error panel does, in order --------------------
    struct EndHooks {
        std::function<void()> release_memory;      // simulated memory (default: the machine's)
        std::function<void()> close_files;         // every open file (logs, listing)
        std::function<std::string()> status_report;  // the execution status report text
        std::function<void()> restore_system;      // what start-up hooked or changed
        // Leaves the program; the default puts the terminal back and exits.
        std::function<void(int status)> exit;
    };
    EndHooks end;
    // Ends the program in order with `status` (never returns).
    [[noreturn]] void end_program(int status, bool with_report);

    // Sees every message as it is shown: the text and the panel type (-1 for stat_write).
    // Tests record the messages through it.
    std::function<void(std::string_view, int)> observe;
    // While the program runs (run, trace, step over) messages do not wait: each stays up for its
    // time while execution goes on, until it expires or the next one takes its place.
    bool messages_wait = true;
    void expire_message(bool now = false);  // closes a message left up once its time is over
    int64_t message_ms_left();              // 0 when no message is left up
    // Around a scroll of the window under it: takes a message left up off the screen (false
    // when there is none) and puts it back.
    bool lift_message();
    void drop_message();
    // Messages shown so far: a run looks at the keyboard after each, so a program that keeps
    // raising messages can still be stopped at once.
    uint64_t messages_shown = 0;

    // --- notifications from the machine that other screens handle -----------------------
    std::function<void()> on_watch_upd;                        // redraw the watch window
    std::function<void(std::string_view)> on_interrupt_logged;  // " <<< Interrupt Received >>>\n"
    std::function<void()> on_memory_released;                  // listing index, disk log
    std::function<void()> before_interrupt_prompt;             // refresh the register window

    // --- Host ----------------------------------------------------------------------------
    void stat_write(std::string_view text) override;
    bool error_panel(std::string_view message, PanelKind kind) override;
    void bloop() override { con.bloop(); }
    void wait_key() override { con.read_key(); }
    void watch_upd() override {
        if (on_watch_upd) on_watch_upd();
    }
    void watched_write(uint16_t loc) override {
        if (on_watched_write) on_watched_write(loc);
        watch_upd();
    }
    std::function<void(uint16_t)> on_watched_write;  // for the data breakpoints
    void global_block_refresh() override;
    void do_int() override;
    // The serial port: what the program sends goes to `sci_sink` (while a session listens), and
    // its receiver takes the keys of `sci_keys`, oldest first.
    std::function<void(uint8_t)> sci_sink;
    std::deque<uint8_t> sci_keys;
    void sci_transmit(uint8_t byte) override {
        if (sci_sink) sci_sink(byte);
    }
    bool sci_receive(uint8_t& byte) override {
        if (sci_keys.empty()) return false;
        byte = sci_keys.front();
        sci_keys.pop_front();
        if (on_sci_received) on_sci_received(byte);
        return true;
    }
    std::function<void(uint8_t)> on_sci_received;  // a byte the receiver took (for the history)
    void memory_check_screen(bool shown) override;
    void memory_released() override {
        if (on_memory_released) on_memory_released();
    }
    // The error panel of any type, as the error_panel procedure takes it.
    bool error_panel(std::string_view message, int level);
    // A file that could not be read or written: what failed, the file's name and the system's
    // reason on a notice, until a key.
    void file_panel(std::string_view what, std::string_view path, std::string_view reason);

    // --- addresses typed -----------------------------------------------------------------
    // The characters an address field takes: a label's, not only four digits.
    static constexpr int kAddressField = 33;
    // The address of a label, when the session has a program with labels.
    std::function<std::optional<uint16_t>(std::string_view)> label_address;
    // A typed address: a label, "$" and hexadecimal digits, or 1 to 4 hexadecimal digits (a bad
    // digit is reported and counts as 0). Nothing, after a message, for text that is neither.
    std::optional<uint16_t> address_of(std::string_view text);

    // --- dialogs -------------------------------------------------------------------------
    // Opens a dialog window: frame in window_frame, text in window_character_colors. A window
    // that cannot be opened ends the program with `failure`, naming the dialog.
    int dialog(int top, int left, int bottom, int right, bool shadow, std::string_view failure);
    // Asks for a line at (row, col) of window `w` after `prompt`, taking at most size - 1
    // characters (more are dropped with a beep). The answer is typed after the prompt, or from
    // window column `input_col` when given, and scrolls inside the window's frame.
    Console::Line ask(int w, int row, int col, std::string_view prompt, std::string& text, int size,
                      Console::Accept accept = Console::Accept::text, int input_col = 0);
    // The cells from the cursor to window `w`'s right frame: the width of a field typed there.
    int field_width(int w);
    // Writes `text` at (row, col) of window `w` in window_hi_lite (an answer the mouse can
    // click), then goes back to the window's text colour.
    void highlight(int w, int row, int col, std::string_view text);
    // Hexadecimal text of 1 to 4 digits of either case (any other length gives 0); a bad digit
    // beeps, is reported and counts as 0.
    uint16_t convert(std::string_view text);
    int atoh(std::string_view text, std::size_t position, int weight);  // one digit times weight

    // --- the simulator screen ------------------------------------------------------------
    void header();
    int mode_shown = 0;  // the width of the chip-exact mode's label on the header line
    void mwindow();
    void reg_display();
    void display_registers();  // refills the open register window in place
    void char_logo();

    // Register window rectangle (top row, left column, bottom row, right column).
    int reg_tx = 2, reg_ty = 67, reg_bx = 19, reg_by = 79;

    // Global data window.
    int global = -1;
    bool block_enabled = false;
    uint16_t b_address = 0;
    std::array<uint16_t, 32> global_stack{};
    int block_define();
    void block_display();
    void redraw_global_block();  // the window's contents drawn again as memory holds them

    // Clock panel.
    int clock_panel = -1;
    bool clock_enabled = false;
    bool clock_display_on = false;
    bool clock_on_border_ = false;  // the clock is drawn on the global data window's border
    bool halt_clock_flag = true;
    int64_t cycle_start = 0;
    bool cycle_start_set = false;  // timing begun at cycle 0 is still begun
    double elapsed = 0, last_shown = 0;
    void display_clock();
    void blank_clock();
    void manage_clock_display();
    void start_stop_clock();
    void reset_clock();

    // --- screens from machine data -------------------------------------------------------
    void memmap();
    void reg_map();
    void sim_interrupt();

    // The window opened by memory_check_screen(true).
    int memory_check_window = -1;

private:
    void fatal(std::string_view message) { error_panel(message, 1); }
    void draw_global_lines();
    void panel_frame(int top, int left, int bottom, int right);
    bool in_error_panel_ = false;
    int open_message(const std::string& text);  // the message box, drawn; its window
    struct Lingering {
        int window = -1;
        std::string text;
        int64_t until_ms = 0;
    };
    Lingering lingering_;
};

}  // namespace korvu::ui
