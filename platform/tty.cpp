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
#include <optional>
#include <stdexcept>

#include "platform/frame_encoder.h"

namespace korvu::platform {

namespace {

constexpr int kEscTimeoutMs = 50;  // a lone Esc is Esc when nothing follows this soon
constexpr const char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";
constexpr const char kMouseOff[] = "\x1b[?1006l\x1b[?1000l";
// Leave the alternate screen, colours off, cursor shown, mouse reporting off.
constexpr const char kResetAll[] = "\x1b[?1006l\x1b[?1002l\x1b[?1000l\x1b[0m\x1b[?25h\x1b[?1049l";

// What the signal path needs, kept where a handler may reach it.
struct termios g_saved;
volatile std::sig_atomic_t g_active = 0;
volatile std::sig_atomic_t g_winch = 0;
// A stop asked for from outside (kill -TSTP: the keys send none) is made once the terminal is
// given back; after a continue the terminal may show anything, so all of the screen is sent.
volatile std::sig_atomic_t g_stop = 0;
volatile std::sig_atomic_t g_cont = 0;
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
extern "C" void on_stop(int) { g_stop = 1; }
extern "C" void on_cont(int) { g_cont = 1; }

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
    sw.sa_handler = on_stop;
    sigaction(SIGTSTP, &sw, nullptr);
    sw.sa_handler = on_cont;
    sigaction(SIGCONT, &sw, nullptr);
    std::atexit(restore_at_exit);
    std::set_terminate(on_terminate);
}

// A string capability of the terminal, empty when it has none.
std::string cap(const char* name) {
    const char* v = tigetstr(const_cast<char*>(name));
    if (!v || v == reinterpret_cast<char*>(-1)) return {};
    return without_padding(v);
}

// A parameterised capability filled in, empty when the terminal's string is unusable.
std::string with_params(const std::string& fmt, int p1, int p2 = 0) {
    const char* v = tiparm(fmt.c_str(), p1, p2);
    return v ? without_padding(v) : std::string();
}

bool flag(const char* name) { return tigetflag(const_cast<char*>(name)) > 0; }

// The control strings of the terminal that ncurses has loaded, worked out once: a frame then
// costs no capability interpretation at all.
TermCaps terminal_caps() {
    TermCaps t;
    const std::string setaf = cap("setaf"), setab = cap("setab");
    const int colors = tigetnum(const_cast<char*>("colors"));
    if (!setaf.empty() && !setab.empty()) t.colours = colors >= 16 ? 16 : colors >= 8 ? 8 : 0;
    for (int i = 0; i < t.colours; ++i) {
        t.foreground[size_t(i)] = with_params(setaf, i);
        if (i < 8) t.background[size_t(i)] = with_params(setab, i);
    }
    t.attrs_off = cap("sgr0");
    t.bold = cap("bold");
    t.blink = cap("blink");
    t.reverse = cap("rev");
    const std::string cup = cap("cup");
    if (cup.empty()) throw std::runtime_error("this terminal cannot place the cursor (is TERM right?)");
    t.move.reserve(size_t(kRows * kCols));
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kCols; ++c) t.move.push_back(with_params(cup, r, c));
    t.clear = cap("clear");
    if (t.clear.empty()) t.clear = t.move[0] + cap("ed");  // home, then clear to the end
    if (t.clear == t.move[0]) throw std::runtime_error("this terminal cannot clear its screen (is TERM right?)");
    t.cursor_hidden = cap("civis");
    t.cursor_normal = cap("cnorm");
    t.cursor_block = cap("cvvis");
    // Without the newline glitch, a character in the last column wraps at once, and in the
    // bottom-right cell that scrolls the screen.
    t.last_cell_scrolls = flag("am") && !flag("xenl");
    t.wrap_off = cap("rmam");
    t.wrap_on = cap("smam");
    if (t.wrap_on.empty()) t.wrap_off.clear();
    return t;
}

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
    std::optional<FrameEncoder> encoder;  // made once the terminal's description is loaded
    std::string frame;                    // the bytes of one frame, reused
    Screen wanted;  // the screen last asked for, redrawn after a resize
    bool have_wanted = false;
    bool too_small = false;
};

// Sends `bytes` straight to the terminal; ncurses queues nothing meanwhile, as it draws no cells.
void TtyBackend::send(const std::string& bytes) {
    write_all(g_out_fd, bytes.data(), bytes.size());
}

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
    try {
        impl_->encoder.emplace(terminal_caps());
    } catch (...) {
        endwin();
        delscreen(impl_->scr);
        impl_->scr = nullptr;
        throw;
    }
    colours_ = impl_->encoder->caps().colours;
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
    // The cells are drawn by the frame encoder; ncurses only sets the terminal up (and sends
    // what it has queued for that now, so that nothing of it comes after a frame).
    refresh();
    mouse_ = mouse_capable();
    if (mouse_) write_all(g_out_fd, kMouseOn, sizeof kMouseOn - 1);
    check_size();
}

void TtyBackend::hand_back() {
    // ncurses leaves by moving from where it believes the cursor and colours are: home, plain
    // (its own last output). Put them there, and give a visible cursor and no mouse reports.
    const TermCaps& caps = impl_->encoder->caps();
    send(caps.attrs_off + caps.cursor_normal + caps.move[0] + kMouseOff);
    impl_->encoder->invalidate();
    endwin();
}

TtyBackend::~TtyBackend() {
    if (impl_->scr) {
        hand_back();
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
        const TermCaps& caps = impl_->encoder->caps();
        send(caps.attrs_off + caps.clear + "Please enlarge the terminal to at least 80 x 25");
        impl_->encoder->invalidate();
    } else if (impl_->too_small || impl_->have_wanted) {
        // Every size change: the terminal may have cut or moved what it showed, anywhere.
        impl_->too_small = false;
        send(impl_->encoder->caps().attrs_off + impl_->encoder->caps().clear);
        redraw_all();
    }
    impl_->too_small = small;
    return !small;
}

void TtyBackend::redraw_all() {
    impl_->encoder->invalidate();
    if (impl_->have_wanted) present(impl_->wanted);
}

void TtyBackend::present(const Screen& screen) {
    if (&screen != &impl_->wanted) {
        impl_->wanted = screen;
        impl_->have_wanted = true;
    }
    if (impl_->too_small) return;
    impl_->frame.clear();
    impl_->encoder->encode(screen, impl_->frame);
    send(impl_->frame);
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
        if (g_stop) {
            g_stop = 0;
            hand_back();
            ::kill(::getpid(), SIGSTOP);  // here until continued
            resume();
        }
        if (g_cont) {
            g_cont = 0;
            if (!impl_->too_small) send(impl_->encoder->caps().attrs_off + impl_->encoder->caps().clear);
            redraw_all();
        }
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

void TtyBackend::suspend() { hand_back(); }

void TtyBackend::await_key(std::string_view prompt) {
    termios saved{};
    if (!isatty(in_fd_) || tcgetattr(in_fd_, &saved) != 0) return;
    const std::string text = "\r\n" + std::string(prompt);
    write_all(g_out_fd, text.data(), text.size());
    termios t = saved;
    t.c_lflag &= tcflag_t(~(ICANON | ECHO));
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    tcsetattr(in_fd_, TCSANOW, &t);
    // What is still unread was typed for the program (or is its terminal's answers), not the key.
    tcflush(in_fd_, TCIFLUSH);
    char c;
    while (::read(in_fd_, &c, 1) < 0 && errno == EINTR) {
    }
    // The rest of a key's sequence (arrows, function keys) goes with it.
    pollfd p{in_fd_, POLLIN, 0};
    char rest[64];
    while (::poll(&p, 1, 30) > 0 && ::read(in_fd_, rest, sizeof rest) > 0) {
    }
    tcsetattr(in_fd_, TCSANOW, &saved);
}

void TtyBackend::resume() {
    reset_prog_mode();
    raw();
    noecho();
    nonl();
    refresh();  // ncurses takes the terminal back (alternate screen, its modes)
    if (mouse_) write_all(g_out_fd, kMouseOn, sizeof kMouseOn - 1);
    redraw_all();
}

}  // namespace korvu::platform
