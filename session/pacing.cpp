// The speed of a run: as fast as the host can, or paced to the wall clock so that the serial
// window, the I/O screen and the LCD show what the board would show at its own speed. Set in
// the Clock menu, on the command line (--speed) and by the live screens' own key.
#include <algorithm>
#include <iterator>

#include "platform/pacer.h"
#include "session/session.h"

namespace korvu {

namespace {
// The live screens' key steps through these (0: max).
constexpr double kSpeedSteps[] = {0.0, 1.0, 0.5, 0.1, 2.0, 10.0};
}  // namespace

std::string Session::run_speed_text() const {
    char buffer[32];
    return platform::speed_text(run_speed, buffer);
}

void Session::start_pacing() {
    pacer.set(run_speed, double(m.clock_freq) * 1e6);
    pacer.start(m.cycles);
}

void Session::set_run_speed(double speed) {
    run_speed = speed;
    start_pacing();
    scr.stat_write("Speed of a run: " + run_speed_text() + (run_speed > 0 ? " x the E-clock" : ""));
}

void Session::next_run_speed() {
    const double* at = std::find(std::begin(kSpeedSteps), std::end(kSpeedSteps), run_speed);
    set_run_speed(at == std::end(kSpeedSteps) || at + 1 == std::end(kSpeedSteps) ? kSpeedSteps[0] : at[1]);
}

void Session::run_speed_dialog() {
    const int w = scr.dialog(8, 12, 14, 68, true, "Window manager: run_speed");
    wm.locate_window(w, 1, 2);
    wm.print_window(w, "1 = the E-clock in real time, 0.5 half of it, max");
    std::string text = run_speed_text();
    for (;;) {
        const auto how = scr.ask(w, 3, 2, "Speed of a run > ", text, 8);
        if (how != ui::Console::Line::text) break;
        double speed = 0;
        if (platform::parse_speed(text.c_str(), speed)) {
            set_run_speed(speed);
            break;
        }
        con.bloop();
        scr.stat_write("Error: the speed must be max, or a number above 0 and at most 1000");
    }
    con.hide_cursor();
    wm.close_window(w);
}

}  // namespace korvu
