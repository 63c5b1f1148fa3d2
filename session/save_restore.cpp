// Saving the session to a session file when the user leaves, and restoring it from one.
#include <algorithm>

#include "loader/file_names.h"
#include "session/session.h"
#include "session/session_pins.h"

namespace korvu {

namespace {

namespace key = platform::key;

// The question window (screen rows and columns) and its answers on window row 3.
constexpr int kAskTop = 8, kAskLeft = 25, kAskBottom = 12, kAskRight = 55;
// The answer columns are counted from the window's left edge, while the mouse reports screen
// positions, so the click test in save_setup takes off kAskLeft. The words drawn by highlight use
// the same constants, which keeps what is shown and what can be clicked together.
constexpr int kAnswerRow = 3, kYesCol = 12, kNoCol = 14, kEscCol = 16, kEscWidth = 3;
// The file name window.
constexpr int kNameTop = 8, kNameLeft = 25, kNameBottom = 13, kNameRight = 56;
constexpr int kNameRow = 2;

// Not used as it stands: read_session_file lowers it to max_clock when that is smaller, so a
// maximum of 1.0 gives a default of 1.0.
constexpr float kDefaultClock = 2.0f;

// Read from the machine at each call, so a restore must have put the machine's own settings back
// before asking for it.
EepromPlace eeprom_place(const Machine& m) { return {m.eep_present, m.eep_base, m.eep_top}; }

// What the exact CPU carries between instructions besides its registers. The protected
// registers matter only while their window is open, a pin's fall only before it counts.
SessionChip chip_state(const Machine& m) {
    SessionChip c;
    // Outside exact mode the chip part of the state keeps its initial values.
    if (!m.exact()) return c;
    c.waiting = m.waiting, c.stopped = m.stopped, c.mask_delay = m.mask_delay;
    c.irq_held = m.irq_held, c.xirq_held = m.xirq_held;
    // Pin levels are kept inverted, as "is low"; restore_chip inverts them back, so the two
    // functions must change together.
    c.irq_low = !m.irq_pin, c.xirq_low = !m.xirq_pin, c.irq_latch = m.irq_latch;
    // At cycle 63 the flags are still saved; from cycle 64 on they are left at their initial
    // value.
    if (m.cycles < 64) c.protect_written = m.protect_written;
    // The mark is a cycle number. With cycles at 500, a mark of 502 is saved, but one of 500 or
    // less has already been passed and is left out.
    if (m.irq_seen_from > m.cycles) c.irq_seen_from = m.irq_seen_from;
    if (m.xirq_seen_from > m.cycles) c.xirq_seen_from = m.xirq_seen_from;
    c.cop_armed = m.cop_armed;
    c.cop_start = std::max<int64_t>(0, m.cop_start);  // before 0 only when the count was set back
    c.cop_count_from = m.cop_count_from;
    c.rti_origin = m.rti_origin, c.config_cell = m.config_cell;
    c.stra_high = m.pio.stra, c.staf_read = m.pio.staf_seen, c.data_ready = m.pio.data_pending;
    if (m.pio.strb_until > m.cycles) c.strb_until = m.pio.strb_until;  // a pulse still on
    return c;
}

// The counterpart of chip_state. The marks it writes are positions on the machine's cycle count,
// and its last step depends on the mode, so the caller sets both beforehand.
void restore_chip(Machine& m, const SessionChip& c) {
    m.waiting = c.waiting, m.stopped = c.stopped, m.mask_delay = c.mask_delay;
    m.irq_held = c.irq_held, m.xirq_held = c.xirq_held;
    m.irq_pin = !c.irq_low, m.xirq_pin = !c.xirq_low, m.irq_latch = c.irq_latch;
    m.protect_written = c.protect_written;
    m.irq_seen_from = c.irq_seen_from, m.xirq_seen_from = c.xirq_seen_from;
    m.cop_armed = c.cop_armed, m.cop_start = c.cop_start, m.cop_count_from = c.cop_count_from;
    m.rti_origin = c.rti_origin, m.config_cell = c.config_cell;
    // Replaces the whole port state, so the values must stay in the order PioState declares them.
    // A zero strb_until means no pulse was running when the session was saved and becomes -1; any
    // other value is the cycle at which the pulse ends.
    m.pio = PioState{c.stra_high, c.staf_read, c.data_ready, c.strb_until ? c.strb_until : -1};
    if (m.exact()) m.want_attention();
}

// Gathers everything write_session needs by reading the session and its machine, changing neither.
// take_session and restore_machine_state put the same fields back, so a field added here needs its
// line there too.
SessionState session_state(Session& s) {
    Machine& m = s.m;
    SessionState st;
    // Only the file's name is kept, without its directory; with no program loaded the field stays
    // empty.
    st.base_name = s.s19_name.empty() ? std::string() : base_name(s.s19_name);
    st.start_text = s.start_add_text;
    st.start_add = s.start_add;
    st.clock_freq = m.clock_freq;
    st.reg_base = m.reg_base;
    st.ram_base = m.ram_base;
    st.pc = m.pc, st.sp = m.sp, st.x = m.x, st.y = m.y;
    st.a = m.a, st.b = m.b, st.cc = m.cc;
    st.cycles = m.cycles;
    st.prescaler = m.prescaler;
    st.breakpoints = s.points.breakpoints;
    // Bounded by the state's own array, not the session's, so slots past its end are not saved.
    for (std::size_t k = 0; k < st.watch.size(); ++k)
        st.watch[k] = {s.points.watchpoints[k], s.points.w_used[k] ? 1 : 0, s.points.w_break[k], s.points.w_value[k]};
    st.printer = s.logs.printer ? 1 : 0;
    st.disk_log = s.logs.disk_log ? 1 : 0;
    // Zero stands for "no start mark"; take_session derives cycle_start_set from it.
    st.cycle_start = s.scr.cycle_start_set ? s.scr.cycle_start : 0;
    st.cycle_end = 0;  // the clock panel keeps no end mark
    st.run_mode = s.run_mode ? 1 : 0;
    st.show_instructions = s.show_instructions ? 1 : 0;
    st.exact = m.exact();
    st.board_evb = m.board_evb;
    st.chip = chip_state(m);
    if (m.exact()) st.chip_mode = m.chip_mode, st.external = m.external, st.board = s.board.name, st.devices = s.board.devices;
    // Memory is read only when the machine has some allocated; otherwise the state goes out
    // without images.
    if (m.allocated()) capture_images(st, eeprom_place(m), [&m](uint16_t loc) { return m.peek(loc); });
    st.pins = session_pins(m);
    return st;
}

}  // namespace

// Returns 0 when the user may leave, either because the file was written or because N was
// answered, and -1 when ESC at either window calls the exit off.
int Session::save_setup() {
    const ui::DialogState before(con);
    // The common way out of both windows. The window is passed in because w is assigned again for
    // the second one, and it is closed before the console state taken at the start is put back.
    auto leave = [&](int w, int result) {
        wm.close_window(w);
        before.restore();
        con.hide_cursor();
        scr.help.reset_help_id();
        return result;
    };

    scr.help.set_help_id(54);
    int w = scr.dialog(kAskTop, kAskLeft, kAskBottom, kAskRight, true, "Error opening 'save screen'");
    con.locate(kAskTop, kAskLeft + 9);
    con.qprintf("<Save Setup>");
    wm.locate_window(w, 1, 3);
    wm.print_window(w, "Would you like to save");
    wm.locate_window(w, 2, 3);
    wm.print_window(w, "this session's parameters");
    wm.locate_window(w, kAnswerRow, 3);
    wm.print_window(w, "to disk (Y/N/ESC)? _");
    if (con.mouse_present) {
        scr.highlight(w, kAnswerRow, kYesCol, "Y");
        scr.highlight(w, kAnswerRow, kNoCol, "N");
        scr.highlight(w, kAnswerRow, kEscCol, "ESC");
        con.m_showcur();
    }
    wm.locate_window(w, kAnswerRow, 22);
    con.show_cursor();

    enum { none, yes, no, cancel } answer = none;
    while (answer == none) {
        const ui::Console::Input in = con.next_input();
        // A non-zero key is a keystroke, and an unknown one only sounds the bell. Zero means a
        // mouse event, which is tested by position below.
        if (in.key != 0) {
            const uint8_t ch = key::chr(in.key);
            if (ch == 'Y' || ch == 'y') answer = yes;
            else if (ch == 'N' || ch == 'n') answer = no;
            else if (ch == 27) answer = cancel;
            else con.bloop();
            continue;
        }
        // Only the answer row counts, screen row 8 + 3 = 11. There, screen column 37 gives 37 - 25
        // = 12, which is Y; 39 is N, and 41 to 43 cover the three letters of ESC. A click anywhere
        // else is ignored without a bell.
        if (in.right_button || in.row != kAskTop + kAnswerRow) continue;
        const int col = in.col - kAskLeft;
        if (col == kYesCol) answer = yes;
        else if (col == kNoCol) answer = no;
        else if (col >= kEscCol && col < kEscCol + kEscWidth) answer = cancel;
    }
    if (answer == no) return leave(w, 0);
    if (answer == cancel) return leave(w, -1);
    // The question window goes away completely before the name window opens, so that the saved
    // console state is again the right one for leave to restore later.
    wm.close_window(w);
    before.restore();
    scr.help.reset_help_id();

    scr.help.set_help_id(55);
    w = scr.dialog(kNameTop, kNameLeft, kNameBottom, kNameRight, true, "Alloc #39 failure");
    con.locate(kNameTop, kNameLeft + 5);
    con.qprintf("<Enter Save filename>");
    con.locate(kNameBottom, 28);
    con.qprintf(ui::format("< [RETURN] for %s >", std::string(session_default_name).c_str()));  // the name written

    // Until the file is written or the user gives up: a save that fails keeps the session.
    for (;;) {
        // Starts empty on each round, so after a failed write the name has to be typed again.
        std::string typed;
        if (scr.ask(w, kNameRow, 3, "Filename: ", typed, ui::kPathField) == ui::Console::Line::escape)
            return leave(w, -1);

        const std::string name = save_file_name(typed);
        scr.stat_write("Writing session information to disk...  Please wait");
        std::string reason;
        // The state is gathered afresh for every attempt. On failure the reason goes to the panel
        // and the loop asks for another name.
        if (write_session(name, session_state(*this), &reason)) break;
        scr.file_panel(session_write_error, name, reason);
    }
    return leave(w, 0);
}

// Runs twice for a restored session: from take_session, and again from apply_restored_images after
// the program has been loaded. The order matters: the mode comes first because restore_chip tests
// it, and restore_chip follows set_cycles because its marks are positions on that count. The
// timers are told last, when every value they could depend on here is in place.
void Session::restore_machine_state(const SessionState& st) {
    m.set_mode(st.exact ? ExecMode::exact : ExecMode::classic);
    m.board_evb = st.board_evb;
    m.set_chip_mode(st.chip_mode);
    m.external = st.external;  // mapped, its ROMs read, as the images load
    restore_board(st.board, st.devices);
    scr.header();
    m.clock_freq = st.clock_freq;
    m.a = st.a, m.b = st.b, m.x = st.x, m.y = st.y, m.sp = st.sp, m.cc = st.cc;
    m.pc = m.qq = st.pc;

    m.set_bases(st.reg_base, st.ram_base);
    m.set_prescaler(uint16_t(st.prescaler));
    m.set_cycles(st.cycles);
    restore_chip(m, st.chip);
    m.rti_rearm();
    m.timer_changed();
}

// Only reads and checks; the session is changed by take_session, so a caller can look at the state
// before accepting it.
std::optional<SessionState> Session::read_session_file(const std::string& name) {
    const SessionLimits limits{max_clock, std::min(kDefaultClock, max_clock)};
    // Found as DOS found it, whatever the case of its letters on this disk.
    SessionRead r = read_session(find_case_insensitive(name).value_or(name), limits, scr);
    if (r.status != SessionRead::ok) {
        // Refused as a whole: nothing of the session has changed yet.
        scr.file_panel(session_refused, name, r.message);
        return std::nullopt;
    }
    return std::move(r.state);
}

bool Session::read_setup(const std::string& name) {
    std::optional<SessionState> st = read_session_file(name);
    if (!st) return false;
    take_session(std::move(*st));
    return true;
}

// First half of a restore: names, registers, breakpoints and logs. The state is then kept in
// restored, because the memory images can only go in once the program is loaded;
// apply_restored_images does that.
void Session::take_session(SessionState state) {
    const SessionState& st = state;
    s19_name = st.has_program() ? st.s19_name() : std::string();
    start_add_text = st.start_text;
    start_add = st.start_add;
    restore_machine_state(st);
    points.breakpoints = st.breakpoints;
    for (std::size_t k = 0; k < st.watch.size(); ++k) {  // slots 26 and 27 keep theirs
        points.watchpoints[k] = st.watch[k].address;
        points.w_used[k] = st.watch[k].used ? 1 : 0;
        points.w_break[k] = st.watch[k].condition;
        points.w_value[k] = st.watch[k].value;
    }
    // Copies the slots just filled into the machine and arms the data breakpoints, so it has to
    // follow the loop.
    sync_watchpoints();
    logs.printer = st.printer ? 1 : 0;
    run_mode = st.run_mode != 0;
    show_instructions = st.show_instructions != 0;
    scr.cycle_start = st.cycle_start;
    scr.cycle_start_set = st.cycle_start != 0;
    // Closing also clears logs.disk_log, so logging is off unless the saved session had it on and
    // a log is opened again.
    close_disk_log();
    if (st.disk_log) open_disk_log();
    // Must stay last: st refers to state, which is emptied by this move.
    restored = std::move(state);
}

// Second half of a restore, which does nothing unless take_session left a state waiting. The state
// is dropped at the end, so a later call cannot put old memory over a running program.
void Session::apply_restored_images() {
    if (!restored) return;
    const SessionState& st = *restored;
    // Reloading the program reset the CPU; the file's registers and counters win, and its
    // images go over the program's bytes exactly as they were saved.
    restore_machine_state(st);
    // Comes after restore_machine_state, since eeprom_place reads the machine as it is now and the
    // external memory must be mapped before bytes are poked into it.
    apply_images(st, eeprom_place(m), [this](uint16_t loc, uint8_t v) { m.poke(loc, v); });
    restore_pins(m, st.pins, scr);
    m.rti_rearm();  // its rate follows the restored PACTL
    m.timer_changed();
    restored.reset();
}

}  // namespace korvu
