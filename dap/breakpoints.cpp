// The breakpoint requests: on source lines (moved to the next line with code), on labels, on
// instruction addresses. Each kind replaces its own set; all are resolved again when the
// program is loaded again.
#include <algorithm>
#include <filesystem>

#include "cpu/format.h"
#include "dap/server.h"

namespace korvu::dap {

namespace {

// Turns the editor's breakpoint requests into addresses where the debugger stops, and decides
// whether a stop there counts. A set request fills the list of its kind, a resolve method finds
// the addresses in the loaded program, verify parses the conditions, and apply_breakpoints hands
// the three lists to the debugger. The order matters: apply_breakpoints reads the addresses that
// resolving left in the lists. breakpoint_holds later weighs the conditions and counts hits. Data
// breakpoints go another way: they are matched to the machine's watchpoint slots and armed there.
std::string address_text(uint16_t at) { return format("0x%04X", at); }

// Compares the resolved paths first, then falls back on the bare file names, so /a/main.lst and
// /b/main.lst count as the same file. The error_code forms keep a path that cannot be resolved
// from throwing.
bool same_file(const std::string& a, const std::string& b) {
    namespace fs = std::filesystem;
    std::error_code e1, e2;
    const fs::path ca = fs::weakly_canonical(a, e1), cb = fs::weakly_canonical(b, e2);
    if (!e1 && !e2 && ca == cb) return true;
    return fs::path(a).filename() == fs::path(b).filename();
}

}  // namespace

json Server::resolve_source_breakpoints() {
    json out = json::array();
    const debug::Program& p = debugger_.program;
    for (Asked& b : source_bps_) {
        json j = {{"id", b.id}, {"verified", false}, {"line", b.line}};
        // Forget the address from an earlier load, or a breakpoint that no longer resolves would
        // still be handed to the debugger.
        b.at.reset();
        if (!launched_) {
            j["message"] = "the program is not loaded yet";
        } else if (p.source_path().empty()) {
            j["message"] = "the program has no listing: set breakpoints on instructions or labels";
        } else if (const auto code = p.code_at_or_after(b.line)) {
            j["line"] = code->line;
            j["source"] = source_json();
            verify(b, code->address, j);
        } else {
            j["message"] = "no code at or after this line";
        }
        out.push_back(std::move(j));
    }
    return out;
}

json Server::resolve_function_breakpoints() {
    json out = json::array();
    for (Asked& b : function_bps_) {
        json j = {{"id", b.id}, {"verified", false}};
        b.at.reset();
        // Before launch the lookup is skipped, so the message can tell a missing program from an
        // unknown name.
        if (const auto at = launched_ ? debug::address_of(debugger_.program, b.text) : std::nullopt) {
            j.update(location(*at));
            verify(b, *at, j);
        } else {
            j["message"] = launched_ ? "no label or address " + b.text : "the program is not loaded yet";
        }
        out.push_back(std::move(j));
    }
    return out;
}

json Server::resolve_instruction_breakpoints() {
    json out = json::array();
    for (Asked& b : instruction_bps_) {
        json j = {{"id", b.id}, {"verified", false}};
        const std::optional<uint16_t> base = debug::address_of(debugger_.program, b.text);
        b.at.reset();
        // The offset is bounded before it is added, so a huge one cannot overflow the sum. Base
        // 0x1000 with offset -2 gives 0x0FFE; base 0x0001 with -2 gives -1 and is refused instead
        // of wrapping to 0xFFFF.
        if (base && b.offset >= -0xFFFF && b.offset <= 0xFFFF && int64_t(*base) + b.offset >= 0 &&
            int64_t(*base) + b.offset <= 0xFFFF) {
            const uint16_t at = uint16_t(*base + b.offset);
            j.update(location(at));
            verify(b, at, j);
        } else {
            j["message"] = "no address " + b.text + (b.offset ? format("%+lld", static_cast<long long>(b.offset)) : "");
        }
        out.push_back(std::move(j));
    }
    return out;
}

// Keeps just the texts, empty when absent. They are parsed in verify, since a condition may name
// labels of a program that is not loaded yet.
void Server::Asked::take_conditions(const json& asked) {
    condition_text = asked.value("condition", "");
    hit_text = asked.value("hitCondition", "");
}

// Marks the breakpoint as placed at `at`, then parses its condition and hit count, and takes the
// placing back if either is wrong. Resolving again thus also starts the hit count from 0.
void Server::verify(Asked& b, uint16_t at, json& out) {
    b.at = at;
    out["verified"] = true;
    out["instructionReference"] = address_text(at);
    std::string error;
    b.condition.reset();
    b.hit.reset();
    b.hits = 0;
    // An empty text means no condition, which is no error. The hit count is not parsed once the
    // condition has failed, so one error is reported.
    if (!b.condition_text.empty() && !(b.condition = Condition::parse(debugger_.program, b.condition_text, error)))
        error = "condition: " + error;
    else if (!b.hit_text.empty() && !(b.hit = HitCondition::parse(b.hit_text, error)))
        error = "hit count: " + error;
    if (error.empty()) return;
    // Without an address apply_breakpoints passes this breakpoint over, so a mistyped condition
    // does not become an unconditional stop.
    b.at.reset();
    out["verified"] = false;
    out["message"] = error;
}

// Tells whether to stop here. It changes the hit counts, so a second call for the same arrival
// would count it twice.
bool Server::breakpoint_holds() {
    Machine& m = machine_;
    bool any = false, asked_here = false;
    for (std::vector<Asked>* kind : {&source_bps_, &function_bps_, &instruction_bps_})
        for (Asked& b : *kind) {
            // An unresolved breakpoint has an empty `at`, which equals no address.
            if (b.at != m.pc) continue;
            asked_here = true;
            // An arrival where the condition is false is no hit: with `A == $12` and a hit count
            // of 5, just the arrivals with that value in A count.
            if (b.condition && !b.condition->holds(m)) continue;
            ++b.hits;
            // The loop goes on after a breakpoint holds, so that others at the same address still
            // get their hits counted.
            any = any || !b.hit || b.hit->holds(b.hits);
        }
    // If no breakpoint of these lists is at this address, there is no condition to refuse the
    // stop, so it stands.
    return any || !asked_here;
}

// The stop's reason for a breakpoint at `at`: a source line's first, then a function's, then an
// instruction's.
const char* Server::breakpoint_kind(uint16_t at) const {
    auto any_at = [at](const std::vector<Asked>& bps) {
        return std::any_of(bps.begin(), bps.end(), [at](const Asked& b) { return b.at == at; });
    };
    // An address that is in none of the three lists also gives "breakpoint".
    if (any_at(source_bps_) || !(any_at(function_bps_) || any_at(instruction_bps_))) return "breakpoint";
    return any_at(function_bps_) ? "function breakpoint" : "instruction breakpoint";
}

// Gives the debugger the addresses of the three kinds and rebuilds hit_ids_, the map from an
// address to the breakpoints on it. Call it after resolving.
void Server::apply_breakpoints() {
    hit_ids_.clear();
    auto addresses = [this](const std::vector<Asked>& bps) {
        std::vector<uint16_t> out;
        for (const Asked& b : bps)
            if (b.at) {
                out.push_back(*b.at);
                // Filled as a side effect of collecting addresses, which is why the map is cleared
                // once, before the three calls. A source breakpoint 3 and a function breakpoint 7
                // at one address give {3, 7}.
                hit_ids_[*b.at].push_back(b.id);
            }
        return out;
    };
    debugger_.set_breakpoints(debug::by_source, addresses(source_bps_));
    debugger_.set_breakpoints(debug::by_function, addresses(function_bps_));
    debugger_.set_breakpoints(debug::by_instruction, addresses(instruction_bps_));
}

json Server::set_breakpoints(const json& a) {
    const json& source = a.at("source");
    const std::string path = source.value("path", "");
    // Built aside, so that an element that throws leaves the present source breakpoints as they
    // are.
    std::vector<Asked> asked;
    if (const auto bps = a.find("breakpoints"); bps != a.end()) {
        for (const json& b : *bps) {
            asked.push_back({next_breakpoint_id_++, int(whole_number(b, "line", 0, INT32_MAX))});
            asked.back().take_conditions(b);
        }
    } else if (const auto lines = a.find("lines"); lines != a.end()) {
        for (const json& l : *lines) asked.push_back({next_breakpoint_id_++, l.get<int>()});
    }
    const std::string& ours = debugger_.program.source_path();
    // A request for another file must not replace source_bps_, which belong to this program's
    // listing. Without a loaded program, a listing or a path there is nothing to compare, and the
    // request is taken.
    if (launched_ && !ours.empty() && !path.empty() && !same_file(path, ours)) {
        // Another file: nothing of this program is there.
        json out = json::array();
        for (const Asked& b : asked)
            out.push_back({{"id", b.id}, {"verified", false}, {"line", b.line}, {"message", "not a source of this program"}});
        return {{"breakpoints", out}};
    }
    source_bps_ = std::move(asked);
    json out = resolve_source_breakpoints();
    apply_breakpoints();
    return {{"breakpoints", out}};
}

json Server::set_function_breakpoints(const json& a) {
    function_bps_.clear();
    for (const json& b : a.at("breakpoints")) {
        function_bps_.push_back({next_breakpoint_id_++, 0, b.at("name").get<std::string>()});
        function_bps_.back().take_conditions(b);
    }
    json out = resolve_function_breakpoints();
    apply_breakpoints();
    return {{"breakpoints", out}};
}

json Server::set_instruction_breakpoints(const json& a) {
    instruction_bps_.clear();
    for (const json& b : a.at("breakpoints")) {
        instruction_bps_.push_back(
            {next_breakpoint_id_++, 0, b.at("instructionReference").get<std::string>(), b.value("offset", int64_t(0))});
        instruction_bps_.back().take_conditions(b);
    }
    json out = resolve_instruction_breakpoints();
    apply_breakpoints();
    return {{"breakpoints", out}};
}

// Copies data_bps_ into the watchpoint slots by index. The list must not be longer than the slots;
// set_data_breakpoints sees to that.
void Server::arm_data_breakpoints() {
    Machine& m = machine_;
    // Clear the slots first, or a shorter list would leave old addresses behind its end.
    m.watchpoints.fill(-1);
    bool on_writes = false;
    for (std::size_t i = 0; i < data_bps_.size(); ++i) {
        m.watchpoints[i] = data_bps_[i].address;
        on_writes = on_writes || data_bps_[i].condition == debug::DataCondition::written;
    }
    m.set_watch_window_open(on_writes);  // writes to the watched bytes are reported
    data_points_.arm(data_bps_, m);
}

// A data breakpoint's condition: none (any write), "changed", or "== value" (also "= value",
// "equals value").
std::optional<debug::DataBreakpoint> data_condition(uint16_t at, std::string text) {
    text = trimmed(std::move(text));
    debug::DataBreakpoint b{at, debug::DataCondition::written, 0};
    if (text.empty() || text == "written") return b;
    if (text == "changed") return b.condition = debug::DataCondition::changed, b;
    // The longer "==" must come before "=", or "== 5" would match "=" and leave "= 5" as the
    // number.
    for (std::string_view prefix : {"==", "=", "equals"})
        if (text.rfind(prefix, 0) == 0) {
            std::string value = text.substr(prefix.size());
            value.erase(0, value.find_first_not_of(' '));
            const std::optional<uint16_t> v = debug::parse_number(value);
            // A watched item is one byte, so a value such as 0x1FF is refused rather than cut to
            // 0xFF.
            if (!v || *v > 0xFF) return std::nullopt;
            b.condition = debug::DataCondition::equals;
            b.value = uint8_t(*v);
            return b;
        }
    return std::nullopt;
}

std::optional<uint16_t> Server::data_address(const json& a) const {
    const std::string name = a.at("name").get<std::string>();
    const int ref = a.value("variablesReference", 0);
    // The number must agree with `io` of the Scope enum in dap/inspect.cpp, as 4 below must with
    // `watched`.
    if (ref == 3) {  // the I/O registers
        for (const RegisterName& r : register_names)
            if (name == r.name) return uint16_t(machine_.reg_base + r.offset);
        return std::nullopt;
    }
    if (ref != 0 && ref != 4) return std::nullopt;  // registers of the CPU are no memory
    std::string text = name;
    // Brackets are dropped, so "[count]" and "count" mean the same byte; "[]" is left as it is.
    if (text.size() > 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    return debug::address_of(debugger_.program, text);
}

json Server::data_breakpoint_info(const json& a) {
    require_program();
    const std::optional<uint16_t> at = data_address(a);
    if (!at) return {{"dataId", nullptr}, {"description", "only bytes of memory can have data breakpoints"}};
    return {{"dataId", format("0x%04X", *at)},
            {"description", format("%s ($%04X)", a.at("name").get<std::string>().c_str(), *at)},
            {"accessTypes", json::array({"write"})},
            {"canPersist", true}};
}

// Replaces the data breakpoints with those that pass the checks. A refused one still gets an id
// and a message, but takes no watchpoint slot.
json Server::set_data_breakpoints(const json& a) {
    require_program();
    std::vector<debug::DataBreakpoint> bps;
    std::vector<int> ids;
    json out = json::array();
    for (const json& b : a.at("breakpoints")) {
        json j = {{"id", next_breakpoint_id_++}, {"verified", false}};
        const std::optional<uint16_t> at = debug::address_of(debugger_.program, b.at("dataId").get<std::string>());
        const std::optional<debug::DataBreakpoint> bp = at ? data_condition(*at, b.value("condition", "")) : std::nullopt;
        if (b.value("accessType", "write") == "read")
            j["message"] = "the simulator stops on writes and values, not on reads";
        else if (!at)
            j["message"] = "no address " + b.at("dataId").get<std::string>();
        else if (!bp)
            j["message"] = "the condition is \"changed\", \"== value\" or none (any write)";
        else if (bps.size() == machine_.watchpoints.size())
            j["message"] = format("at most %zu data breakpoints", machine_.watchpoints.size());
        else {
            // bps and ids grow together, so data_ids_[i] is the id of data_bps_[i].
            bps.push_back(*bp);
            ids.push_back(j["id"].get<int>());
            j["verified"] = true;
            j["description"] = format("$%04X %s", *at, std::string(debug::condition_name(bp->condition)).c_str());
        }
        out.push_back(std::move(j));
    }
    data_bps_ = std::move(bps);
    data_ids_ = std::move(ids);
    arm_data_breakpoints();
    return {{"breakpoints", out}};
}

}  // namespace korvu::dap
