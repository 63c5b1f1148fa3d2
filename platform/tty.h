// The real terminal: an ncursesw presenter of the virtual screen and raw input decoded into
// BIOS key codes and mouse reports. Only this file talks to ncurses: it sets the terminal up
// and gives its control strings; the frames themselves are made by the frame encoder.
//
// The terminal runs raw (Ctrl-C, Ctrl-S, Ctrl-Z, Ctrl-Q arrive as keys) and is put back on
// every way out: destruction, exit, SIGINT/SIGTERM/SIGHUP, a crash signal, an uncaught
// exception. A terminal smaller than 80 x 25 shows a request to enlarge it and waits.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/backend.h"

namespace korvu::platform {

class TtyBackend final : public Backend {
public:
    // Drives the terminal on `in`/`out` (standard input and output when null). `term` names
    // the terminal type (the TERM variable when null).
    explicit TtyBackend(FILE* out = nullptr, FILE* in = nullptr, const char* term = nullptr);
    ~TtyBackend() override;
    TtyBackend(const TtyBackend&) = delete;
    TtyBackend& operator=(const TtyBackend&) = delete;

    void present(const Screen& screen) override;
    void pump(std::vector<InputEvent>& out, int timeout_ms) override;
    void bell() override;
    Clock& clock() override { return clock_; }
    bool has_mouse() const override { return mouse_; }
    void suspend() override;
    void resume() override;
    void await_key(std::string_view prompt) override;

    // Colours as the terminal can show them: 16, 8 (bright as bold) or none.
    int colours() const { return colours_; }

private:
    struct Impl;
    void redraw_all();
    bool check_size();
    void read_bytes(int timeout_ms);
    void send(const std::string& bytes);
    void hand_back();  // gives the terminal back to ncurses, which puts it back as it was

    std::unique_ptr<Impl> impl_;
    SystemClock clock_;
    bool mouse_ = false;
    int colours_ = 0;
    int in_fd_ = 0;
    std::string pending_;  // bytes received and not yet decoded
};

// Puts the terminal back as it was found (modes, cursor, colours, mouse reporting off);
// safe to call from a signal handler and more than once.
void restore_terminal();

}  // namespace korvu::platform
