// The source view's cycle column: the E-cycles each line's code spent in the steps since the
// column was shown (or the CPU was reset, or a program loaded), summed as korvu-run's profile
// sums a run. The steps are recorded only while the column is shown.
#include "session/session.h"

namespace korvu {

void Session::toggle_cycle_column() {
    if (line_cycles) {
        line_cycles.reset();  // the run's own loop is as fast as before again
        scr.stat_write("Cycles per line hidden");
    } else {
        line_cycles = std::make_unique<debug::RunRecord>(debugger, false);
        scr.stat_write("Cycles per line: counted from now, P hides them");
        if (!source_view_on) toggle_source_view();
    }
    draw_source_view();
}

void Session::restart_cycle_column() {
    if (!line_cycles) return;
    line_cycles.reset();
    line_cycles = std::make_unique<debug::RunRecord>(debugger, false);
}

}  // namespace korvu
