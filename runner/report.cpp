/*
 * Turns a finished Report into one line of JSON by appending to a string. json_string quotes and
 * escapes free text, while registers, pins and devices arrive as ready JSON and are pasted in
 * unchanged, so their builders must keep the syntax valid.
 */
#include "runner/report.h"

#include "cpu/format.h"

namespace korvu::run {

std::string json_string(const std::string& bytes) {
    std::string s = "\"";
    for (char ch : bytes) {
        auto c = uint8_t(ch);
        switch (c) {
            case '"': s += "\\\""; break;
            case '\\': s += "\\\\"; break;
            case '\n': s += "\\n"; break;
            case '\r': s += "\\r"; break;
            case '\t': s += "\\t"; break;
            default:
                if (c < 0x20 || c >= 0x7F)
                    s += format("\\u%04X", c);
                else
                    s += char(c);
        }
    }
    return s + "\"";
}

std::string registers_json(const Machine& m) {
    return format(R"({"a":"%02X","b":"%02X","d":"%04X","x":"%04X","y":"%04X","sp":"%04X","pc":"%04X","cc":"%02X"})",
                  m.a, m.b, m.d(), m.x, m.y, m.sp, m.pc, m.cc);
}

std::string report_json(const Report& r) {
    // r.devices brings its own leading comma, or is empty and adds no key. The mode, chip_mode and
    // stop texts are not escaped, so they must hold no quotes, backslashes or control characters.
    std::string j = "{\"program\":" + json_string(r.program) + ",\"mode\":\"" + r.mode + "\"" +
                    (r.chip_mode.empty() ? "" : ",\"chip_mode\":\"" + r.chip_mode + "\"") +
                    (r.board.empty() ? "" : ",\"board\":" + json_string(r.board)) + ",\"stop\":\"" + r.stop + "\"" +
                    ",\"status\":" + std::to_string(r.status) + ",\"registers\":" + r.registers +
                    ",\"cycles\":" + std::to_string(r.cycles) + ",\"pins\":" + r.pins + r.devices + ",\"drain_cycles\":" + std::to_string(r.drain_cycles) +
                    ",\"instructions\":" + std::to_string(r.instructions) + ",\"sci\":" + json_string(r.sci) +
                    ",\"sci_bytes\":" + std::to_string(r.sci_bytes) + ",\"expectations\":[";
    for (std::size_t i = 0; i < r.checks.size(); ++i) {
        const Check& c = r.checks[i];
        j += std::string(i ? "," : "") + "{\"what\":" + json_string(c.what) +
             (c.line.empty() ? "" : ",\"line\":" + json_string(c.line)) + ",\"expected\":" +
             json_string(c.expected) + ",\"found\":" + json_string(c.found) + ",\"ok\":" + (c.ok ? "true" : "false") + "}";
    }
    j += "],\"resets\":[";
    for (std::size_t i = 0; i < r.resets.size(); ++i)
        j += std::string(i ? "," : "") + "{\"cycle\":" + std::to_string(r.resets[i].cycle) + ",\"cause\":\"" +
             (r.resets[i].cause == ResetCause::cop ? "cop" : "clock monitor") + "\"}";
    // This can exceed the array's length: RunHost keeps the first 100 resets but counts them all,
    // so 140 resets give 100 entries and 140 here.
    j += "],\"reset_count\":" + std::to_string(r.reset_count);
    if (r.script_line) j += ",\"script_line\":" + std::to_string(r.script_line);
    j += ",\"messages\":[";
    // Without a log the message keys are still written, with empty arrays and a count of 0, so a
    // reader finds the same keys either way.
    if (r.messages) {
        const auto& first = r.messages->first();
        for (std::size_t i = 0; i < first.size(); ++i) j += (i ? "," : "") + json_string(first[i]);
    }
    j += "],\"message_counts\":[";
    if (r.messages) {
        const auto& counts = r.messages->counts();
        for (std::size_t i = 0; i < counts.size(); ++i)
            j += std::string(i ? "," : "") + "{\"text\":" + json_string(counts[i].text) +
                 ",\"count\":" + std::to_string(counts[i].count) + "}";
    }
    j += "],\"messages_not_shown\":" + std::to_string(r.messages ? r.messages->dropped() : 0) + "}\n";
    return j;
}

}  // namespace korvu::run
