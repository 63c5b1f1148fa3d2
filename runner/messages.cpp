/*
 * Counts messages per text while printing and keeping only the first hundred, and groups digits
 * for the summary. counts_ and shown_ grow together, so one index serves both, and the summary
 * prints their difference.
 */
#include "runner/messages.h"

namespace korvu::run {

void MessageLog::add(const std::string& line) {
    ++total_;
    auto it = at_.find(line);
    std::size_t k;
    if (it != at_.end()) {
        k = it->second;
    } else if (counts_.size() < texts) {
        k = counts_.size();
        at_.emplace(line, k);
        counts_.push_back({line, 0});
        shown_.push_back(0);
    } else {
        // At the limit a new text falls into one shared entry, made on first use, so counts_ holds
        // at most 1,001 entries.
        auto other = at_.try_emplace(other_texts, counts_.size());
        if (other.second) {
            counts_.push_back({other_texts, 0});
            shown_.push_back(0);
        }
        k = other.first->second;
    }
    ++counts_[k].count;
    if (first_.size() < kept) {
        first_.push_back(line);
        ++shown_[k];
        if (out_) std::fprintf(out_, "%s\n", line.c_str());
    }
}

void MessageLog::print_summary() const {
    if (!out_) return;
    for (std::size_t k = 0; k < counts_.size(); ++k)
        if (counts_[k].count > shown_[k])
            std::fprintf(out_, "%s ... and %s more like it\n", counts_[k].text.c_str(),
                         thousands(counts_[k].count - shown_[k]).c_str());
}

std::string thousands(uint64_t n) {
    std::string digits = std::to_string(n), out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where a multiple of three digits remains: for 1121887 at i = 1 (six
        // left) and i = 4 (three left).
        if (i && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace korvu::run
