#include "dap/protocol.h"

#include <algorithm>
#include <cctype>

namespace korvu::dap {

namespace {

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    return true;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

bool token_character(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// The Content-Length of a header block ("Name: value" lines), or an error. A length too large to
// take is given as most_body + 1.
std::optional<std::size_t> content_length(std::string_view header, std::size_t most_body, std::string& error) {
    std::optional<std::size_t> length;
    while (!header.empty()) {
        std::size_t nl = header.find('\n');
        std::string_view line = trim(header.substr(0, nl));
        header = nl == std::string_view::npos ? std::string_view() : header.substr(nl + 1);
        if (line.empty()) continue;
        std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            error = "a header line without a colon";
            return std::nullopt;
        }
        const std::string_view name = trim(line.substr(0, colon));
        if (name.empty() || !std::all_of(name.begin(), name.end(), token_character)) {
            // A body or junk where a header line belongs: the blank line after the header is missing.
            error = "a header not ended by a blank line";
            return std::nullopt;
        }
        if (!same_ignoring_case(name, "Content-Length")) continue;  // others are allowed
        std::string_view value = trim(line.substr(colon + 1));
        if (value.empty() || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            error = "a Content-Length that is no number";
            return std::nullopt;
        }
        std::size_t n = 0;
        for (char c : value) n = std::min(n * 10 + std::size_t(c - '0'), most_body + 1);  // no overflow
        length = n;
    }
    if (!length) error = "a header without Content-Length";
    return length;
}

// Where the next "Content-Length:" begins in `text` after its first byte, or npos.
std::size_t next_length_header(std::string_view text) {
    for (std::size_t at = 1; at + 15 <= text.size(); ++at)
        if (same_ignoring_case(text.substr(at, 15), "Content-Length:")) return at;
    return std::string_view::npos;
}

// True when `text` holds arrays or objects nested deeper than `most` (strings skipped). The
// JSON library copies and frees a value recursively: a message nested 100,000 deep would
// overflow the stack.
bool nested_deeper(std::string_view text, int most) {
    int depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;
            else if (c == '"') in_string = false;
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > most) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

// Where a header line may begin in `text`: at 0 when the text starts as "Name:" does (or could,
// once more bytes come); otherwise at the next "Content-Length:", or npos.
std::size_t header_start(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && token_character(text[i])) ++i;
    if (i == text.size() || (i > 0 && text[i] == ':')) return 0;
    return next_length_header(text);
}

}  // namespace

std::optional<Incoming> Reader::next() {
    // Line ends between messages are nothing; other bytes before a header are skipped to the
    // next one, with one error for the run of them.
    std::size_t blank = 0;
    while (blank < buffer_.size() && (buffer_[blank] == '\r' || buffer_[blank] == '\n')) ++blank;
    buffer_.erase(0, blank);
    if (buffer_.empty()) return std::nullopt;
    if (const std::size_t start = header_start(buffer_); start != 0) {
        const std::size_t dropped = start == std::string::npos ? buffer_.size() - std::min<std::size_t>(buffer_.size(), 14) : start;
        buffer_.erase(0, dropped);
        const bool report = !in_garbage_;
        in_garbage_ = start == std::string::npos;
        if (report && dropped > 0) return Incoming{{}, "bytes that are no message header (skipped to the next Content-Length)"};
        if (start == std::string::npos) return std::nullopt;
    }
    in_garbage_ = false;
    // The header ends at the first blank line ("\r\n\r\n"; a bare "\n\n" is taken too).
    std::size_t end = std::string::npos, after = 0;
    for (std::size_t i = 0; i + 1 < buffer_.size(); ++i) {
        if (buffer_[i] != '\n') continue;
        if (buffer_[i + 1] == '\n') {
            end = i, after = i + 2;
            break;
        }
        if (buffer_[i + 1] == '\r' && i + 2 < buffer_.size() && buffer_[i + 2] == '\n') {
            end = i, after = i + 3;
            break;
        }
        if (buffer_[i + 1] == '\r' && i + 2 == buffer_.size()) break;  // wait for the rest
    }
    if (end == std::string::npos) {
        if (buffer_.size() <= most_header) return std::nullopt;
        buffer_.clear();
        return Incoming{{}, "a header longer than " + std::to_string(most_header) + " bytes"};
    }
    std::string error;
    const std::optional<std::size_t> length = content_length(std::string_view(buffer_).substr(0, end), most_body, error);
    if (!length || *length > most_body) {
        // What follows is read again from the next "Content-Length:", wherever it stands: a
        // header that lost its blank line must not take the next message's header with it.
        if (length) error = "a Content-Length too large (at most " + std::to_string(most_body) + " bytes)";
        const std::size_t resume = next_length_header(buffer_);
        buffer_.erase(0, resume == std::string::npos ? after : resume);
        in_garbage_ = length.has_value();  // an oversized body is skipped without a second error
        return Incoming{{}, error};
    }
    if (buffer_.size() - after < *length) return std::nullopt;
    Incoming in;
    const std::string_view body = std::string_view(buffer_).substr(after, *length);
    if (nested_deeper(body, most_depth)) {
        buffer_.erase(0, after + *length);
        in.error = "a message nested deeper than " + std::to_string(most_depth) + " levels";
        return in;
    }
    in.body = nlohmann::json::parse(body.begin(), body.end(), nullptr, false);
    buffer_.erase(0, after + *length);
    if (in.body.is_discarded()) {
        in.body = nullptr;
        in.error = "a message that is no JSON";
    } else if (!in.body.is_object()) {
        in.body = nullptr;
        in.error = "a message that is no JSON object";
    }
    return in;
}

std::string frame(const nlohmann::json& message) {
    // Invalid UTF-8 is replaced here, where the default handler would throw. The length is taken
    // from the finished text because the header counts bytes, not characters.
    const std::string body = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace korvu::dap
