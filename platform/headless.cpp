/*
 * Plays a queue of timed input events against a virtual clock, so waits take no real time and a
 * test runs the same way each time. The push functions all end in that queue, and pump hands over
 * what is due, moving the clock forward when nothing is. Keys for await_key sit in a queue of
 * their own. Either wait throws ScriptExhausted when its queue cannot satisfy it.
 */
#include "platform/headless.h"

#include <cstdio>

#include "platform/cp437.h"

namespace korvu::platform {

namespace {
// Without input, a wait gives up after this much virtual time: nothing scripted will come.
constexpr int64_t kIdleHorizonMs = 24LL * 3600 * 1000;
}

void HeadlessBackend::push_key(uint16_t code, int64_t at_ms) {
    InputEvent e;
    e.code = code;
    script_.push_back({at_ms, e});
}

void HeadlessBackend::push_text(std::string_view text, int64_t at_ms) {
    for (char c : text) push_key(key::of_char(uint8_t(c)), at_ms);
}

void HeadlessBackend::push_bytes(std::string_view bytes, int64_t at_ms) {
    while (!bytes.empty()) {
        // Decoded as if the wait had timed out, so an Esc at the end of the bytes becomes the Esc
        // key instead of staying incomplete.
        Decoded d = decode_input(bytes, true);
        if (d.status == Decoded::key) push_key(d.code, at_ms);
        if (d.status == Decoded::mouse) push_mouse(d.report, at_ms);
        bytes.remove_prefix(d.used ? d.used : 1);
    }
}

void HeadlessBackend::push_mouse(MouseReport m, int64_t at_ms) {
    InputEvent e;
    e.kind = InputEvent::mouse;
    e.report = m;
    script_.push_back({at_ms, e});
}

void HeadlessBackend::push_click(int row, int col, int button, int64_t at_ms) {
    push_mouse(MouseReport{MouseReport::press, button, col, row}, at_ms);
    push_mouse(MouseReport{MouseReport::release, button, col, row}, at_ms);
}

void HeadlessBackend::present(const Screen& screen) {
    shown = screen;
    ++presents;
    if (on_present) on_present(screen);
}

void HeadlessBackend::await_key(std::string_view prompt) {
    awaited.emplace_back(prompt);
    if (after_child_.empty()) throw ScriptExhausted();
    after_child_.pop_front();
}

void HeadlessBackend::pump(std::vector<InputEvent>& out, int timeout_ms) {
    auto deliver = [&] {
        bool any = false;
        // Only the front is looked at, so events arrive in push order: one pushed for time 0
        // behind one for 500 waits until 500.
        while (!script_.empty() && script_.front().at <= clock_.now_ms()) {
            out.push_back(script_.front().event);
            script_.pop_front();
            any = true;
        }
        if (any) idle_ms_ = 0;
        return any;
    };
    if (deliver() || timeout_ms == 0) return;
    const int64_t limit = timeout_ms < 0 ? clock_.now_ms() + kIdleHorizonMs
                                         : clock_.now_ms() + timeout_ms;
    // With the clock at 1000 and a timeout of 50, a key due at 1030 is delivered at 1030; one due
    // at 1200 stays queued and the call returns empty at 1050.
    if (script_.empty() || script_.front().at > limit) {
        // An endless wait throws at once, while timed waits add up across calls until a delivery
        // resets the sum, so a loop of them ends too.
        if (timeout_ms < 0 || idle_ms_ > kIdleHorizonMs) throw ScriptExhausted();
        idle_ms_ += limit - clock_.now_ms();
        clock_.sleep_ms(limit - clock_.now_ms());
        return;
    }
    clock_.sleep_ms(script_.front().at - clock_.now_ms());
    deliver();
}

std::string dump_text(const Screen& s) {
    std::string out;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) append_utf8(out, cp437_to_unicode(s.visible(r, c).ch));
        out += '\n';
    }
    return out;
}

std::string dump_attrs(const Screen& s) {
    std::string out;
    char buf[3];
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            std::snprintf(buf, sizeof buf, "%02X", s.visible(r, c).attr);
            out += buf;
        }
        out += '\n';
    }
    return out;
}

std::string dump_screen(const Screen& s) { return dump_text(s) + "--\n" + dump_attrs(s); }

}  // namespace korvu::platform
