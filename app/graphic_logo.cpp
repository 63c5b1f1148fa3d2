#include "app/graphic_logo.h"

#include <string>

#include <unistd.h>

#include <memory>

#include "graphics/png.h"
#include "graphics/sixel.h"
#include "platform/platform.h"
#include "ui/sim_screen.h"

namespace korvu {

using namespace graphics;

bool changetextstyle(Graphics& g, int font, int direction, int size) {
    g.set_text_style(font, direction, size);
    return g.graph_result() == gr_ok;
}

bool graphic_logo(Graphics& g, const std::function<void(int)>& pause, bool closing) {
    const int cx = g.max_x() / 2, cy = g.max_y() / 2;
    const auto show = [&](int ms) {
        g.present();
        pause(ms);
    };
    g.set_bk_color(light_blue);
    g.set_color(yellow);
    g.rectangle(10, 10, g.max_x() - 10, g.max_y() - 10);
    g.set_text_justify(center_text, center_text);

    // The name grows, each size erased by drawing it again in the background colour.
    for (int size : {3, 4, 5, 6}) {
        if (!changetextstyle(g, triplex_font, horiz_dir, size)) return false;
        g.set_color(yellow);
        g.out_text_xy(cx, cy - 30, "KORVU");
        show(300);
        g.set_color(g.get_bk_color());
        g.out_text_xy(cx, cy - 30, "KORVU");
    }
    if (!changetextstyle(g, triplex_font, horiz_dir, 8)) return false;
    g.set_color(blue);
    g.out_text_xy(cx + 12, cy - 25, "KORVU");
    g.set_color(yellow);
    g.out_text_xy(cx, cy - 30, "KORVU");
    show(300);

    g.set_color(blue);
    g.line(105, cy + 30, 525, cy + 30);
    g.set_color(yellow);
    g.line(100, cy + 25, 520, cy + 25);
    if (!changetextstyle(g, triplex_font, horiz_dir, 3)) return false;
    const std::string version = std::string("Motorola 68HC11 Simulator v ") + ui::kVersion;
    g.set_color(blue);
    g.out_text_xy(cx + 12, cy + 55, version);
    g.set_color(light_cyan);
    g.out_text_xy(cx, cy + 50, version);
    g.present();

    // The credit line, typed.
    if (!changetextstyle(g, triplex_font, horiz_dir, 2)) return false;
    const std::string credit = kLogoCredit;
    for (size_t i = 0; i < credit.size(); ++i) {
        const int x = cx / 3 + 12 * int(i) + 10, y = cy + 200;
        const std::string ch(1, credit[i]);
        g.set_color(blue);
        g.out_text_xy(x + 6, y + 5, ch);
        g.set_color(yellow);
        g.out_text_xy(x, y, ch);
        show(50);
    }
    if (!closing) return true;
    pause(1000);

    // Rectangles from the edge inwards until they meet; a terminal is shown every few steps
    // rather than every 2 ms, faster than it could draw.
    g.set_color(blue);
    for (int i = 0; i <= g.max_y() / 2; ++i) {
        g.rectangle(i, i, g.max_x() - i, g.max_y() - i);
        if (i % 8 == 7) g.present();
        pause(2);
    }
    g.present();
    return true;
}

std::string write_logo_png(const std::string& path) {
    Graphics g;
    g.register_font(triplex_font);
    g.init(nullptr);
    if (!graphic_logo(g, [](int) {}, false)) return graph_error_msg(gr_invalid_font).data();
    return write_png(g.frame(), path);
}

// Every terminal emulator answers at once; the wait is long so that a slow connection's late
// reply does not arrive as keys for the text screen.
bool check_monitor_type() { return terminal_shows_sixel(STDIN_FILENO, STDOUT_FILENO, 1500); }

LogoShown show_graphic_logo(platform::Platform& plat) {
    Graphics g;
    if (g.register_font(triplex_font) != triplex_font) return LogoShown::unavailable;
    plat.backend().suspend();
    g.init(std::make_unique<SixelPresenter>(STDIN_FILENO, STDOUT_FILENO));
    // The clock alone: the text screen must not be drawn while the picture is up.
    const bool ok = graphic_logo(g, [&](int ms) { plat.backend().clock().sleep_ms(ms); });
    g.close();
    plat.backend().resume();
    return ok ? LogoShown::shown : LogoShown::font_error;
}

}  // namespace korvu
