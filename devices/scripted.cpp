/*
 * Parses a text script into two independent queues, bytes to answer with and timed bytes to send,
 * and plays them on the SPI bus. Each queue has its own index, which moves forward until a reset.
 * Answers are used up by transfers, whatever the cycle, while sends wait until the simulated time
 * reaches them. Finished frames are recorded whichside was master.
 */
#include "devices/scripted.h"

#include <charconv>
#include <climits>

namespace korvu::devices {

namespace {

bool parse_hex_byte(std::string_view t, uint8_t& out) {
    if (t.starts_with("$")) t.remove_prefix(1);
    else if (t.starts_with("0x") || t.starts_with("0X")) t.remove_prefix(2);
    // One or two digits must remain after the prefix, so "$5" is 5 and "100" fails. This also
    // keeps the value within a byte.
    if (t.empty() || t.size() > 2) return false;
    unsigned v = 0;
    auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 16);
    // from_chars stops quietly at the first character it cannot use: "3G" would pass as 3 without
    // the check on `end`.
    if (ec != std::errc{} || end != t.data() + t.size()) return false;
    out = uint8_t(v);
    return true;
}

}  // namespace

bool parse_spi_script(std::string_view text, SpiScript& out, std::string& error) {
    out = SpiScript{};
    int line_no = 0;
    while (!text.empty()) {
        ++line_no;
        const std::size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        // The comment is cut off before the line is split into words, so a "#" inside a word ends
        // that word as well.
        if (const std::size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
        while (!line.empty()) {
            const std::size_t start = line.find_first_not_of(" \t\r");
            if (start == std::string_view::npos) break;
            line.remove_prefix(start);
            const std::size_t stop = line.find_first_of(" \t\r");
            const std::string_view word = line.substr(0, stop);
            line = stop == std::string_view::npos ? std::string_view{} : line.substr(stop);
            auto fail = [&](const std::string& why) {
                error = "line " + std::to_string(line_no) + ": " + why;
                return false;
            };
            if (word.starts_with("@")) {
                const std::size_t colon = word.find(':');
                if (colon == std::string_view::npos) return fail("\"" + std::string(word) + "\" is not @CYCLE:XX");
                int64_t cycle = 0;
                const std::string_view digits = word.substr(1, colon - 1);
                auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cycle);
                if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || cycle < 0)
                    return fail("\"" + std::string(digits) + "\" is not a cycle");
                uint8_t byte = 0;
                if (!parse_hex_byte(word.substr(colon + 1), byte))
                    return fail("\"" + std::string(word.substr(colon + 1)) + "\" is not a hex byte");
                // Equal cycles are allowed and go out in script order. Falling ones are refused
                // because due() and act() look only at the next send, and an earlier one behind it
                // would be late.
                if (!out.sends.empty() && cycle < out.sends.back().cycle) return fail("cycles go down");
                out.sends.push_back({cycle, byte});
                continue;
            }
            uint8_t byte = 0;
            if (!parse_hex_byte(word, byte)) return fail("\"" + std::string(word) + "\" is not a hex byte");
            out.answers.push_back(byte);
        }
    }
    return true;
}

bool ScriptedSpi::spi_transfer(const SpiFrame& frame, uint8_t& miso) {
    (void)frame;
    miso = next_answer_ < script_.answers.size() ? script_.answers[next_answer_++] : 0xFF;
    return true;
}

void ScriptedSpi::spi_ended(const SpiFrame& f) {
    exchanges_.push_back({f.start, f.end(), f.mosi, f.miso, f.chip_master});
}

int64_t ScriptedSpi::due() const {
    // With no sends left the due cycle is the largest int64_t, later than any real one.
    return next_send_ < script_.sends.size() ? script_.sends[next_send_].cycle : INT64_MAX;
}

void ScriptedSpi::act(Wiring& wiring, int64_t cycle) {
    // Sends everything that has come due, not just one byte, so a call that arrives late catches
    // up. The index advances before master_transfer runs, so a byte is not sent twice.
    while (next_send_ < script_.sends.size() && script_.sends[next_send_].cycle <= cycle) {
        wiring.drive(PinId{PinId::bit, Port::D, 5}, false);
        wiring.master_transfer(script_.sends[next_send_++].byte);
    }
}

// The script itself stays, so after a reset it plays again from its first answer and first send.
void ScriptedSpi::reset() {
    next_answer_ = next_send_ = 0;
    exchanges_.clear();
}

}  // namespace korvu::devices
