#include "instruments/live_view.h"

#include <algorithm>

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
        // A paced run waits for its next slice, and for the next picture, looking for a key.
        int64_t wait = 200;
        if (running) {
            const int64_t to_frame = view.now_ms ? shown_at + view.frame_ms - view.now_ms() : 0;
            wait = std::clamp<int64_t>(std::min(view.wait_ms ? view.wait_ms() : 0, to_frame), 0, 200);
        }
        if (!p->key_waiting(int(wait))) continue;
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
        else if ((k == 'p' || k == 'P') && view.next_speed)
            view.next_speed();
        else
            view.key(k);
        due = true;
    }
}

void run_paced(LiveView& view, Machine& m, platform::Pacer& pacer, const uint8_t* stops, uint64_t steps) {
    pacer.start(m.cycles);
    view.run_slice = [&m, &pacer, stops, steps] {
        // The slice's end is the machine's stop cycle, looked at off its fast path.
        const int64_t end = pacer.slice_end(m.cycles);
        m.set_stop_cycle(end);
        const uint64_t n = m.run(steps, [stops](uint16_t pc) { return stops[pc] != 0; },
                                 [&m, end] { return m.cycles >= end; });
        m.set_stop_cycle(INT64_MAX);
        return n == steps || (m.cycles >= end && !stops[m.pc]);
    };
    view.wait_ms = [&m, &pacer] { return pacer.wait_ms(m.cycles); };
}

}  // namespace korvu::instruments
