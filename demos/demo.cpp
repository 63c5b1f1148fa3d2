/*
 * Runs the terminal and graphics sides of a demo, from its command line to its exit status.
 * Options are parsed first and then fix how a Demo behaves: PNG output neither waits nor reads
 * keys, and fast mode drops typing and pause delays. start_graphics gives the Graphics object a
 * presenter, the waiting and key methods work through it or through standard input, and
 * end_graphics collects the PNG results before closing it. The signal handler shares file-level
 * state with Demo, which the constructor and the start and end of graphics keep up to date.
 */
#include "demos/demo.h"

#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "graphics/open_presenter.h"
#include "graphics/png.h"
#include "graphics/sixel.h"
#include "platform/standard_output.h"

namespace korvu::demos {

using namespace graphics;

namespace {

// Spent on every character, so a line of 70 characters takes about 3.5 seconds to type.
constexpr int kTypingMs = 50;
constexpr int kTextPauseMs = 4000;

void sleep_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The terminal as it was before sixel graphics took it over (raw, on its alternate screen),
// for putting it back when a signal ends the program meanwhile.
struct termios saved_terminal;
// Stays false when standard input is not a terminal, and the handler then leaves the terminal
// settings alone.
bool terminal_saved = false;
// Written by the normal flow and read in the signal handler, hence the volatile sig_atomic_t.
volatile std::sig_atomic_t in_sixel = 0;

// Undoes the sixel screen if one is up, then restores the default action and raises the same
// signal again, so that the process still ends by that signal and its parent can tell.
extern "C" void put_terminal_back(int sig) {
    if (in_sixel) {
        // Shows the cursor and leaves the alternate screen. It goes out through write() because
        // stdio must not be used in a signal handler, and the size less one leaves out the
        // terminating null.
        constexpr char kNormalScreen[] = "\x1b[?25h\x1b[?1049l";
        (void)!write(STDOUT_FILENO, kNormalScreen, sizeof kNormalScreen - 1);
        if (terminal_saved) tcsetattr(STDIN_FILENO, TCSANOW, &saved_terminal);
    }
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

}  // namespace

// Options are stored as they are met, so those before a bad argument stay set even when the result
// is false.
bool parse_demo_options(int argc, char** argv, DemoOptions& options, std::string& error) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--fast") {
            options.fast = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--png") {
            // An empty folder name is refused because an empty png_dir is what writing_png() takes
            // to mean no PNG output.
            if (i + 1 >= argc || *argv[i + 1] == '\0') {
                error = "--png needs a folder";
                return false;
            }
            options.png_dir = argv[++i];
        } else {
            error = "unknown option " + std::string(arg);
            return false;
        }
    }
    return true;
}

std::string demo_usage(std::string_view program, std::string_view what) {
    std::string u = "Usage: " + std::string(program) + " [--png DIR] [--fast]\n";
    u += std::string(what) + "\n\n";
    u += "  --png DIR  write every graphics screen to DIR as frame-0001.png, frame-0002.png, ...\n"
         "             (no window, no waiting for keys)\n"
         "  --fast     no typing or pause delays\n"
         "  --help     this text\n"
         "  --version  the version of KORVU it comes with\n\n"
         "The graphics appear in a window when there is a display, else in the terminal when it\n"
         "shows sixel graphics. A key in either place, or the end of standard input, ends a screen.\n";
    return u;
}

// A bad argument wins over --help and --version, wherever they stand, since parsing has to succeed
// before either is looked at.
int read_demo_options(int argc, char** argv, std::string_view program, std::string_view what,
                      DemoOptions& options) {
    std::string error;
    if (!parse_demo_options(argc, argv, options, error)) {
        std::fprintf(stderr, "%s: %s\n%s", std::string(program).c_str(), error.c_str(),
                     demo_usage(program, what).c_str());
        return 2;
    }
    if (options.help) return platform::print_text(program, demo_usage(program, what));
    if (options.version) return platform::print_text(program, std::string(program) + " " + KORVU_VERSION + "\n");
    return -1;
}

// Reports only what end_graphics has stored, so it belongs after the last screen has ended.
int Demo::exit_status(std::string_view program) const {
    if (png_error_.empty()) return 0;
    std::fprintf(stderr, "%s: %s\n", std::string(program).c_str(), png_error_.c_str());
    return 1;
}

Demo::Demo(DemoOptions options, std::string window_title)
    : options_(std::move(options)), title_(std::move(window_title)) {
    // Saved before any presenter can change the terminal, and before the handlers that rely on it
    // are installed.
    terminal_saved = tcgetattr(STDIN_FILENO, &saved_terminal) == 0;
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) std::signal(sig, put_terminal_back);
}

// Flushed each time, since a single typed character would otherwise sit in the stdout buffer and
// the typing effect would be lost.
void Demo::write(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void Demo::clear_terminal() {
    // Output sent to a file or pipe is kept free of escape sequences.
    if (isatty(STDOUT_FILENO)) write("\033[H\033[2J");
}

void Demo::pause(int ms) {
    if (!options_.fast) sleep_ms(ms);
}

void Demo::type_text(const std::vector<std::string_view>& lines) {
    clear_terminal();
    write("\n\n\n");
    for (std::string_view line : lines) {
        for (char c : line) {
            write(std::string_view(&c, 1));
            pause(kTypingMs);
        }
        write("\n");
    }
    pause(kTextPauseMs);
    clear_terminal();
}

GraphicsStart Demo::start_graphics(Graphics& g) {
    if (writing_png()) {
        std::error_code ec;
        std::filesystem::create_directories(options_.png_dir, ec);
        // The reason as the system gives it: the folder could not be made, is none, or is closed.
        std::string why = ec ? ec.message() : "";
        // Each check runs only while no reason has been found, so the first failure is the one
        // reported.
        if (why.empty() && !std::filesystem::is_directory(options_.png_dir, ec)) why = std::strerror(ENOTDIR);
        if (why.empty() && access(options_.png_dir.c_str(), W_OK) != 0) why = std::strerror(errno);
        if (!why.empty()) {
            std::fprintf(stderr, "%s: cannot write PNG files there: %s\n", options_.png_dir.c_str(), why.c_str());
            return GraphicsStart::driver_error;
        }
        // The frame count so far is passed on, so a second screen continues the numbering instead
        // of starting over.
        g.init(std::make_unique<PngPresenter>(options_.png_dir, png_frames_));
        return GraphicsStart::shown;
    }
    PresenterChoice choice;
    choice.title = title_;
    int result = gr_ok;
    auto where = open_presenter(choice, result);
    if (!where) {
        write("KORVU Error <" + std::string(graph_error_msg(result)) + ">\n");
        write("Press [RETURN] to the simulator");
        // No presenter was given to g, so key_waiting and read_key fall back to the terminal here.
        wait_key(g);
        write("\n");
        return GraphicsStart::not_shown;
    }
    // Has to be asked before the move below, which leaves the pointer null.
    sixel_ = dynamic_cast<SixelPresenter*>(where.get()) != nullptr;
    in_sixel = sixel_;
    g.init(std::move(where));
    return GraphicsStart::shown;
}

void Demo::end_graphics(Graphics& g) {
    if (auto* png = dynamic_cast<PngPresenter*>(g.presenter())) {
        // Read while g still has its presenter, ahead of close(). Of several screens with errors,
        // the first error is kept.
        png_frames_ = png->frames();
        if (!png->error().empty() && png_error_.empty()) png_error_ = png->error();
    }
    g.close();
    sixel_ = false;
    // Cleared only after close(), so a signal arriving during the closing still puts the terminal
    // back.
    in_sixel = 0;
}

void Demo::animate(Graphics& g, int ms) {
    if (animating()) pace(g, ms);
}

void Demo::pace(Graphics& g, int ms) {
    if (writing_png()) return;
    g.present();
    // The deadline is set after present(), so the time spent drawing comes on top of ms.
    // key_waiting may return early on a key, and the sleep then fills up the rest.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // A window is kept answering meanwhile; a key typed now waits for its turn.
    if (g.presenter() && !sixel_) g.presenter()->key_waiting(ms);
    std::this_thread::sleep_until(until);
}

bool Demo::terminal_key_waiting(int timeout_ms) {
    // poll also returns a positive count for a hangup or an invalid descriptor. An interrupted or
    // failed poll gives -1 and counts as no key.
    pollfd p{STDIN_FILENO, POLLIN, 0};
    // End of input and a closed descriptor count as a key too.
    return poll(&p, 1, timeout_ms) > 0;
}

// A sixel presenter is asked alone, as it reads the terminal itself; without an active presenter
// only the terminal is asked.
bool Demo::key_waiting(Graphics& g, int timeout_ms) {
    Presenter* p = g.active() ? g.presenter() : nullptr;
    if (p && sixel_) return p->key_waiting(timeout_ms);
    if (!p) return terminal_key_waiting(timeout_ms);
    // A window and the terminal both, in turns.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (p->key_waiting(0) || terminal_key_waiting(0)) return true;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        // Waits on the window in slices of at most 10 ms, so a key typed in the terminal is
        // noticed soon. With a timeout of 0 the loop checks both once and returns before getting
        // here.
        if (p->key_waiting(int(std::min<long>(left.count(), 10)))) return true;
    }
}

void Demo::read_key(Graphics& g) {
    Presenter* p = g.active() ? g.presenter() : nullptr;
    // A key in the window goes before one in the terminal, and only one of them is taken.
    if (p && (sixel_ || p->key_waiting(0))) {
        p->read_key();
        return;
    }
    if (terminal_key_waiting(0)) {
        char c;
        // Read directly from the descriptor, because stdio could buffer further input where poll
        // no longer sees it.
        if (read(STDIN_FILENO, &c, 1) < 0) return;  // at end of input there is nothing to take
    }
}

void Demo::wait_key(Graphics& g) {
    g.present();
    if (writing_png()) return;
    // Input that has ended counts as a key, so this loop does not hang when standard input is
    // closed.
    while (!key_waiting(g, 100)) {
    }
    read_key(g);
}

}  // namespace korvu::demos
