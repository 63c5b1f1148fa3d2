// The terminal stand-in for tests: scripted keys and mouse reports that arrive at chosen
// times on a virtual clock, a record of what was presented, and a dump of the screen as text
// and attributes for golden comparisons.
#pragma once

#include <deque>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/backend.h"

namespace korvu::platform {

// Thrown when the program waits for input that the script does not hold: a test that
// forgot a key fails instead of hanging.
struct ScriptExhausted : std::runtime_error {
    ScriptExhausted() : std::runtime_error("headless: the program waits for input the script does not hold") {}
};

class HeadlessBackend final : public Backend {
public:
    // Input available from virtual time `at_ms` (default: at once).
    void push_key(uint16_t code, int64_t at_ms = -1);
    void push_text(std::string_view text, int64_t at_ms = -1);  // each character as its key
    void push_bytes(std::string_view bytes, int64_t at_ms = -1);  // through the decoder
    void push_click(int row, int col, int button = 0, int64_t at_ms = -1);  // press + release
    void push_mouse(MouseReport m, int64_t at_ms = -1);
    bool script_empty() const { return script_.empty() && after_child_.empty(); }

    void present(const Screen& screen) override;
    void pump(std::vector<InputEvent>& out, int timeout_ms) override;
    void bell() override { ++bells; }
    Clock& clock() override { return clock_; }
    bool has_mouse() const override { return mouse; }
    void suspend() override { ++suspended; }
    void resume() override { ++resumed; }
    // Records the prompt and takes the next key of push_after_child.
    void await_key(std::string_view prompt) override;
    // A key typed at the terminal while a child's screen waits, apart from the program's keys
    // (as on a terminal, where a key typed while the child runs is the child's).
    void push_after_child(uint16_t code) { after_child_.push_back(code); }

    bool mouse = true;
    int bells = 0;
    int presents = 0;
    int suspended = 0, resumed = 0;  // the terminal handed to a child and taken back
    std::vector<std::string> awaited;  // the prompts shown after children, each answered by a key
    Screen shown;  // the screen as last presented
    // Sees every screen as it is presented (what was shown while a panel waited for a key).
    std::function<void(const Screen&)> on_present;
    VirtualClock& vclock() { return clock_; }

private:
    struct Scripted {
        int64_t at;
        InputEvent event;
    };
    std::deque<Scripted> script_;
    std::deque<uint16_t> after_child_;
    VirtualClock clock_;
    int64_t idle_ms_ = 0;  // virtual time spent waiting with nothing scripted
};

// 25 lines of 80 characters as UTF-8 (what the user sees, pointer included).
std::string dump_text(const Screen& s);
// 25 lines of 80 two-digit hexadecimal attributes.
std::string dump_attrs(const Screen& s);
// Both planes, text first, with a separator line.
std::string dump_screen(const Screen& s);

}  // namespace korvu::platform
