#define NCURSES_WIDECHAR 1
#include "platform/tty.h"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "platform/cp437.h"

namespace korvu::platform {

namespace {

constexpr int kEscTimeoutMs = 50;  // a lone Esc is Esc when nothing follows this soon
constexpr const char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr const char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";
// Leave the alternate screen, colours off, cursor shown, mouse reporting off.
constexpr const char kResetAll[] = "\x1b[?1006l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?1049l";

// What the signal path needs, kept where a handler may reach it.
struct termios g_saved;
volatile std::sig_atomic_t g_active = 0;
volatile std::sig_atomic_t g_winch = 0;
int g_tty_fd = -1;
int g_out_fd = 1;

void write_all(int fd, const char* s, size_t n) {
    while (n > 0) {
        ssize_t w = ::write(fd, s, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        s += w;
        n -= size_t(w);
    }
}

extern "C" void on_fatal_signal(int sig) {
    restore_terminal();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

extern "C" void on_winch(int) { g_winch = 1; }

extern "C" void restore_at_exit() { restore_terminal(); }

void on_terminate() {
    restore_terminal();
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception& ex) {
            std::fprintf(stderr, "korvu: %s\n", ex.what());
        } catch (...) {
            std::fprintf(stderr, "korvu: unexpected exception\n");
        }
    }
    std::abort();
}

void install_handlers() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction sa{};
    sa.sa_handler = on_fatal_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(sig, &sa, nullptr);
    struct sigaction sw{};
    sw.sa_handler = on_winch;
    sigemptyset(&sw.sa_mask);
    sigaction(SIGWINCH, &sw, nullptr);
    std::atexit(restore_at_exit);
    std::set_terminate(on_terminate);
}

// PC colour order (black, blue, green, cyan, red, magenta, brown, grey) to curses colours.
constexpr short kCurses[8] = {COLOR_BLACK, COLOR_BLUE, COLOR_GREEN,  COLOR_CYAN,
                              COLOR_RED,   COLOR_MAGENTA, COLOR_YELLOW, COLOR_WHITE};

bool mouse_capable() {
    const char* km = tigetstr(const_cast<char*>("kmous"));
    if (km && km != reinterpret_cast<char*>(-1) && *km) return true;
    const char* t = std::getenv("TERM");
    if (!t) return false;
    for (const char* name : {"xterm", "tmux", "screen", "rxvt", "vte", "foot", "kitty"})
        if (std::strstr(t, name)) return true;
    return false;
}

}  // namespace

void restore_terminal() {
    if (!g_active) return;
    g_active = 0;
    write_all(g_out_fd, kResetAll, sizeof kResetAll - 1);
    if (g_tty_fd >= 0) tcsetattr(g_tty_fd, TCSANOW, &g_saved);
}

struct TtyBackend::Impl {
    SCREEN* scr = nullptr;
    FILE* out = nullptr;
    FILE* in = nullptr;
    std::array<Cell, kRows * kCols> last{};  // what the terminal shows
    bool have_last = false;
    Screen wanted;  // the screen last asked for, redrawn after a resize
    bool have_wanted = false;
    bool too_small = false;
    int cursor_mode = -1;
};

TtyBackend::TtyBackend(FILE* out, FILE* in, const char* term) : impl_(std::make_unique<Impl>()) {
    impl_->out = out ? out : stdout;
    impl_->in = in ? in : stdin;
    in_fd_ = fileno(impl_->in);
    g_out_fd = fileno(impl_->out);
    // Box drawing needs a UTF-8 locale; fall back to C.UTF-8 where none is set.
    std::setlocale(LC_ALL, "");
    if (std::strcmp(nl_langinfo(CODESET), "UTF-8") != 0) std::setlocale(LC_CTYPE, "C.UTF-8");

    g_tty_fd = isatty(in_fd_) ? in_fd_ : (isatty(g_out_fd) ? g_out_fd : -1);
    if (g_tty_fd >= 0 && tcgetattr(g_tty_fd, &g_saved) != 0) g_tty_fd = -1;
    install_handlers();  // before curses, so that it leaves the signals to us

    impl_->scr = newterm(term, impl_->out, impl_->in);
    if (!impl_->scr) throw std::runtime_error("cannot drive this terminal (is TERM set?)");
    set_term(impl_->scr);
    g_active = 1;
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, FALSE);  // keys are decoded by decode_input
    leaveok(stdscr, FALSE);
    scrollok(stdscr, FALSE);
    if (g_tty_fd >= 0) {
        // No flow control and no signal keys: Ctrl-S, Ctrl-Q, Ctrl-C, Ctrl-Z are keys.
        struct termios t;
        if (tcgetattr(g_tty_fd, &t) == 0) {
            t.c_iflag &= ~tcflag_t(IXON | IXOFF | ICRNL | INLCR);
            t.c_lflag &= ~tcflag_t(ISIG | ICANON | ECHO | IEXTEN);
            tcsetattr(g_tty_fd, TCSANOW, &t);
        }
    }
    if (has_colors() && start_color() == OK) {
        if (COLORS >= 16 && COLOR_PAIRS >= 129) {
            colours_ = 16;
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < 16; ++fg)
                    init_pair(short(1 + bg * 16 + fg), short(kCurses[fg & 7] + (fg & 8)),
                              kCurses[bg]);
        } else if (COLOR_PAIRS >= 64) {
            colours_ = 8;
            assume_default_colors(COLOR_WHITE, COLOR_BLACK);
            for (int bg = 0; bg < 8; ++bg)
                for (int fg = 0; fg < 8; ++fg) {
                    int idx = bg * 8 + fg;
                    if (idx == 7) continue;  // grey on black is pair 0
                    init_pair(short(idx < 7 ? idx + 1 : idx), kCurses[fg], kCurses[bg]);
                }
        }
    }
    mouse_ = mouse_capable();
    if (mouse_) {
        fflush(impl_->out);
        write_all(g_out_fd, kMouseOn, sizeof kMouseOn - 1);
    }
    check_size();
}

TtyBackend::~TtyBackend() {
    if (impl_->scr) {
        endwin();
        restore_terminal();
        delscreen(impl_->scr);
    }
}

bool TtyBackend::check_size() {
    struct winsize ws{};
    int rows = kRows, cols = kCols;
    if (ioctl(g_out_fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0 && ws.ws_col > 0) {
        rows = ws.ws_row;
        cols = ws.ws_col;
        resizeterm(rows, cols);
    }
    const bool small = rows < kRows || cols < kCols;
    if (small) {
        erase();
        mvaddstr(0, 0, "Please enlarge the terminal to at least 80 x 25");
        refresh();
        impl_->have_last = false;
    } else if (impl_->too_small || impl_->have_wanted) {
        clearok(curscr, TRUE);
        impl_->too_small = false;
        redraw_all();
    }
    impl_->too_small = small;
    return !small;
}

void TtyBackend::redraw_all() {
    impl_->have_last = false;
    impl_->cursor_mode = -1;
    erase();
    if (impl_->have_wanted) present(impl_->wanted);
}

void TtyBackend::present(const Screen& screen) {
    if (&screen != &impl_->wanted) {
        impl_->wanted = screen;
        impl_->have_wanted = true;
    }
    if (impl_->too_small) return;
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            const Cell v = screen.visible(r, c);
            Cell& l = impl_->last[size_t(r * kCols + c)];
            if (impl_->have_last && v == l) continue;
            l = v;
            wchar_t wc[2] = {wchar_t(cp437_to_unicode(v.ch)), 0};
            const int fg = v.attr & 0x0F, bg = (v.attr >> 4) & 7;
            attr_t a = (v.attr & 0x80) ? A_BLINK : A_NORMAL;
            short pair = 0;
            if (colours_ == 16) {
                pair = short(1 + bg * 16 + fg);
            } else if (colours_ == 8) {
                int idx = bg * 8 + (fg & 7);
                pair = short(idx == 7 ? 0 : idx < 7 ? idx + 1 : idx);
                if (fg & 8) a |= A_BOLD;
            } else {
                if (bg != 0) a |= A_REVERSE;
                if (fg & 8) a |= A_BOLD;
            }
            cchar_t cc;
            setcchar(&cc, wc, a, pair, nullptr);
            mvadd_wch(r, c, &cc);
        }
    }
    impl_->have_last = true;
    const auto& cur = screen.cursor;
    const int mode = cur.visible() ? ((cur.start & 0x1F) <= 2 ? 2 : 1) : 0;
    if (mode != impl_->cursor_mode) {
        curs_set(mode);
        impl_->cursor_mode = mode;
    }
    move(cur.row, cur.col);
    refresh();
}

void TtyBackend::read_bytes(int timeout_ms) {
    struct pollfd p{in_fd_, POLLIN, 0};
    int r = ::poll(&p, 1, timeout_ms);
    if (r <= 0) return;
    char buf[256];
    ssize_t n = ::read(in_fd_, buf, sizeof buf);
    if (n > 0) {
        pending_.append(buf, size_t(n));
    } else if (n == 0 || (p.revents & (POLLHUP | POLLERR))) {
        throw std::runtime_error("the terminal's input has closed");
    }
}

void TtyBackend::pump(std::vector<InputEvent>& out, int timeout_ms) {
    const size_t before = out.size();
    const int64_t until = timeout_ms < 0 ? -1 : clock_.now_ms() + timeout_ms;
    for (;;) {
        if (g_winch) {
            g_winch = 0;
            check_size();
        }
        while (!pending_.empty()) {
            Decoded d = decode_input(pending_, false);
            if (d.status == Decoded::incomplete) {
                read_bytes(kEscTimeoutMs);
                d = decode_input(pending_, false);
                if (d.status == Decoded::incomplete) d = decode_input(pending_, true);
            }
            pending_.erase(0, d.used ? d.used : 1);
            if (impl_->too_small) continue;  // typed while the request is shown
            if (d.status == Decoded::key) out.push_back(InputEvent{InputEvent::key, d.code, {}});
            if (d.status == Decoded::mouse) {
                InputEvent e;
                e.kind = InputEvent::mouse;
                e.report = d.report;
                out.push_back(e);
            }
        }
        if (out.size() != before) return;
        int wait = 100;  // wakes to notice a resize
        if (until >= 0) {
            int64_t left = until - clock_.now_ms();
            if (left <= 0 && timeout_ms >= 0 && pending_.empty()) {
                if (timeout_ms == 0) read_bytes(0);
                if (pending_.empty()) return;
                continue;
            }
            wait = int(left < wait ? left : wait);
        }
        read_bytes(wait);
    }
}

void TtyBackend::bell() { beep(); }

void TtyBackend::suspend() {
    write_all(g_out_fd, kMouseOff, sizeof kMouseOff - 1);
    endwin();
}

void TtyBackend::resume() {
    reset_prog_mode();
    raw();
    noecho();
    nonl();
    if (mouse_) write_all(g_out_fd, kMouseOn, sizeof kMouseOn - 1);
    clearok(curscr, TRUE);
    redraw_all();
}

}  // namespace korvu::platform
