// External Events entries 3 and 4, live: the A/D channel plot and a user I/O screen, shown in a
// window where a display is, else as sixel graphics in the terminal, while the program runs;
// and the pins dialog, with its stimulus file.
#include <memory>
#include <vector>

#include <unistd.h>

#include "graphics/sdl_window.h"
#include "graphics/sixel.h"
#include "instruments/analog_plot.h"
#include "instruments/io_screen.h"
#include "instruments/live_view.h"
#include "platform/files.h"
#include "session/session.h"
#include "session/session_pins.h"
#include "ui/data_dialogs.h"
#include "ui/spi_dialog.h"

namespace korvu {

namespace {
constexpr uint64_t kSliceSteps = 20000;  // steps between two looks at the keys
constexpr int64_t kFrameMs = 34;         // the picture is shown again at most this often: 30 a second
constexpr const char* kIoScreenTitle = "User I/O screen";
}  // namespace

void Session::say_no_graphics(const char* title) {
    scr.stat_write(std::string(title) + ": no graphics (no display, no sixel terminal)");
}

void Session::live_view(const char* title, instruments::LiveView view) {
    // A window needs no terminal; sixel graphics take the terminal from the text screen.
    std::unique_ptr<graphics::Presenter> presenter = graphics::SdlWindow::open(std::string("KORVU ") + title);
    const bool in_terminal = !presenter && display_adapter_ok;
    if (!presenter && !in_terminal) {
        say_no_graphics(title);
        return;
    }
    if (in_terminal) {
        con.platform.backend().suspend();
        presenter = std::make_unique<graphics::SixelPresenter>(STDIN_FILENO, STDOUT_FILENO);
    }
    std::vector<uint8_t> stops(0x10000);
    for (uint16_t at : points.breakpoints)
        if (at != 0) stops[at] = 1;
    pacer.set(run_speed, double(m.clock_freq) * 1e6);
    instruments::run_paced(view, m, pacer, stops.data(), kSliceSteps);
    view.next_speed = [this] { next_run_speed(); };
    platform::Clock& clock = con.platform.backend().clock();
    view.now_ms = [&clock] { return clock.now_ms(); };
    view.frame_ms = kFrameMs;

    const bool was_wait = scr.messages_wait;
    scr.messages_wait = false;  // a message must not hold the program up while the picture is up
    show_instructions = false;
    run_mode = true;
    graphics::Graphics g;
    g.register_font(graphics::triplex_font);
    g.init(std::move(presenter));
    instruments::run_live_view(g, view);
    g.close();
    run_mode = false;
    show_instructions = true;
    scr.messages_wait = was_wait;
    if (in_terminal) con.platform.backend().resume();
    show_last_step();
    display_upd();
    scr.global_block_refresh();
    watch_upd();
}

void Session::analog_plot_view() {
    int group = instruments::plot_group(m);
    instruments::LiveView view;
    view.draw = [this, &group](graphics::Graphics& g) { instruments::draw_analog_plot(g, m, group); };
    view.key = [&group](int key) {
        if (key == '\t') group = (group + 1) % instruments::kPlotGroups;
    };
    live_view("A/D plot", std::move(view));
}

void Session::io_screen_view() {
    // Said before a file is asked for, which could not be shown anyway.
    if (!graphics::SdlWindow::display_named() && !display_adapter_ok) {
        say_no_graphics(kIoScreenTitle);
        return;
    }
    const int w = scr.dialog(9, 10, 13, 70, true, "Insufficient memory to open I/O Menu window");
    wm.locate_window(w, 0, 22);
    wm.print_window(w, "User I/O Device");
    std::string name = io_definition_name;
    const auto answer = scr.ask(w, 2, 2, "Definition file > ", name, 60);
    con.hide_cursor();
    wm.close_window(w);
    if (answer != ui::Console::Line::text || name.empty()) return;
    std::string text, why;
    if (!platform::read_whole_file(name, text, why)) {
        scr.stat_write("Cannot read the definition file " + name + (why.empty() ? "" : ": " + why));
        return;
    }
    io_definition_name = name;
    std::vector<instruments::IoDevice> devices;
    if (!instruments::parse_io_definition(text, devices, why)) {
        scr.stat_write(name + ": " + why);
        return;
    }
    instruments::IoScreen screen(std::move(devices));
    instruments::LiveView view;
    view.draw = [this, &screen](graphics::Graphics& g) { screen.draw(g, m); };
    view.key = [this, &screen](int key) { screen.key(m, key); };
    view.pointer = [this, &screen](const graphics::PointerEvent& e) { screen.pointer(m, e); };
    live_view(kIoScreenTitle, std::move(view));
}

void Session::spi_dialog() { ui::spi_dialog(scr, m, spi_log_.recent); }

void Session::pins_dialog() {
    ui::pins_dialog(scr, m, [this](const std::string& path) { return load_stimulus_file(m, path); });
    display_upd();
    scr.global_block_refresh();
    watch_upd();
}

}  // namespace korvu
