#include "instruments/live_view.h"

namespace korvu::instruments {

void run_live_view(graphics::Graphics& g, const LiveView& view) {
    graphics::Presenter* p = g.presenter();
    bool running = true, due = true;
    int64_t shown_at = 0;
    if (p && view.pointer) p->enable_pointer();
    for (;;) {
        const int64_t now = view.now_ms ? view.now_ms() : 0;
        if (due || (running && now - shown_at >= view.frame_ms)) {
            g.clear_device();
            view.draw(g);
            g.present();
            shown_at = now;
            due = false;
        }
        if (!p) return;
        // While the program runs the keys are looked at between slices; stopped, the view waits.
        if (running && !view.run_slice()) {
            running = false;
            due = true;
        }
        if (!p->key_waiting(running ? 0 : 200)) continue;
        const int k = p->read_key();
        if (k == graphics::kPointerInput) {
            graphics::PointerEvent e;
            if (p->read_pointer(e) && view.pointer) view.pointer(e);
            due = true;
            continue;
        }
        if (k == 13 || k == 27 || k < 0) break;
        if (k == 'r' || k == 'R')
            running = !running;
        else
            view.key(k);
        due = true;
    }
}

}  // namespace korvu::instruments
