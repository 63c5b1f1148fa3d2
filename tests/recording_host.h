// A Host that records every call the machine makes, in order, so tests can assert each message by
// its exact text and kind. Panels are answered "go on" unless a test says otherwise.
#pragma once

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/host.h"

namespace korvu::test {

class RecordingHost : public Host {
public:
    enum class Call { stat, panel, bloop, wait_key, watch_upd, global_refresh, do_int,
                      memory_check, memory_released };

    struct Event {
        Call call;
        std::string text;                     // stat and panel
        PanelKind kind = PanelKind::warning;  // panel
        bool shown = false;                   // memory_check
        bool operator==(const Event&) const = default;
    };

    std::vector<Event> events;
    bool answer = true;  // what every panel returns
    // The serial line: what the machine sent, and the bytes it is yet to receive (back to back).
    std::string sci_out;
    std::deque<uint8_t> sci_in;
    int sci_polls = 0;

    void stat_write(std::string_view text) override { events.push_back({Call::stat, std::string(text)}); }
    bool error_panel(std::string_view message, PanelKind kind) override {
        events.push_back({Call::panel, std::string(message), kind});
        return answer;
    }
    void bloop() override { events.push_back({Call::bloop, {}}); }
    void wait_key() override { events.push_back({Call::wait_key, {}}); }
    void watch_upd() override { events.push_back({Call::watch_upd, {}}); }
    void global_block_refresh() override { events.push_back({Call::global_refresh, {}}); }
    void do_int() override { events.push_back({Call::do_int, {}}); }
    void memory_check_screen(bool shown) override {
        events.push_back({Call::memory_check, {}, PanelKind::warning, shown});
    }
    void memory_released() override { events.push_back({Call::memory_released, {}}); }
    void sci_transmit(uint8_t byte) override { sci_out.push_back(char(byte)); }
    // The chip's own resets, in order: the cause and the cycle.
    struct Reset {
        ResetCause cause;
        int64_t cycle;
        bool operator==(const Reset&) const = default;
    };
    std::vector<Reset> resets;
    void chip_reset(ResetCause cause, int64_t cycle) override { resets.push_back({cause, cycle}); }
    bool sci_receive(uint8_t& byte) override {
        ++sci_polls;
        if (sci_in.empty()) return false;
        byte = sci_in.front();
        sci_in.pop_front();
        return true;
    }

    // The texts of the status messages and panels, in order.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const Event& e : events)
            if (e.call == Call::stat || e.call == Call::panel) out.push_back(e.text);
        return out;
    }
    std::vector<std::string> status_messages() const { return texts(Call::stat); }
    std::vector<std::string> panels(PanelKind kind) const {
        std::vector<std::string> out;
        for (const Event& e : events)
            if (e.call == Call::panel && e.kind == kind) out.push_back(e.text);
        return out;
    }
    std::size_t count(Call call) const {
        return std::size_t(std::count_if(events.begin(), events.end(),
                                         [call](const Event& e) { return e.call == call; }));
    }
    void clear() { events.clear(); }

private:
    std::vector<std::string> texts(Call call) const {
        std::vector<std::string> out;
        for (const Event& e : events)
            if (e.call == call) out.push_back(e.text);
        return out;
    }
};

// Shorthands for expected message lists.
using Messages = std::vector<std::string>;

}  // namespace korvu::test
