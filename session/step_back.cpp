// Stepping back: F7 undoes the last step, Shift-F7 goes back to where a breakpoint last
// stopped execution (or to the start of the history). The machine comes back whole from the
// history; the code window shows the steps that led there.
#include <vector>

#include "session/session.h"

namespace korvu {

namespace {
constexpr std::size_t kTrailSteps = 20;  // as many as the code window shows
}  // namespace

void Session::start_history() {
    if (m.allocated()) history.start(m);
    clock_starts_.assign(1, {history.now(), scr.cycle_start, scr.cycle_start_set});
}

void Session::note_clock_start() {
    const ClockStart now{history.now(), scr.cycle_start, scr.cycle_start_set};
    if (clock_starts_.empty()) {
        clock_starts_.push_back(now);
        return;
    }
    const ClockStart& last = clock_starts_.back();
    if (last.cycle_start == now.cycle_start && last.set == now.set) return;
    if (last.step == now.step)
        clock_starts_.back() = now;
    else
        clock_starts_.push_back(now);
    // Starts older than the history's oldest step can no longer be gone back to.
    while (clock_starts_.size() > 1 && clock_starts_[1].step <= history.oldest())
        clock_starts_.erase(clock_starts_.begin());
}

void Session::go_back_to(uint64_t target) {
    // What the session keeps in the machine for itself stays as it is now.
    const bool interrupt_screens_off = m.disable_interrupt_screens;
    std::vector<debug::StepSeen> trail;
    if (!history.go_to(m, target, &trail, kTrailSteps)) return;
    m.disable_interrupt_screens = interrupt_screens_off;
    // The clock's start as it was at that step. Timing switched on since, with no start then,
    // starts here: the panel never counts from a start the machine has not reached.
    while (clock_starts_.size() > 1 && clock_starts_.back().step > target) clock_starts_.pop_back();
    if (!clock_starts_.empty()) {
        scr.cycle_start = clock_starts_.back().cycle_start;
        scr.cycle_start_set = clock_starts_.back().set;
    }
    if (!scr.halt_clock_flag && (!scr.cycle_start_set || scr.cycle_start > m.cycles)) {
        scr.cycle_start = m.cycles;
        scr.cycle_start_set = true;
    }
    scr.last_shown = -1;
    sync_watchpoints();
    if (wm.is_open(wm.code)) {
        clear_code_window();
        const bool shown = show_instructions;
        show_instructions = true;
        for (const debug::StepSeen& s : trail) {
            scroll_code();
            string_text = s.text;
            draw_step(s.qq, s.branch_code, s.vector_fetch, false);
            if (s.branch_code != 0) draw_branch_mark(s.branch_code);
        }
        show_instructions = shown;
    }
    string_text = m.string();
    outside_program_ = listing.open() && listing.search_for(m.qq) < 0;
    display_upd();
    watch_upd();
    scr.global_block_refresh();
    scr.display_clock();
}

void Session::step_back() {
    if (history.now() == history.oldest()) {
        con.bloop();
        scr.stat_write("No earlier step in the history");
        return;
    }
    go_back_to(history.now() - 1);
}

void Session::run_back() {
    if (history.now() == history.oldest()) {
        con.bloop();
        scr.stat_write("No earlier step in the history");
        return;
    }
    sync_breakpoints();
    const auto found = history.last_stop_before([this](uint16_t pc) { return debugger.breakpoint_at(pc); });
    go_back_to(found ? *found : history.oldest());
    if (found) {
        con.bloop();
        scr.stat_write(ui::format("Breakpoint set at next instruction (%04X)", m.pc));
    } else {
        scr.stat_write("Back at the start of the history");
    }
}

}  // namespace korvu
