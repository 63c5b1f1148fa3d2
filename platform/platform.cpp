#include "platform/platform.h"

#include <algorithm>

namespace korvu::platform {

namespace {
constexpr int64_t kFrameMs = 16;  // about 60 frames a second while a program runs
constexpr std::size_t kMaxPresses = 4;
}

Platform::Platform(Backend& backend) : backend_(backend) {}

void Platform::refresh() {
    if (screen_.blanked) return;
    backend_.present(screen_);
    screen_.dirty.fill(false);
    last_frame_ms_ = now_ms();
}

void Platform::refresh_if_due() {
    if (now_ms() - last_frame_ms_ >= kFrameMs) refresh();
}

void Platform::delay(int64_t ms) {
    refresh();
    // The pause looks at the input meanwhile (keys wait in the buffer), so F1 opens help
    // during a message or a pause as well.
    const int64_t until = now_ms() + ms;
    for (int64_t left = ms; left > 0; left = until - now_ms()) pump(int(std::min<int64_t>(left, 1 << 30)));
}

void Platform::take(const std::vector<InputEvent>& events) {
    for (const InputEvent& e : events) {
        if (e.kind == InputEvent::mouse) {
            const MouseReport& m = e.report;
            place_pointer(m.col * 8, m.row * 8);
            const unsigned bit = m.button == 0 ? 1u : m.button == 2 ? 2u : m.button == 1 ? 4u : 7u;
            if (m.kind == MouseReport::press) {
                held_ |= bit;
                // A press reads with the buttons held with it (both: a chord, no click). A few
                // presses wait; a burst of clicks nobody reads goes no further.
                if (presses_.size() < kMaxPresses) presses_.push_back({held_, px_, py_});
            } else if (m.kind == MouseReport::release) {
                held_ &= ~bit;
            }
            continue;
        }
        if (hot_keys_enabled) {
            // An F1 after the one that opens the panel is read by the panel, as a key.
            if (e.code == key::f(1) && !in_help_ && !(help_request && hot_.help)) {
                hot_.help = true;
                help_split_ = keys_.size();
                continue;
            }
            if (e.code == key::ctrl_f(1)) {
                ++hot_.pa_down;
                continue;
            }
            if (e.code == key::alt_f(1)) {
                ++hot_.pa_up;
                continue;
            }
        }
        keys_.push_back(e.code);
    }
}

void Platform::pump(int timeout_ms) {
    std::vector<InputEvent> events;
    backend_.pump(events, timeout_ms);
    take(events);
    serve_hot_keys();
}

void Platform::serve_hot_keys() {
    if (pulse_request && (hot_.pa_down || hot_.pa_up)) {
        const int down = hot_.pa_down, up = hot_.pa_up;
        hot_.pa_down = hot_.pa_up = 0;
        pulse_request(down, up);
    }
    serve_help();
}

void Platform::serve_help() {
    if (!hot_.help || !help_request || in_help_) return;
    hot_.help = false;
    // Keys typed before F1 wait for the program; the panel reads only what came after.
    const auto split = keys_.begin() + long(std::min(help_split_, keys_.size()));
    const std::deque<uint16_t> before(keys_.begin(), split);
    keys_.erase(keys_.begin(), split);
    struct Open {
        bool& flag;
        explicit Open(bool& f) : flag(f) { flag = true; }
        ~Open() { flag = false; }
    } open(in_help_);
    help_request();
    keys_.insert(keys_.begin(), before.begin(), before.end());
}

uint16_t Platform::read_key() {
    refresh();
    while (keys_.empty()) {
        pump(-1);
        if (screen_.pointer.shown) refresh();  // a click moved the pointer
    }
    uint16_t k = keys_.front();
    keys_.pop_front();
    return k;
}

uint16_t Platform::peek_key() {
    if (keys_.empty()) pump(0);
    return keys_.empty() ? 0 : keys_.front();
}

void Platform::poll() {
    pump(0);
    refresh_if_due();
}

bool Platform::wait_input(int ms) {
    refresh();
    // A key may have come in with the last look at the mouse, after the caller found none:
    // it ends the wait at once instead of waiting for the next key to come.
    if (!keys_.empty()) return true;
    const size_t before = keys_.size();
    std::vector<InputEvent> events;
    backend_.pump(events, ms);
    take(events);
    serve_hot_keys();
    return keys_.size() != before || !events.empty();
}

HotKeys Platform::take_hot_keys() {
    pump(0);
    HotKeys h = hot_;
    hot_ = HotKeys{};
    return h;
}

void Platform::place_pointer(int x, int y) {
    px_ = std::clamp(x, xmin_, std::max(xmin_, xmax_));
    py_ = std::clamp(y, ymin_, std::max(ymin_, ymax_));
    screen_.pointer.col = std::clamp(px_ / 8, 0, kCols - 1);
    screen_.pointer.row = std::clamp(py_ / 8, 0, kRows - 1);
}

void Platform::show_pointer(bool shown) { screen_.pointer.shown = shown; }

void Platform::set_pointer(int x, int y) { place_pointer(x, y); }

void Platform::set_horizontal_limits(int min, int max) {
    xmin_ = std::min(min, max);
    xmax_ = std::max(min, max);
    place_pointer(px_, py_);
}

void Platform::set_vertical_limits(int min, int max) {
    ymin_ = std::min(min, max);
    ymax_ = std::max(min, max);
    place_pointer(px_, py_);
}

unsigned Platform::read_pointer(int& x, int& y) {
    pump(0);
    if (presses_.empty()) {
        x = px_;
        y = py_;
        return 0;
    }
    const Press p = presses_.front();
    presses_.pop_front();
    x = p.x;
    y = p.y;
    return p.buttons;
}

}  // namespace korvu::platform
