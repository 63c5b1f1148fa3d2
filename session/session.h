// One simulation session: the loaded program and its listing, the execution commands, the code
// window, break and watch points, the logs, the session file and the command loop.
//
// The session owns no terminal of its own: it draws through the simulator screen and reads keys
// through its console. The machine reports to the same screen (its Host).
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ui/config.h"
#include "cpu/machine.h"
#include "devices/spi_log.h"
#include "instruments/live_view.h"
#include "debug/debugger.h"
#include "debug/history.h"
#include "loader/listing.h"
#include "platform/pacer.h"
#include "session/log_format.h"
#include "session/break_watch.h"
#include "session/printer.h"
#include "session/lcd_panel.h"
#include "session/serial_window.h"
#include "session/source_view.h"
#include "session/session_board.h"
#include "session/session_file.h"
#include "session/session_logs.h"
#include "ui/menus.h"
#include "ui/sim_screen.h"

namespace korvu {

// How a session begins.
enum class SimEntry {
    interactive = 0,  // from the main menu: the file dialog chooses the program
    program = 1,      // a program named on the command line
    restore = 2,      // a session file named on the command line
    assembler = 3,    // the interpretive assembler only
};

inline constexpr std::string_view listing_mismatch = "listing does not match the program; disassembling";

// True when some line of `listing` is for a byte the program loaded (with the same first
// object byte, where the listing shows it): a listing of another program, or not a listing at
// all, matches none.
bool listing_matches(const ListingIndex& listing, const LoadedImage& image);

// A highest clock that can be run at: above zero and a number.
inline bool usable_clock(float mhz) { return std::isfinite(mhz) && mhz > 0.0f; }

// The source of the program file `s19`: the same name with ".asm", else ".s" (any case).
std::optional<std::string> program_source(const std::string& s19);

class Session {
public:
    Session(Machine& m, ui::SimScreen& screen, const Config& config);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Machine& m;
    ui::SimScreen& scr;
    ui::Console& con;
    ui::WindowManager& wm;
    const Config& config;
    ListingIndex listing;

    // --- program and start address (loading.cpp) -----------------------------------------
    std::string s19_name;        // the program file, as named (a path is allowed)
    std::string start_add_text;  // the start address as typed, used again by reset
    uint16_t start_add = 0;      // kept in the session file
    bool pe_mode = false;        // listings in the P&E layout (-p)
    bool begin_address_set = false;  // -b: the first session's start address
    uint16_t begin_address = 0;
    // Loads `s19_name` (already checked to open) and its listing behind the progress panel.
    void load_graphs();
    // Loads the program file from the progress panel: `pos` is the bar's row, `divisor` the
    // lines per bar cell.
    void load_program(int pos, std::size_t divisor);
    // The "Load a new S19 file" command.
    void reload();
    // Asks for the start address, then loads `file` as the program (`loaded` runs once it is in
    // memory, before the session starts afresh); false, nothing changed, when the question is
    // left with Esc.
    bool load_with_start(const std::string& file, const std::function<void()>& loaded);
    // A: assembles the program's source (FILE.asm, else FILE.s) with the configured assembler,
    // then offers to load what it made, its breakpoints kept (moved with their labels). Without
    // a program or its source, the assembler starts through its options prompt.
    void assemble_program_source();
    // Loads `s19_name` again after it was assembled anew; a breakpoint at a label's address
    // or past it goes where that label went, one elsewhere stays.
    void load_assembled();
    // After another program was loaded: cycles and timing from zero, an empty code window
    // showing where the program starts; break and watch points stay for the same program only.
    void start_afresh(bool same_program);
    // A program name as the user gives it: ".s19" is added unless its fourth character from
    // the end is a point.
    static std::string with_s19_extension(std::string name);

    // --- execution (execution.cpp) -------------------------------------------------------
    // Every execution command runs on the debugger core: it holds the breakpoints and decides
    // where a run, a step or a step over stops; the session shows the steps and the stops. The
    // machine's prompts and messages go to the screen, so nothing but the breakpoints, the data
    // breakpoints and a step over's return stops a run there.
    debug::Debugger debugger{m, false};
    bool show_instructions = true;  // false during run and the hidden part of skip
    bool run_mode = false;          // true while run executes
    int trace_delay = 0;            // pause between traced steps, 10 ms units
    int step();                     // 9 when a breakpoint stopped execution
    // `until`: also stops there (the label list's "run to").
    void run(std::optional<uint16_t> until = std::nullopt);
    int trace_mode();               // -1 aborted or stopped, 0 all steps done
    void skip();
    void reset();
    void pwr_reset();
    int get_load_address();         // -1 cancelled, 1 pc set
    void cpu_clock_freq();

    // --- the speed of a run (pacing.cpp) -------------------------------------------------
    // 1: the E-clock in real time, 0.5 half of it; 0: as fast as the host can. A run and the
    // live screens keep to it by waiting for the keys between slices, never by spinning.
    double run_speed = 0.0;
    platform::Pacer pacer{con.platform.backend().clock()};
    std::string run_speed_text() const;  // "max", "1", "0.5"
    void start_pacing();                 // at a run's start: the speed at the clock, from now
    void set_run_speed(double speed);    // and says so on the status line
    void next_run_speed();               // the live screens' key: the next of a few speeds
    void run_speed_dialog();             // the Clock menu's entry
    // n hexadecimal digits of either case (n = 1..4, else 0); a bad digit beeps, is reported
    // and counts as 0.
    uint16_t convert(std::string_view text);
    int atoh(std::string_view text, std::size_t position, int weight);
    // The execution status report printed when the user abandons the program.
    std::string crash_message() const;
    // Takes in the input that came since the last look, which applies the pulse accumulator's
    // Ctrl-F1 and Alt-F1 (and opens help for F1): called between steps and between commands.
    // Every wait for a key does the same.
    void poll_hot_keys();
    void clear_timing_marks();  // the clock panel's start, wherever cycles go back to 0

    // --- code window (code_window.cpp) ---------------------------------------------------
    std::string string_text;  // the text of this step: instruction or vector fetch
    SourceFields fields;      // the listing fields of this step (empty where it has no line)
    // One step: interrupt service, one instruction or vector fetch, the code window line, the
    // log lines, the interrupt prompt after WAI/SWI, the refresh of the displays.
    void dinst(uint8_t opcode);
    void display_upd();
    // 0 register, 1 watch, 2 global data window: 1 when that window was open and is closed,
    // 0 when room was made for the caller to open it. kRelayout: the windows as they are, laid
    // out again (the clock panel came or went).
    static constexpr int kRelayout = 4;
    int adjust_code_window(int kind);
    void display();                // R: the register window on and off
    void block_display_manager();  // G: the global data window on and off
    // Alt-S: the serial terminal window open with the focus, the focus back to it, or closed.
    void serial_window();
    SerialWindow serial{scr};
    // Alt-Y: the LCD panel on and off. It is on by itself while a board's LCD is attached,
    // until the user chooses.
    void lcd_panel_toggle();
    LcdPanel lcd_panel{scr};
    // The first LCD wired to the chip, or nullptr.
    const devices::Lcd* board_lcd() const;
    // The session's one wiring, to which a board's parts or a waveform writer connect (the
    // screen laid out again after, for the LCD panel); it records the SPI's frames for the
    // SPI dialog.
    Wiring& wiring() { return *wiring_; }
    // Feeds a key typed while the serial window has the focus to the receiver; false for a key
    // that stays a command (keys without a character; Esc takes the focus away). With the
    // focus PgUp and PgDn page through the lines kept; Alt-Z shows the window larger or back
    // (not during a run). The key that closes a message box is spent on it.
    bool serial_key(uint16_t key);

    // --- the source view of the code window (code_view.cpp) -------------------------------
    SourceView source_view;
    bool source_view_on = false;  // Tab: the code window shows the source, not the trace
    debug::Labels labels;         // the listing's labels
    void toggle_source_view();
    void draw_source_view();      // when it is on: drawn again for pc, the breakpoints, the mark
    // Up, Down, PgUp, PgDn, Home move its marked line while it is on; false for other keys.
    bool source_view_key(uint16_t key);
    // --- the source view's cycle column (cycle_column.cpp) --------------------------------
    // While the column is shown every step is recorded (as korvu-run --profile records a run),
    // and each line with code says the E-cycles it spent; hidden, nothing is recorded.
    std::unique_ptr<debug::RunRecord> line_cycles;
    void toggle_cycle_column();   // P: shows the column (and the source view) or hides it
    void restart_cycle_column();  // a reset or another program: the figures count from 0 again
    // F9: a breakpoint on the source view's marked line, or at pc in the trace; again removes it.
    void toggle_breakpoint();
    void toggle_breakpoint_at(uint16_t at);
    // Alt-L: the label list, then what it chose (run to, breakpoint, memory dump, set pc).
    void show_labels();
    // The listing's text as the views and the label list need it (after a load).
    void listing_loaded();

    // --- stepping back (step_back.cpp) ---------------------------------------------------
    debug::History history;
    void step_back();  // F7: the last step undone
    void run_back();   // Shift-F7: back to the previous breakpoint, or the start of the history
    // Starts the history afresh at the machine as it stands (a new program, a restored session).
    void start_history();
    // After a command: a clock start that changed (Ctrl-E, the menu's reset, F3) is kept with
    // the step it was made at, so that stepping back puts it back with the machine.
    void note_clock_start();

    // --- break and watch points (break_watch.cpp) ----------------------------------------
    BreakWatchPoints points;
    int break_check();
    // The debugger core takes the breakpoints as the slots hold them (before every command that
    // executes).
    void sync_breakpoints();
    void breakpoint_at_cursor();
    void watchpoint_at_cursor();
    void display_breakpoints();
    void reset_all_breakpoints();
    void clear_watchpoints();
    void watchpoint_display();  // the watch window on and off
    void watch_display();       // opens and fills the watch window
    void watch_upd();           // refills it
    void brk_pts();             // breakpoint editor
    void watchpts();            // watchpoint editor
    // Tab in the editor: slot n's next condition (none, written, changed, equals a value asked
    // for); `redraw` shows the slot again.
    void next_data_condition(int slot, const std::function<void(int)>& redraw);
    // A label typed in an editor whose first character was `first`: its address, or nothing.
    std::optional<uint16_t> ask_label(char first);
    // Tells the machine which bytes are watched, so its writes redraw the window and reach the
    // data breakpoints; arms those.
    void sync_watchpoints();
    debug::DataBreakpoints data_points;
    // The data breakpoints take the watched bytes' values as they are now (before a command).
    void arm_data_breakpoints();
    // After a step: a data breakpoint's condition holds (beeps and says which); true to stop.
    bool data_break_check();
    void report_data_hit(const debug::DataHit& hit);

    // --- logging (logging.cpp) -----------------------------------------------------------
    SessionLogs logs;
    void session_log();     // the "Session Logging" dialog
    bool open_disk_log();   // false when logging stays off
    void close_disk_log();
    // The waveforms into "korvu.vcd" from now on (false when they stay off), and their end.
    bool open_waveform_log();
    void close_waveform_log();
    // Asks before the file `path` (named `shown` to the user) is replaced; true when there is
    // none or the answer is Y.
    bool may_replace(std::string_view path, std::string_view shown);
    // Writes the trace line of one step to the logs that are on.
    void log_step(std::string_view line);
    void flush_logs();  // at every stop of a run

    // --- save and restore (save_restore.cpp) ---------------------------------------------
    int save_setup();  // -1 when the user cancelled, else 0
    // Reads a session file: the program name, start address, clock, bases, registers, break
    // and watch points, log switches and timing marks take effect at once; the images wait in
    // `restored` until the program has been reloaded. False, after a panel naming the file and
    // what is wrong with it, when it could not be read; the session is then unchanged.
    bool read_setup(const std::string& name);
    // The reading half of read_setup: the file's state, or nothing after that panel.
    std::optional<SessionState> read_session_file(const std::string& name);
    // The taking half: makes a read state the session's.
    void take_session(SessionState state);
    void apply_restored_images();
    std::optional<SessionState> restored;

    // --- the session (command_loop.cpp) --------------------------------------------------
    int menu_item = 0;
    float max_clock;  // the highest clock the user may set: the configuration's, when usable
    // One whole session. `arg` is the program or session file for entries 1 and 2.
    // False when it could not start: its program or session file is missing or unreadable
    // (a start the user cancelled is no failure).
    bool sim(SimEntry stat, const std::string& arg = {});
    bool start_failed = false;  // the last begin failed for its file
    // Its three stages: the entry up to the simulator screen (false when the session ended
    // there, its memory freed), the command loop, and the way out.
    bool begin(SimEntry stat, const std::string& arg = {});
    void command_loop();
    void leave_session();
    // Handles one key of the command loop; false when the session is to end.
    bool command(uint16_t key);
    // Runs one command of a key or a menu entry; false when the session is to end.
    bool run_command(ui::Command c);
    bool open_menu();            // the selected menu's pull-down; false: leave the session
    bool leave_wanted();         // offers to save the session; false when the user stays
    ui::MenuMarks menu_marks() const;
    bool display_adapter_ok = false;  // the External Events menu lists the graphics entries
    // The board of --board and --device (session_board.cpp).
    SessionBoard board;
    // Wires `devices` (NAME@WHERE forms) in place of the ones wired before, on the one wiring;
    // false with why in `error` (the devices before then stay).
    bool wire_devices(const std::vector<std::string>& devices, std::string& error);
    // Frees simulated memory, the listing and the logs; safe to call more than once.
    void release();

private:
    std::string serial_log_;  // the serial output line being written, for the logs
    void serial_byte(uint8_t byte);
    bool serial_wanted_ = false;  // the serial window belongs to the layout
    std::optional<bool> lcd_choice_;  // the user's Alt-Y, once pressed
    bool lcd_wanted() const { return lcd_choice_.value_or(true) && board_lcd() != nullptr; }
    int serial_top() const;
    int serial_bottom() const;
    int windows_bottom(bool global_open) const;  // the last row of the code or serial window
    int old_a_ = -1, old_b_ = -1, old_sp_ = -1, old_x_ = -1, old_y_ = -1, old_cc_ = -1;
    uint64_t closes_shown_ = 0;  // the window manager's closes when the register window was drawn
    void registers_shown();  // the register window now shows the registers as they are
    // The registers, counters, bases and timer settings of a read session file (save_restore.cpp).
    void restore_machine_state(const SessionState& st);
    bool stack_warning_due() const;
    void warn_unset_stack();
    void show_step_line(bool vector_fetch);
    // The code window's line(s) for one step; `ask` raises the question on leaving the listing.
    void draw_step(uint16_t qq, int branch_code, bool vector_fetch, bool ask);
    void go_back_to(uint64_t step);  // the machine and the code window as they were after it
    struct ClockStart {
        uint64_t step;        // the history's step the start was made at
        int64_t cycle_start;  // the clock panel's start then
        bool set;
    };
    std::vector<ClockStart> clock_starts_;  // oldest first; the last is the start in force
    bool source_fields_ = false;    // this step's line came from the listing
    bool outside_program_ = false;  // execution left the listing and the user went on
    void scroll_code();     // the code window up one line
    void show_last_step();
    // --- pins and their graphic views (live_views.cpp) -----------------------------------
    void pins_dialog();       // Alt-N, External Events 5
    void spi_dialog();        // External Events 6

    // The board by its name in a session file: its images and clock taken, the devices it
    // lists wired; a board that is gone is said in the status line.
    void restore_board(const std::string& name, const std::vector<std::string>& devices);
    void analog_plot_view();  // External Events 3: the A/D plot, live
    void io_screen_view();    // External Events 4: a user I/O screen, live
    std::string io_definition_name;  // the definition file named last
    // Shows `view` while the program runs, in a window or in the terminal; refused, with the
    // reason, where neither shows graphics.
    void live_view(const char* title, instruments::LiveView view);
    void say_no_graphics(const char* title);  // neither a display nor a sixel terminal  // the code window's line for the last step executed, after a run
    void show_reset();      // the code window after a reset: no history, the start's source line
    void clear_code_window();  // empty, with its column separator
    void log_this_step();
    void draw_branch_mark(int branch_code);
    void work_window();
    void funkeys();
    void draw_back_ground();
    bool poll_mouse();  // false: leave the session
    bool menu_left_session_ = false;  // a menu entry chose to leave
    void confine_to_menu_bar();
    void point_at_menu();  // the pointer to the selected menu's place on the bar
    // Loads the program and its listing with its bytes written as they stand (no register
    // rules, no EEPROM latch), after erasing the chip's EEPROM when `erase_eeprom`; with
    // `load` false only erases.
    void load_image(bool erase_eeprom, bool load = true);
    // Restores the session file `name` and reloads its program; false, with the session as it
    // was, when the file cannot be restored (unreadable, damaged, its program missing).
    // `background` draws the empty screen behind the loading panel.
    bool restore_session(const std::string& name, bool background);
    // Finds the program file `name` (any case) and makes it `s19_name`; false when it cannot be read.
    // A program that cannot be read is told with its name and the reason, and with `what` above.
    bool open_program(const std::string& name, std::string_view what = kProgramUnreadable);
    static constexpr std::string_view kProgramUnreadable = "The specified .S19 file cannot be read:";
    void close_files();  // the listing, the disk log, the printer job

    std::unique_ptr<Wiring> wiring_ = std::make_unique<Wiring>(m);
    devices::SpiLog& spi_log_ = wiring_->own(std::make_unique<devices::SpiLog>());
    std::vector<std::string> wired_;  // the devices on wiring_
    std::vector<Part*> wired_parts_;  // their parts (kept by wiring_ to its end)
    // Loads the board's images, under the program (load_image).
    void load_board_images();
};

}  // namespace korvu
