/*
 * Parses a chat script and then carries it out against the serial line, timed by E-cycles. After
 * start(), three events move it: the receiver asking for a byte, the program sending one, and the
 * clock reaching due(). Each goes through settle(), which finishes lines until one has to wait.
 * Output gathers in seen_ whichever line is current, so an expect can match text that came during
 * an earlier send or wait.
 */
#include "runner/sci_script.h"

#include <algorithm>
#include <climits>

#include "runner/run_options.h"
#include "runner/values.h"

namespace korvu::run {

// Blank and comment lines are counted too, so `number` matches the file. On false `lines` holds
// those before the bad one.
bool parse_script(std::string_view text, std::vector<ScriptLine>& lines, std::string& error) {
    lines.clear();
    int number = 0;
    while (!text.empty()) {
        std::size_t nl = text.find('\n');
        std::string_view raw = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        ++number;
        if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
        std::string_view s = raw;
        while (!s.empty() && (s[0] == ' ' || s[0] == '\t')) s.remove_prefix(1);
        if (s.empty() || s[0] == '#') continue;

        auto bad = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        // One space is removed after the command; further spaces, and trailing ones, belong to
        // TEXT.
        std::size_t space = s.find(' ');
        std::string_view command = s.substr(0, space);
        std::string_view rest = space == std::string_view::npos ? std::string_view{} : s.substr(space + 1);
        ScriptLine l;
        l.number = number;
        l.source = std::string(raw);
        uint64_t n = 0;
        if (command == "send") {
            l.kind = ScriptLine::send;
            if (!unescape(std::string(rest), l.text)) return bad("bad escape in the text to send");
        } else if (command == "expect") {
            l.kind = ScriptLine::expect;
            std::size_t gap = rest.find(' ');
            // A number is the time limit only if a space follows it: expect 5000 OK waits for OK,
            // while expect 5000 waits for the text 5000.
            if (gap != std::string_view::npos && cli::parse_decimal(rest.substr(0, gap), n)) {
                if (n == 0 || n > uint64_t(INT64_MAX)) return bad("the time limit is 1 cycle or more");
                l.cycles = int64_t(n);
                rest.remove_prefix(gap + 1);
            }
            if (!unescape(std::string(rest), l.text)) return bad("bad escape in the expected text");
            if (l.text.empty()) return bad("expect needs a text");
        } else if (command == "wait") {
            l.kind = ScriptLine::wait;
            if (!cli::parse_decimal(rest, n) || n == 0 || n > uint64_t(INT64_MAX))
                return bad("wait needs a number of cycles");
            l.cycles = int64_t(n);
        } else {
            return bad("unknown command " + std::string(command) + " (send, expect, wait or #)");
        }
        lines.push_back(std::move(l));
    }
    return true;
}

SciScript::SciScript(std::vector<ScriptLine> lines) : lines_(std::move(lines)) {
    std::size_t longest = 0;
    for (const ScriptLine& l : lines_)
        if (l.kind == ScriptLine::expect) longest = std::max(longest, l.text.size());
    // At least the longest expected text, so trimming seen_ cannot cut into a match still being
    // built.
    keep_ = std::max<std::size_t>(std::size_t(32) << 10, longest);
}

namespace {
// Caps the sum at INT64_MAX, which due() also uses for never, instead of overflowing.
int64_t deadline(int64_t started, int64_t cycles) {
    return started > INT64_MAX - cycles ? INT64_MAX : started + cycles;
}
}  // namespace

void SciScript::start(int64_t now) {
    started_ = now;
    settle(now, false);
}

const ScriptLine* SciScript::line() const {
    if (lines_.empty()) return nullptr;
    return &lines_[std::min(pos_, lines_.size() - 1)];
}

void SciScript::next_line(int64_t now) {
    ++pos_;
    sent_ = 0;
    started_ = now;
    fresh_ = true;
}

void SciScript::settle(int64_t now, bool by_output) {
    while (state_ == State::running) {
        if (pos_ >= lines_.size()) {
            state_ = State::done;
            return;
        }
        const ScriptLine& l = lines_[pos_];
        switch (l.kind) {
        case ScriptLine::send:
            if (sent_ < l.text.size()) return;
            break;
        case ScriptLine::wait:
            if (now < deadline(started_, l.cycles)) return;
            break;
        case ScriptLine::expect: {
            // A new expect looks at all that came since the last; after that each byte can only
            // complete a match that ends with it.
            std::size_t at = std::string::npos;
            // With seen_ at abcd and cd expected, the tail test compares the last 2 bytes and
            // gives at = 4 - 2 = 2.
            if (fresh_ || !by_output)
                at = seen_.find(l.text);
            else if (seen_.size() >= l.text.size() &&
                     seen_.compare(seen_.size() - l.text.size(), l.text.size(), l.text) == 0)
                at = seen_.size() - l.text.size();
            fresh_ = false;
            if (at == std::string::npos) {
                // Tested after the search, so a match found in the deadline cycle still counts.
                if (l.cycles && now >= deadline(started_, l.cycles)) state_ = State::timed_out;
                return;
            }
            seen_.erase(0, at + l.text.size());
            break;
        }
        }
        next_line(now);
    }
}

bool SciScript::receive(uint8_t& byte, int64_t now) {
    // Lets a wait that is over give way to the send behind it, so the byte goes out in this call.
    // A send still current afterwards has a byte left, which keeps the index below in range.
    settle(now, false);
    if (state_ != State::running || lines_[pos_].kind != ScriptLine::send) return false;
    byte = uint8_t(lines_[pos_].text[sent_++]);
    // After the last byte the next line starts at this cycle, not at the next call.
    settle(now, false);
    return true;
}

void SciScript::transmitted(uint8_t byte, int64_t now) {
    seen_.push_back(char(byte));
    // With keep_ at 32768, the 65537th byte cuts seen_ to its last 32768; older output is then
    // lost to a later expect.
    if (seen_.size() > 2 * keep_) {
        seen_.erase(0, seen_.size() - keep_);
        fresh_ = true;  // where a match could begin moved: look again from the start
    }
    settle(now, true);
}

int64_t SciScript::due() const {
    if (state_ != State::running || pos_ >= lines_.size()) return INT64_MAX;
    const ScriptLine& l = lines_[pos_];
    if (l.kind == ScriptLine::wait || (l.kind == ScriptLine::expect && l.cycles))
        return deadline(started_, l.cycles);
    // A send waits for receive() and an expect without a limit for output, so time moves neither.
    return INT64_MAX;
}

std::string SciScript::seen(std::size_t limit) const {
    return seen_.size() <= limit ? seen_ : seen_.substr(seen_.size() - limit);
}

}  // namespace korvu::run
