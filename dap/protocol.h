// The base protocol of the Debug Adapter Protocol: messages framed by a "Content-Length: N"
// header and a blank line, then N bytes of JSON.
//
// The reader takes bytes as they come (a message may arrive in pieces, several in one read) and
// gives back each whole message, or an error for one that cannot be read: a header without a
// usable length, a length beyond what is accepted, a body that is no JSON object or is nested
// too deep. After a header it cannot read it reads on from the next "Content-Length:".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace korvu::dap {

struct Incoming {
    nlohmann::json body;  // an object when `error` is empty
    std::string error;    // why the message could not be read
};

class Reader {
public:
    static constexpr std::size_t most_header = 8192;       // bytes of the header block
    static constexpr std::size_t most_body = 16 << 20;     // bytes of one message
    static constexpr int most_depth = 256;                  // arrays and objects within each other

    void feed(std::string_view bytes) { buffer_.append(bytes); }
    // The next whole message, or nothing until more bytes come.
    std::optional<Incoming> next();
    std::size_t pending() const { return buffer_.size(); }

private:
    std::string buffer_;
    bool in_garbage_ = false;  // skipping bytes that are no header, already reported
};

// A message with its header, ready to write.
std::string frame(const nlohmann::json& message);

}  // namespace korvu::dap
