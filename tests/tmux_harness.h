// A program in a real terminal: tmux at 80 x 25, typed at as a person would, its pane read
// back. Waits poll the pane, never sleep a fixed time.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <regex>
#include <string>
#include <thread>

namespace korvu::test {

inline std::string shell_output(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

// A folder of one end-to-end test's own, in the temporary folder, holding copies of the named
// files of examples/; it goes when the test ends, however the test ends.
struct ExampleFolder {
    std::filesystem::path dir;
    ExampleFolder(const std::string& name, std::initializer_list<const char*> files)
        : dir(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))) {
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        for (const char* f : files)
            std::filesystem::copy_file(std::filesystem::path(KORVU_SOURCE_DIR) / "examples" / f, dir / f);
    }
    ~ExampleFolder() { std::filesystem::remove_all(dir); }
    ExampleFolder(const ExampleFolder&) = delete;
    ExampleFolder& operator=(const ExampleFolder&) = delete;
};

inline bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

class TmuxPane {
public:
    explicit TmuxPane(const std::string& name)
        : session_(name + "_" + std::to_string(getpid())),
          sock_("-L korvu_test_" + name + "_" + std::to_string(getpid())) {}
    ~TmuxPane() { shell_output("tmux " + sock_ + " kill-server 2>/dev/null"); }

    // Starts `command` (a shell command line) in a new 80 x 25 pane.
    void start(const std::string& command) {
        this->command("-u new-session -d -x 80 -y 25 -s " + session_ + " -e TERM=xterm-256color \"" +
                      command + "\"");
    }
    std::string pane() { return command("capture-pane -p -t " + session_); }
    // With the colours as escape sequences.
    std::string pane_coloured() { return command("capture-pane -p -e -t " + session_); }
    // Any tmux command on this pane's server (the pane's session is `session()`).
    std::string command(const std::string& args) { return shell_output("tmux " + sock_ + " " + args); }
    const std::string& session() const { return session_; }
    void keys(const std::string& k) { shell_output("tmux " + sock_ + " send-keys -t " + session_ + " " + k); }
    // Polls the pane until `text` appears (at most about 10 seconds).
    bool wait_for(const std::string& text) { return wait([&] { return pane().find(text) != std::string::npos; }); }
    bool wait_gone(const std::string& text) { return wait([&] { return pane().find(text) == std::string::npos; }); }
    // Polls until `done()` holds (as long as wait_for): a run is waited for by what it reached,
    // never by a time, so a slow or loaded machine only takes longer.
    template <typename F>
    bool wait_until(F done) {
        return wait(done);
    }
    // The cycle count of korvu's register window: nine digits, or millions or billions with one
    // decimal ("1070.0M") once the count passes 999,999,999, as a fast machine reaches in
    // seconds. -1 when the pane shows neither.
    long long register_cycles() {
        std::smatch mt;
        const std::string p = pane();
        if (std::regex_search(p, mt, std::regex("([0-9]{9,}) *║"))) return std::stoll(mt[1]);
        if (!std::regex_search(p, mt, std::regex("([0-9]+\\.[0-9])([MG]) *║"))) return -1;
        return std::llround(std::stod(mt[1]) * (mt[2] == "M" ? 1e6 : 1e9));
    }
    // The process `name` started by the pane's shell, 0 when there is none.
    pid_t child(const std::string& name) {
        std::string pids = command("list-panes -t " + session_ + " -F '#{pane_pid}'");
        pids = pids.substr(0, pids.find('\n'));
        return pid_t(std::stol(shell_output("pgrep -P " + pids + " " + name + " || echo 0")));
    }

    // korvu in a pane started with then_report(): leaving a session without saving it (F10, "n")
    // for the main menu; ending korvu there ("6"); both. True when each step came, and korvu
    // ended with status 0.
    bool leave_session() {
        keys("F10");
        if (!wait_for("to disk (Y/N/ESC)?")) return false;
        keys("n");
        return wait_for("Enter 1-6 from the above selections");
    }
    bool quit_from_main_menu() {
        keys("6");
        return wait_for("EXIT=") && pane().find("EXIT=0\n") != std::string::npos;
    }
    bool leave_korvu() { return leave_session() && quit_from_main_menu(); }
    // korvu's start-address prompt answered with Enter (the reset vector's address): true when
    // the code window came and the program's loading panel went.
    bool take_the_start_address() {
        if (!wait_for("Enter starting address, or press [RETURN] for $FFFE >")) return false;
        keys("Enter");
        return wait_for("< Instruction Window >") && wait_gone("Loading Program");
    }
    // BUFFALO running with korvu's serial window open: Enter brings its prompt, MD E000 shows
    // memory down to the dump's last line. True when both came.
    bool buffalo_shows_memory() {
        if (!wait_for("BUFFALO 3.4")) return false;
        keys("Enter");
        if (!wait_for("\n░░║>")) return false;
        keys("'MD E000' Enter");
        return wait_for("║E080 ");
    }

    // What a pane command adds after the program ends: its exit status and the terminal modes.
    static std::string then_report() {
        return "; echo EXIT=\\$?; stty -a | tr ' ' '\\n' | grep -E '^-?(icanon|echo)$' | tr '\\n' ' '; echo; "
               "tput cnorm >/dev/null; exec cat";
    }

private:
    template <typename F>
    bool wait(F done) {
        for (int i = 0; i < 400; ++i) {
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        return false;
    }
    std::string session_, sock_;
};

}  // namespace korvu::test
