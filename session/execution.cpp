// The commands that execute the program (step, run, trace, step over a call) and the ones that
// put the machine into a known state (reset, power-on state, start address, clock frequency).
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "debug/debugger.h"
#include "platform/keys.h"
#include "session/session.h"

namespace korvu {

namespace key = platform::key;

namespace {
constexpr int kRunPollSteps = 8192;   // steps of a run between looks at the keyboard
constexpr int kSkipPollPasses = 256;  // steps of a skip between looks at the keyboard
constexpr int64_t kRegisterRefreshCycles = 5000;
constexpr int64_t kStackWarningCycles = 150;
constexpr uint8_t kRts = 0x39;
}  // namespace

bool Session::stack_warning_due() const { return m.sp == 0 && m.cycles > kStackWarningCycles; }

void Session::warn_unset_stack() {
    con.bloop();
    scr.stat_write("KORVU: Warning, stack pointer is NOT set");
}

void Session::draw_branch_mark(int branch_code) {
    // Drawn over the line just printed; the line memory already holds the mark for redraws.
    const bool was = wm.restoring;
    wm.restoring = true;
    const uint8_t colour = wm._screen[std::size_t(wm.code)].attribute;
    wm.color_window(wm.code, scr.colors.hi_lite);
    wm.locate_window(wm.code, 20, 25);
    const char mark[4] = {'(', char(branch_code < 0 ? 24 : 25), ')', 0};
    wm.print_window(wm.code, mark);
    wm.color_window(wm.code, colour);
    wm.restoring = was;
}

void Session::poll_hot_keys() {
    // Taking the input in applies the pulse keys (pulse_request) and opens help.
    con.platform.take_hot_keys();
}

int Session::step() {
    sync_breakpoints();
    debugger.stepper = [this] { dinst(m.read(m.pc)); };
    debugger.start(debug::Goal::instruction);
    const debug::Stop stop = debugger.advance(1);
    history.stepped(m);
    if (m.branch_code != 0 && show_instructions && wm.is_open(wm.code)) draw_branch_mark(m.branch_code);
    if (stack_warning_due()) warn_unset_stack();
    int result = 0;
    if (debugger.breakpoint_at(m.pc) && break_check()) {
        result = 9;
    } else if (stop == debug::Stop::data) {
        report_data_hit(*debugger.data_hit());
        result = 9;
    }
    if (show_instructions) draw_source_view();
    return result;
}

void Session::run(std::optional<uint16_t> until) {
    scr.help.set_help_id(48);
    // Over the code window; above the serial window while that has the focus, so the text the
    // program sends and the keys typed to it stay in view.
    int w = -1;
    auto open_panel = [&] {
        const int box_top = serial.open() && serial.focused ? 3 : 10;
        w = scr.dialog(box_top, 28, box_top + 3, 50, false, "Insufficient memory to open run window");
        wm.cls_window(w);
        wm.locate_window(w, 1, 2);
        wm.print_window(w, "Program running...");
        wm.locate_window(w, 2, 2);
        wm.print_window(w, "Press a key to stop");
        con.platform.refresh();
    };
    open_panel();
    show_instructions = false;
    run_mode = true;
    scr.messages_wait = false;
    const int64_t cycles_before = m.cycles;

    sync_breakpoints();
    debugger.set_breakpoints(debug::by_owner, until ? std::vector<uint16_t>{*until} : std::vector<uint16_t>{});
    debugger.start(debug::Goal::run);
    // The register window is refreshed every 5000 cycles passed, not only on exact multiples,
    // which a program whose instructions all take an even number of cycles may never land on.
    auto next_mark = [this] { return (m.cycles / kRegisterRefreshCycles + 1) * kRegisterRefreshCycles; };
    int64_t next_refresh = next_mark();
    const bool reg_open = wm.is_open(wm.reg);
    // A paced run goes a slice of wall time at a time, then waits for a key until the next is
    // due: a key stops it at once, and the host sleeps meanwhile.
    start_pacing();
    // After a message (an interrupt shown, a warning) the run looks at the keyboard at once,
    // so a program that keeps raising them can still be stopped.
    for (bool stopped = false; !stopped;) {
        debugger.slice_end = pacer.slice_end(m.cycles);
        const uint64_t messages = scr.messages_shown;
        // Without a log a step is the machine's alone, in the machine's own loop: nothing to draw
        // or write. With one each step is written, and looked at after it.
        const bool logging = logs.printer || logs.disk_log;
        if (logging)
            debugger.stepper = [this] { dinst(m.read(m.pc)); };
        else
            debugger.stepper = nullptr;
        int left = kRunPollSteps;
        while (left > 0 && scr.messages_shown == messages) {
            // What else ends a slice (a message shown, the stack pointer at 0) is looked at after
            // it: with the stack pointer at 0 a slice is one step, so that the warning comes
            // after every step.
            const uint64_t before = debugger.steps();
            const debug::Stop stop = debugger.advance(logging || m.sp == 0 ? 1 : uint64_t(left));
            const uint64_t n = debugger.steps() - before;
            history.stepped(m, n);
            left -= int(std::max<uint64_t>(n, 1));
            if (stack_warning_due()) [[unlikely]]
                warn_unset_stack();
            if (stop != debug::Stop::none) [[unlikely]] {
                if (stop == debug::Stop::data)
                    report_data_hit(*debugger.data_hit());
                else if (!break_check() && until && m.pc == *until)
                    scr.stat_write(ui::format("Stopped at %04X", m.pc));
                stopped = true;
                break;
            }
            if (m.cycles >= next_refresh) {
                next_refresh = next_mark();
                if (reg_open) display_upd();
            }
            if (m.cycles >= debugger.slice_end) break;  // the paced slice is done
        }
        scr.display_clock();
        lcd_panel.refresh();
        poll_hot_keys();
        scr.expire_message();
        con.platform.refresh_if_due();
        if (!stopped && con.peek_key() != 0) {
            // The key that stops a run has no other meaning, unless the serial window takes it.
            // Alt-S and Alt-Z are that window's own, for a running program, and Alt-Y the LCD
            // panel's: they lay the screen out again under the panel, and the run goes on.
            const uint16_t k = con.read_key();
            if (k == key::alt('S') || (k == key::alt('Z') && serial.open()) || (k == key::alt('Y') && board_lcd())) {
                scr.expire_message(true);
                wm.close_window(w);
                if (k == key::alt('S'))
                    serial_window();
                else if (k == key::alt('Y'))
                    lcd_panel_toggle();
                else
                    serial_key(k);
                open_panel();
            } else if (!serial_key(k)) {
                stopped = true;
            }
        }
        if (!stopped && pacer.paced())
            if (const int64_t wait = pacer.wait_ms(m.cycles); wait > 0) con.platform.wait_input(int(wait));
    }
    debugger.slice_end = INT64_MAX;
    debugger.set_breakpoints(debug::by_owner, {});
    show_instructions = true;
    scr.messages_wait = true;
    flush_logs();
    run_mode = false;
    scr.help.reset_help_id();
    wm.close_window(w);
    if (m.cycles != cycles_before) show_last_step();  // after the panel: the scroll would move it
    display_upd();
    scr.global_block_refresh();
    watch_upd();  // after the panel has gone: cells under it would come back stale
}

int Session::trace_mode() {
    const int w = scr.dialog(7, 5, 11, 75, false, "Window manager: trace");
    scr.help.set_help_id(19);
    std::string text;
    const auto how = scr.ask(w, 2, 5, "Trace Mode: Enter number of steps or [C/R] to abort, > ", text, 6,
                             ui::Console::Accept::decimal);
    con.hide_cursor();
    wm.close_window(w);
    // The trace's topic stays while it steps: F1 between steps explains the trace.
    const auto done = [this](int result) {
        scr.help.reset_help_id();
        return result;
    };
    if (how == ui::Console::Line::escape || text.empty()) return done(-1);
    const long count = std::strtol(text.c_str(), nullptr, 10);
    scr.messages_wait = false;
    int result = 0;
    for (long i = 0; i < count && result == 0; ++i) {
        poll_hot_keys();
        scr.expire_message();
        if (const uint16_t k = con.peek_key(); k != 0 && key::chr(k) != 0) {
            con.read_key();
            if (key::chr(k) == 13 || key::chr(k) == 27) result = -1;
        }
        if (result == 0 && step() == 9) result = -1;
        if (result == 0 && trace_delay) con.delay(trace_delay * 10);
    }
    scr.messages_wait = true;
    flush_logs();
    return done(result);
}

void Session::skip() {
    scr.help.set_help_id(49);
    const int length = debug::call_length(m, m.pc);
    if (length == 0) {
        step();
        scr.help.reset_help_id();
        return;
    }
    // The call returns when its own RTS runs with the stack as the call left it: the return
    // address on top, the stack pointer two below where it was. Routines the call makes
    // return on their own way there. The skip ends before that RTS, which is shown.
    const uint16_t back_to = uint16_t(m.pc + length);
    const uint16_t sp_at_call = m.sp;
    auto at_own_rts = [&] {
        return m.sp == uint16_t(sp_at_call - 2) && m.peek(m.pc) == kRts &&
               uint16_t(m.peek(uint16_t(m.sp + 1)) << 8 | m.peek(uint16_t(m.sp + 2))) == back_to;
    };
    show_instructions = false;
    scr.messages_wait = false;
    scr.stat_write("Skipping JSR, press [ESC] to interrupt...");
    // Keys typed meanwhile are read and dropped; ESC ends the skip.
    auto esc_typed = [&] {
        while (con.peek_key() != 0)
            if (key::chr(con.read_key()) == 27) return true;
        return false;
    };
    // The core's step over, its steps hidden: breakpoints and data breakpoints passed on the way
    // are said, and stop nothing.
    sync_breakpoints();
    debug::DataBreakpoints* const data = debugger.data;
    debugger.data = nullptr;
    debugger.breakpoints_in_calls = false;
    debugger.stepper = [&] {
        dinst(m.read(m.pc));
        if (stack_warning_due()) warn_unset_stack();
        if (debugger.breakpoint_at(m.pc)) break_check();
        data_break_check();
        if (at_own_rts()) debugger.end_run(debug::Stop::step);
    };
    debugger.start(debug::Goal::over);
    bool interrupted = false;
    for (;;) {
        const uint64_t before = debugger.steps();
        const debug::Stop stop = debugger.advance(kSkipPollPasses);
        history.stepped(m, debugger.steps() - before);
        if (stop != debug::Stop::none) break;
        // The keyboard now and then, not at every step: each look is a call to the terminal.
        poll_hot_keys();
        scr.expire_message();
        con.platform.refresh_if_due();
        if ((interrupted = esc_typed())) break;
    }
    debugger.data = data;
    debugger.breakpoints_in_calls = true;
    show_instructions = true;
    // One more step, shown: the RTS, or after Esc the instruction where the skip stands.
    if (interrupted || at_own_rts()) step();
    scr.messages_wait = true;
    flush_logs();
    display_upd();
    watch_upd();
    scr.global_block_refresh();
    scr.stat_write("KORVU: Ready");
    scr.help.reset_help_id();
}

void Session::clear_timing_marks() {
    scr.cycle_start = 0;
    scr.cycle_start_set = false;
    scr.last_shown = -1;  // whatever the panel shows now is redrawn
}

void Session::reset() {
    scr.help.set_help_id(23);
    const int w = scr.dialog(8, 26, 12, 54, true, "Reset module failure");
    const char* lines[3] = {"Press <RETURN> to reset", "the CPU, or press [ESC]", "to abandon reset."};
    for (int i = 0; i < 3; ++i) {
        wm.locate_window(w, i + 1, 3);
        wm.print_window(w, lines[i]);
    }
    uint8_t ch = 0;
    while ((ch = key::chr(con.read_key())) != 13 && ch != 27) con.bloop();
    // Closed first: closing puts back what the dialog covered, which must not be the old trace
    // over the freshly cleared code window.
    wm.close_window(w);
    if (ch == 13) {
        m.reset(convert(start_add_text));  // cycles 0, pc and qq, EEPROM times, power-on state
        clear_timing_marks();              // timing cannot start before cycle 0
        restart_cycle_column();
        show_reset();
        display_upd();
        watch_upd();  // watched registers show their reset values
        scr.global_block_refresh();
    }
    scr.help.reset_help_id();
}

void Session::pwr_reset() {
    m.pwr_reset();
    clear_timing_marks();
}

int Session::get_load_address() {
    scr.help.set_help_id(4);
    con.m_hidecur();
    const int w = scr.dialog(10, 5, 14, 74, true, "Window manager: load_address");
    const bool mouse = con.mouse_present != 0;
    auto prompt = [&] {
        wm.cls_window(w);
        wm.locate_window(w, 2, 3);
        wm.print_window(w, "Enter starting address, or press [RETURN] for $FFFE > ");
        if (mouse) {
            wm.color_window(w, scr.colors.window_hi_lite);
            wm.locate_window(w, 2, 36);
            wm.print_window(w, "[RETURN]");
            wm.color_window(w, scr.colors.window_character_colors);
            wm.locate_window(w, 2, 57);  // after "> ", where the address is typed
        }
    };
    auto finish = [&](int result) {
        con.m_hidecur();
        con.hide_cursor();
        wm.close_window(w);
        scr.help.reset_help_id();
        return result;
    };
    prompt();
    // The text cursor stands where the address will be typed from the start, also while the
    // mouse may still click [RETURN].
    con.show_cursor();
    if (mouse) {
        con.m_setylim(40, 576);
        con.m_setxlim(80, 102);
        con.m_setloc(64, 64);
        con.m_showcur();
        while (con.peek_key() == 0) {
            if ((con.m_readloc() & 1) && con.mse_xin >= 320 && con.mse_xin <= 376 && con.mse_yin / 8 == 11) {
                m.pc = 0xFFFE;
                start_add_text = "FFFE";
                return finish(1);
            }
            con.platform.wait_input(50);
        }
    }
    std::string text;
    std::optional<uint16_t> at;
    for (;;) {
        if (con.igets(text, ui::SimScreen::kAddressField, ui::Console::Accept::address, scr.field_width(w)) ==
            ui::Console::Line::escape)
            return finish(-1);
        if (text.empty()) text = "fffe";
        if ((at = scr.address_of(text))) break;
        text.clear();
        prompt();
    }
    // Kept as digits, which reset and the session file take: a label becomes its address.
    const bool digits = text.size() <= 4 && std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(uint8_t(c)); });
    const bool label = scr.label_address && scr.label_address(text);
    start_add_text = digits && !label ? text : ui::format("%04X", *at);
    m.pc = *at;
    return finish(1);
}

void Session::cpu_clock_freq() {
    scr.help.set_help_id(39);
    const int w = scr.dialog(5, 30, 15, 70, true, "Window manager: clock_set");
    auto at = [&](int row, int col, const std::string& s) {
        wm.locate_window(w, row, col);
        wm.print_window(w, s);
    };
    at(2, 2, "Change the 68HC11 clock frequency");
    at(4, 2, ui::format("Current frequency => %.6f MHz", double(m.clock_freq)));
    at(6, 2, "Do you want to change this ? (Y/N) _");
    wm.locate_window(w, 6, 37);
    con.show_cursor();
    uint8_t answer = 0;
    for (bool first = true; answer != 'Y' && answer != 'N'; first = false) {
        answer = uint8_t(std::toupper(key::chr(con.read_key())));
        if (first) scr.help.change_help_id(40);  // the same dialog's second question
        if (answer == 'Y' || answer == 'N') {
            wm.locate_window(w, 6, 37);
            wm.print_window(w, std::string(1, char(answer)));
        }
    }
    if (answer == 'Y') {
        for (;;) {
            at(8, 2, "Enter new frequency in MHz =>         ");
            wm.locate_window(w, 8, 32);
            std::string text;
            bool escaped = false;
            for (;;) {
                const uint16_t k = con.read_key();
                const uint8_t ch = key::chr(k);
                if (ch == 27) {
                    escaped = true;
                    break;
                }
                if (ch == 13) break;
                if (ch == 8) {
                    if (text.empty()) {
                        con.bloop();
                    } else {
                        text.pop_back();
                        con.cputs("\b \b");
                    }
                } else if ((std::isdigit(ch) || ch == '.') && ch != 0) {
                    if (text.size() == 8) break;  // a ninth character ends the entry
                    text += char(ch);
                    wm.print_window(w, std::string(1, char(ch)));
                } else {
                    con.bloop();
                }
            }
            if (escaped) break;
            const double f = std::strtod(text.c_str(), nullptr);
            if (f > double(max_clock) || f <= 0) {
                con.bloop();
                scr.stat_write(ui::format("Error: Clock speed must be > 0 and <= %1.1f MHz",
                                          double(max_clock)));
                continue;
            }
            m.clock_freq = float(f);
            scr.stat_write("The clock frequency has been changed");
            break;
        }
        if (m.exact()) {
            m.rti_rearm();  // the chip's period is in E-cycles, whatever the frequency
        } else {
            m.RTI_constant = m.determine_RTI_rates();
            m.RTI_cycles += m.RTI_constant;
            m.timer_changed();
        }
        con.bloop();
        scr.stat_write("Please `RESET` the CPU (`F3`), to use the new frequency");
    }
    con.hide_cursor();
    wm.close_window(w);
    scr.help.reset_help_id();
}

int Session::atoh(std::string_view text, std::size_t position, int weight) {
    return scr.atoh(text, position, weight);
}

uint16_t Session::convert(std::string_view text) { return scr.convert(text); }

}  // namespace korvu
