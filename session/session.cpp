// The session's life: what it holds from start to end, and its release on every way out.
#include "session/session.h"

#include "platform/files.h"

namespace korvu {

Session::Session(Machine& machine, ui::SimScreen& screen, const Config& cfg)
    : m(machine), scr(screen), con(screen.con), wm(screen.wm), config(cfg),
      max_clock(usable_clock(cfg.max_clock) ? cfg.max_clock : 2.0f) {
    scr.machine = &m;
    wiring_->connect_spi(spi_log_);
    debugger.stop_on_wai = debugger.stop_on_unknown = debugger.stop_on_hopeless = false;
    debugger.data = &data_points;
    scr.on_watch_upd = [this] { watch_upd(); };
    scr.on_interrupt_logged = [this](std::string_view line) { log_step(line); };
    scr.on_memory_released = [this] { close_files(); };
    scr.sci_sink = [this](uint8_t byte) { serial_byte(byte); };
    scr.on_sci_received = [this](uint8_t byte) { history.sci_received(m.cycles, byte); };
    scr.on_watched_write = [this](uint16_t loc) { data_points.written(loc); };
    scr.label_address = [this](std::string_view name) { return labels.find(name); };
    scr.before_interrupt_prompt = [this] {
        display_upd();
        scr.display_clock();
    };
    scr.end.close_files = [this] { close_files(); };
    scr.end.status_report = [this] { return crash_message(); };
    // Between two looks at the input the program thread is between steps.
    con.platform.pulse_request = [this](int down, int up) {
        if (!m.allocated()) return;  // no chip outside a session
        for (int i = 0; i < down; ++i) m.pacnt_down();
        for (int i = 0; i < up; ++i) m.pacnt_up();
        if (down || up) history.changed(m);
    };
}

Session::~Session() {
    release();
    scr.on_watch_upd = nullptr;
    scr.on_interrupt_logged = nullptr;
    scr.on_memory_released = nullptr;
    scr.sci_sink = nullptr;
    scr.on_sci_received = nullptr;
    scr.on_watched_write = nullptr;
    scr.label_address = nullptr;
    scr.before_interrupt_prompt = nullptr;
    scr.end.close_files = nullptr;
    scr.end.status_report = nullptr;
    con.platform.pulse_request = nullptr;
}

void Session::release() {
    if (m.allocated())
        m.mm(0, 0, 3);  // the machine tells the screen, which closes the files
    else
        close_files();
}

void Session::close_files() {
    listing.release();
    close_disk_log();
    close_waveform_log();
    if (logs.printer_stream) logs.printer_stream->close();
}

void Session::sync_watchpoints() {
    for (std::size_t i = 0; i < m.watchpoints.size(); ++i)
        m.watchpoints[i] = points.w_used[i] ? int32_t(points.watchpoints[i]) : -1;
    // Writes to watched bytes are reported while the window shows them, or while a breakpoint
    // is on a write (which costs every write the slow path).
    bool on_writes = false;
    for (const debug::DataBreakpoint& b : points.data_breakpoints())
        on_writes = on_writes || b.condition == debug::DataCondition::written;
    m.set_watch_window_open(wm.is_open(points.watchpoint) || on_writes);
    arm_data_breakpoints();
}

void Session::arm_data_breakpoints() {
    if (m.allocated()) data_points.arm(points.data_breakpoints(), m);
}

void Session::report_data_hit(const debug::DataHit& hit) {
    const debug::DataBreakpoint& b = hit.breakpoint;
    con.bloop();
    switch (b.condition) {
        case debug::DataCondition::written:
            scr.stat_write(ui::format("Data breakpoint: $%04X written (%02X)", b.address, hit.after));
            break;
        case debug::DataCondition::changed:
            scr.stat_write(ui::format("Data breakpoint: $%04X changed from %02X to %02X", b.address, hit.before, hit.after));
            break;
        default:
            scr.stat_write(ui::format("Data breakpoint: $%04X equals %02X", b.address, hit.after));
            break;
    }
}

bool Session::data_break_check() {
    if (!data_points.any()) return false;
    const auto hit = data_points.check(m);
    if (hit) report_data_hit(*hit);
    return hit.has_value();
}

}  // namespace korvu

namespace korvu {

std::string Session::crash_message() const {
    std::string s = "KORVU: Thank you for using KORVU, the Motorola 68HC11 simulator\n";
    s += "Warning, you may want to reboot your PC, as some memory may have been\n";
    s += "corrupted!\n\n";
    s += "Korvu HC11 program execution status:\n\n";
    s += ui::format("\t\tStopped after executing: %04X  %-23s\n\n", m.qq, string_text.c_str());
    s += ui::format("\t\tA=%02X B=%02X X=%04X Y=%04X PC=%04X SP=%04X CC=%02X\n", m.a, m.b, m.x, m.y,
                    m.pc, m.sp, m.cc);
    return s;
}

// --- logs ------------------------------------------------------------------------------------

void Session::log_step(std::string_view line) {
    if (logs.printer) {
        if (!logs.printer_stream) logs.printer_stream = std::make_unique<PrinterStream>();
        // A printer that cannot take the lines says so once, with where and why, and stops.
        if (!logs.printer_stream->write(logs.pages.next(line, s19_name))) {
            scr.stat_write("Printer logging stopped: " +
                           platform::file_error(logs.printer_stream->target(), logs.printer_stream->error()));
            logs.printer_stream.reset();
            logs.printer = 0;
        }
    }
    if (logs.disk_log && logs.disk_log_file) {
        logs.disk_log_file->write(line);
        if (show_instructions) logs.disk_log_file->flush();  // a step shown is in the file too
        if (!logs.disk_log_file->ok()) close_disk_log();
    }
}

void Session::flush_logs() {
    if (logs.disk_log && logs.disk_log_file) {
        logs.disk_log_file->flush();
        if (!logs.disk_log_file->ok()) close_disk_log();
    }
}

void Session::close_disk_log() {
    // A log that lost lines (a full disk) says so once, and logging stops.
    if (logs.disk_log_file && !logs.disk_log_file->close())
        scr.stat_write("Disk logging stopped: KORVU.LOG: " + logs.disk_log_file->error());
    logs.disk_log_file.reset();
    logs.disk_log = 0;  // never on without an open file
}

}  // namespace korvu
