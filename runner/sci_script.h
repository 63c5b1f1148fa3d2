// A chat script for the serial line (--sci-script), one command a line, carried out in order:
//   send TEXT              the bytes of TEXT for the receiver, one each time it looks at its line
//   expect [CYCLES] TEXT   waits until the program's output since the last expect holds TEXT;
//                          with CYCLES, fails when that many E-cycles pass first
//   wait CYCLES            lets that many E-cycles pass
//   # comment
// TEXT takes the escapes of --expect-sci. This drives a monitor or any command-line firmware as
// a modem's chat script does: each command is sent once the prompt before it has come.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace korvu::run {

struct ScriptLine {
    enum Kind { send, expect, wait } kind = send;
    int number = 0;       // in the file, from 1
    std::string source;   // the line as written
    std::string text;     // of send and expect, escapes resolved
    int64_t cycles = 0;   // of wait; of expect its time limit, 0 for none
};

// The lines of a script; false with `error` ("line N: ...") for a line it cannot take.
bool parse_script(std::string_view text, std::vector<ScriptLine>& lines, std::string& error);

class SciScript {
public:
    enum class State { running, done, timed_out };

    explicit SciScript(std::vector<ScriptLine> lines);

    // The run begins at cycle `now`.
    void start(int64_t now);
    // The receiver looks at its line at cycle `now`: the next byte of a send, if one is due.
    bool receive(uint8_t& byte, int64_t now);
    // The program sent a byte.
    void transmitted(uint8_t byte, int64_t now);
    // The cycle at which time alone moves the script on (a wait ends, an expect times out);
    // INT64_MAX when none does. advance(now) is called once the run gets there.
    int64_t due() const;
    void advance(int64_t now) { settle(now, false); }

    State state() const { return state_; }
    // The line being carried out, or (once done) the last one; null for a script of no lines.
    const ScriptLine* line() const;
    std::size_t size() const { return lines_.size(); }
    // The output since the last expect matched (at most its last `limit` bytes).
    std::string seen(std::size_t limit) const;

private:
    void settle(int64_t now, bool by_output);
    void next_line(int64_t now);

    std::vector<ScriptLine> lines_;
    std::size_t pos_ = 0;
    std::size_t sent_ = 0;     // bytes of the current send offered so far
    int64_t started_ = 0;      // cycle at which the current line began
    bool fresh_ = true;        // the current expect has not looked at `seen_` yet
    std::string seen_;
    std::size_t keep_ = 0;     // `seen_` is cut back to this many bytes when it grows past twice that
    State state_ = State::running;
};

}  // namespace korvu::run
