// A Debug Adapter Protocol client for the tests: runs the real korvu-dap with pipes, writes
// requests (whole, split or several at once) and reads its messages with a time limit.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvu::test {

using nlohmann::json;

// Starts the adapter as a child process with its standard input and output on two pipes, then
// trades framed JSON messages with it. Requests go out through one pipe; what comes back gathers
// as raw bytes in buffer_, is cut into messages and stored in seen_ in order of arrival. A wait
// searches the stored messages first and then reads more until one matches, so responses and
// events may be asked for in another order than they came. After close_and_wait nothing more can
// be written, though stored messages can still be looked up.
class DapClient {
public:
    explicit DapClient(const std::vector<std::string>& args = {}) {
        int to_child[2], from_child[2];
        if (::pipe(to_child) != 0 || ::pipe(from_child) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(to_child[0], 0);
            ::dup2(from_child[1], 1);
            ::close(to_child[1]);
            ::close(from_child[0]);
            std::vector<char*> argv{const_cast<char*>(KORVU_DAP_BIN)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(KORVU_DAP_BIN, argv.data());
            ::_exit(127);
        }
        ::close(to_child[0]);
        ::close(from_child[1]);
        // The child's ends are closed on this side first; a write end kept open here would stop
        // read from ever reporting the end of the output.
        in_ = to_child[1];
        out_ = from_child[0];
    }
    ~DapClient() {
        if (in_ >= 0) ::close(in_);
        if (out_ >= 0) ::close(out_);
        // Once a wait has collected the child, its process number may belong to another process,
        // so it must not be signalled again.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    DapClient(const DapClient&) = delete;
    DapClient& operator=(const DapClient&) = delete;

    static std::string frame(const json& message) {
        const std::string body = message.dump();
        // The length counts the bytes of the dumped text, which is more than its characters when
        // it holds non-ASCII UTF-8.
        return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    void write_raw(const std::string& bytes) {
        std::size_t done = 0;
        // A pipe may take only part of the bytes, so the rest is offered again from where the last
        // write stopped.
        while (done < bytes.size()) {
            const ssize_t n = ::write(in_, bytes.data() + done, bytes.size() - done);
            if (n <= 0) throw std::runtime_error("write to korvu-dap");
            done += std::size_t(n);
        }
    }
    // Uses up a sequence number even if the message is never sent. A test can frame several of
    // these, write them together or in pieces, then fetch each answer with response_to.
    json request_message(const std::string& command, const json& arguments = json::object()) {
        return {{"seq", seq_++}, {"type", "request"}, {"command", command}, {"arguments", arguments}};
    }
    // Sends a request and returns its response (events that come first are kept).
    json request(const std::string& command, const json& arguments = json::object()) {
        const json m = request_message(command, arguments);
        write_raw(frame(m));
        return response_to(m["seq"].get<int>());
    }
    json response_to(int seq) {
        return wait_for([&](const json& m) { return m.value("type", "") == "response" && m.value("request_seq", -1) == seq; });
    }
    json event(const std::string& name) {
        return wait_for([&](const json& m) { return m.value("type", "") == "event" && m.value("event", "") == name; });
    }
    // All output events' text of a category received so far (reading what is waiting).
    std::string output(const std::string& category) {
        drain();
        std::string text;
        // Goes through the messages a wait has already taken too and marks none, so a second call
        // returns the earlier text again, followed by anything new.
        for (const json& m : seen_)
            if (m.value("event", "") == "output" && m["body"].value("category", "") == category)
                text += m["body"]["output"].get<std::string>();
        return text;
    }
    const std::vector<json>& seen() const { return seen_; }
    // Closes the input and waits for the exit status.
    int close_and_wait() {
        ::close(in_);
        in_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        exited_ = true;
        // An end by a signal gives -1; 127 is what the child returns when execv fails.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool exited_within(int ms) {
        // Looks once per 10 ms, rounded down: 25 gives two looks, and a value under 10 gives none
        // and returns false.
        for (int i = 0; i < ms / 10; ++i) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                exited_ = true;
                return true;
            }
            ::usleep(10000);
        }
        return false;
    }

private:
    template <class Match>
    json wait_for(Match match) {
        for (std::size_t i = 0; i < seen_.size(); ++i)
            if (!used_[i] && match(seen_[i])) return take(i);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            // The older messages were turned down above, so only those this read adds are tested.
            const std::size_t before = seen_.size();
            if (read_some(100) < 0) break;  // it has ended
            for (std::size_t i = before; i < seen_.size(); ++i)
                if (!used_[i] && match(seen_[i])) return take(i);
        }
        throw std::runtime_error("korvu-dap did not send what was waited for");
    }
    json take(std::size_t i) {  // each message answers one wait
        used_[i] = true;
        return seen_[i];
    }
    void drain() {
        while (read_some(50) > 0) {
        }
    }
    // Reads what comes within `ms`: 1 when something came, 0 when nothing, -1 at the end.
    int read_some(int ms) {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return 0;
        char buf[65536];
        const ssize_t n = ::read(out_, buf, sizeof buf);
        if (n <= 0) return -1;
        buffer_.append(buf, std::size_t(n));
        for (;;) {
            const std::size_t header = buffer_.find("\r\n\r\n");
            if (header == std::string::npos) break;
            // For "Content-Length: 17" the blank line is found at 18; stoul skips the space after
            // the colon and stops at the carriage return, and the message is whole at 18 + 4 + 17
            // = 39 bytes.
            const std::size_t length = std::stoul(buffer_.substr(buffer_.find(':') + 1, header));
            if (buffer_.size() < header + 4 + length) break;
            seen_.push_back(json::parse(buffer_.substr(header + 4, length)));
            used_.push_back(false);
            buffer_.erase(0, header + 4 + length);
        }
        // Bytes came, but perhaps no whole message yet; an unfinished one stays in buffer_ for the
        // next read.
        return 1;
    }

    pid_t pid_ = -1;
    int in_ = -1, out_ = -1;
    bool exited_ = false;
    int seq_ = 1;
    std::string buffer_;
    std::vector<json> seen_;
    std::vector<bool> used_;
};

}  // namespace korvu::test
