// The machine's messages during a run: the first ones in full (on standard error as they come,
// and for the report), after that only a count per text, so that a program raising a message at
// every interrupt for hours runs in bounded memory.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

namespace korvu::run {

class MessageLog {
public:
    static constexpr std::size_t kept = 100;       // messages kept and shown in full
    static constexpr std::size_t texts = 1000;     // texts counted one by one, the rest together
    static constexpr const char* other_texts = "(other messages)";

    explicit MessageLog(std::FILE* out = stderr) : out_(out) {}

    void add(const std::string& line);

    struct Count {
        std::string text;
        uint64_t count = 0;  // all of them, the first ones too
    };
    const std::vector<std::string>& first() const { return first_; }
    const std::vector<Count>& counts() const { return counts_; }
    uint64_t total() const { return total_; }
    uint64_t dropped() const { return total_ - first_.size(); }

    // For each text some of whose messages were not shown: "TEXT ... and 1,121,887 more like it".
    void print_summary() const;

private:
    std::FILE* out_;
    std::vector<std::string> first_;
    std::vector<Count> counts_;                         // in the order of their first message
    std::unordered_map<std::string, std::size_t> at_;  // text -> index in counts_
    std::vector<uint64_t> shown_;                       // of each text, how many were shown
    uint64_t total_ = 0;
};

// 1121887 as "1,121,887".
std::string thousands(uint64_t n);

}  // namespace korvu::run
