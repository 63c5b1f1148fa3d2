/*
 * Turns a finished run record into text: an lcov tracefile, a profile table or profile JSON. Each
 * of the three views first calls lines_of, which picks source lines if the program has them and
 * otherwise one line per executed instruction, so coverage and profile agree on line numbers.
 * Coverage keeps that order and also lists source lines that never ran; the profiles drop those
 * and sort by own cycles. Nothing is written to disk here: the strings go back to the caller.
 */
#include "runner/run_views.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "cpu/format.h"
#include "debug/line_figures.h"
#include "runner/report.h"

namespace korvu::run {

namespace {

// Makes the path absolute without requiring the file to exist: lexically_normal works on the text
// alone, so in /w "out/../a.asm" gives "/w/a.asm", and symbolic links are not resolved. If the
// current directory cannot be had, the path comes back as given instead of an exception.
std::string absolute(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

std::string disassembled(Machine& m, uint16_t at) {
    uint16_t next = 0;
    return format("$%04X  ", at) + insn_string(m.disassemble(at, next));
}

// A source line of the views: where it is, its first address and what ran there.
struct LineView {
    int line = 0;
    uint16_t address = 0;
    std::string text;
    // These stay 0 for a source line that did not run, which is how ran_by_self and the coverage
    // totals recognise it.
    uint64_t count = 0, self = 0, total = 0;
};

// The lines of the program's source that hold code, or the disassembly of what ran (each
// instruction a line, numbered in address order).
struct Lines {
    // Empty when `disassembly` is set; each view then puts something else in its place.
    std::string file;
    bool disassembly = false;
    std::vector<LineView> lines;
};

Lines lines_of(Machine& m, const debug::Program& p, const debug::RunRecord& r) {
    Lines out;
    // All three are needed for source lines: with no path or no code lines there would be nothing
    // to attribute counts to, so the disassembly is used.
    if (p.has_listing() && !p.source_path().empty() && !p.code_lines().empty()) {
        out.file = p.source_path();
        std::map<int, LineView> by_line;
        for (const auto& [line, address] : p.code_lines()) by_line[line] = {line, address, std::string(p.source_line(line))};
        // Every address of a line counts for it (a line may hold more than one instruction).
        for (const auto& [line, f] : debug::figures_by_line(r, [&p](uint16_t a) { return p.line_of(a); })) {
            auto it = by_line.find(line);
            // Figures for a line that code_lines() does not list are dropped, as there is no
            // address or text to show with them.
            if (it == by_line.end()) continue;
            it->second.count = f.count;
            it->second.self = f.self;
            it->second.total = f.total;
        }
        // The map hands the lines over in ascending order, whatever order code_lines() has.
        for (auto& [line, view] : by_line) out.lines.push_back(std::move(view));
        return out;
    }
    out.disassembly = true;
    // The counter is wider than an address on purpose: a uint16_t would wrap from $FFFF to 0 and
    // the loop would never end.
    for (uint32_t a = 0; a <= 0xFFFF; ++a) {
        const debug::AddressRecord& rec = r.at(uint16_t(a));
        if (rec.count == 0) continue;
        out.lines.push_back({int(out.lines.size()) + 1, uint16_t(a), disassembled(m, uint16_t(a)), rec.count, rec.self, rec.total});
    }
    return out;
}

// An address inside a label's range gets a decimal offset: with MAIN at $E000, $E00A becomes
// "MAIN+10". With no label around it, the bare address is the name.
std::string routine_name(const debug::Program& p, uint16_t at) {
    const debug::Label* l = p.labels().containing(at);
    if (!l) return format("$%04X", at);
    return l->address == at ? l->name : format("%s+%u", l->name.c_str(), unsigned(at - l->address));
}

// A run of no cycles gives "0.0%" instead of dividing by zero.
std::string percent(uint64_t part, uint64_t whole) {
    return whole == 0 ? std::string("0.0%") : format("%.1f%%", 100.0 * double(part) / double(whole));
}

// Stable, so routines with equal cycles keep the record's order and the output is repeatable.
std::vector<debug::RoutineRecord> by_self(std::vector<debug::RoutineRecord> v) {
    std::stable_sort(v.begin(), v.end(), [](const auto& a, const auto& b) { return a.self > b.self; });
    return v;
}

std::vector<LineView> ran_by_self(std::vector<LineView> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](const LineView& l) { return l.count == 0; }), v.end());
    std::stable_sort(v.begin(), v.end(), [](const LineView& a, const LineView& b) { return a.self > b.self; });
    return v;
}

std::string base_name_of(const std::string& path) { return std::filesystem::path(path).filename().string(); }

}  // namespace

Tracefile coverage_tracefile(Machine& m, const debug::Program& p, const debug::RunRecord& r,
                             const std::string& disassembly_path) {
    const Lines lines = lines_of(m, p, r);
    Tracefile t;
    std::string& s = t.info;
    s += "TN:\n";
    s += "SF:" + absolute(lines.disassembly ? disassembly_path : lines.file) + "\n";
    std::size_t hit = 0, branches = 0, branches_hit = 0;
    // Held back so that all BRDA records follow the DA records, though both come from one pass.
    std::string branch_lines;
    for (const LineView& l : lines.lines) {
        s += format("DA:%d,%llu\n", l.line, static_cast<unsigned long long>(l.count));
        hit += l.count > 0;
        // One text line per DA record, so line n of the disassembly file is the instruction that
        // DA:n counts.
        if (lines.disassembly) t.disassembly += l.text + "\n";
        // Only the instruction at the line's own address is tested for being a conditional branch.
        if (!debug::conditional_fall_through(m, l.address)) continue;
        const debug::AddressRecord& rec = r.at(l.address);
        branches += 2;
        // A branch never reached still adds two to the total, but lcov wants "-" here: 0 would
        // mean it was reached and did not go that way.
        if (rec.count == 0) {
            branch_lines += format("BRDA:%d,0,0,-\nBRDA:%d,0,1,-\n", l.line, l.line);
            continue;
        }
        // With 10 executions and 3 taken, the records say 3 and 7 and both ways count as hit; with
        // 10 taken, they say 10 and 0 and only one does.
        const uint64_t taken = rec.taken, fell = rec.count - rec.taken;
        branches_hit += (taken > 0) + (fell > 0);
        branch_lines += format("BRDA:%d,0,0,%llu\nBRDA:%d,0,1,%llu\n", l.line, static_cast<unsigned long long>(taken), l.line,
                               static_cast<unsigned long long>(fell));
    }
    s += branch_lines;
    // For a disassembly LF and LH are equal, since only executed instructions are in it.
    s += format("BRF:%zu\nBRH:%zu\nLF:%zu\nLH:%zu\nend_of_record\n", branches, branches_hit, lines.lines.size(), hit);
    return t;
}

std::string profile_table(Machine& m, const debug::Program& p, const debug::RunRecord& r) {
    const uint64_t all = r.cycles();
    std::string s = format("Cycle profile of %s: %llu E-cycles, %llu instructions\n\n", base_name_of(p.program_path()).c_str(),
                           static_cast<unsigned long long>(all), static_cast<unsigned long long>(r.steps()));
    s += "Routines, by their own cycles:\n";
    s += format("%14s %7s %14s %7s %10s  %s\n", "self cycles", "self", "with calls", "total", "calls", "routine");
    for (const debug::RoutineRecord& x : by_self(r.routines()))
        s += format("%14llu %7s %14llu %7s %10llu  %s\n", static_cast<unsigned long long>(x.self), percent(x.self, all).c_str(),
                    static_cast<unsigned long long>(x.total), percent(x.total, all).c_str(),
                    static_cast<unsigned long long>(x.calls), routine_name(p, x.address).c_str());
    const Lines lines = lines_of(m, p, r);
    s += "\nLines, by their own cycles:\n";
    s += format("%14s %7s %14s %10s  %s\n", "self cycles", "self", "with calls", "count", "line");
    const std::string file = lines.disassembly ? std::string() : base_name_of(lines.file);
    for (const LineView& l : ran_by_self(lines.lines)) {
        // A disassembled line already begins with its address, so only source lines get the
        // "file:line" prefix.
        const std::string where = lines.disassembly ? l.text : format("%s:%d  ", file.c_str(), l.line) + l.text;
        s += format("%14llu %7s %14llu %10llu  %s\n", static_cast<unsigned long long>(l.self), percent(l.self, all).c_str(),
                    static_cast<unsigned long long>(l.total), static_cast<unsigned long long>(l.count), where.c_str());
    }
    return s;
}

// Addresses are strings of four hex digits, as JSON has no hexadecimal numbers. `first` puts the
// comma before every element but the first, and is set again for the second array.
std::string profile_json(Machine& m, const debug::Program& p, const debug::RunRecord& r) {
    std::string s = format(R"({"program":%s,"cycles":%llu,"instructions":%llu,"routines":[)",
                           json_string(p.program_path()).c_str(), static_cast<unsigned long long>(r.cycles()),
                           static_cast<unsigned long long>(r.steps()));
    bool first = true;
    for (const debug::RoutineRecord& x : by_self(r.routines())) {
        s += format(R"(%s{"name":%s,"address":"%04X","self":%llu,"total":%llu,"calls":%llu})", first ? "" : ",",
                    json_string(routine_name(p, x.address)).c_str(), x.address, static_cast<unsigned long long>(x.self),
                    static_cast<unsigned long long>(x.total), static_cast<unsigned long long>(x.calls));
        first = false;
    }
    const Lines lines = lines_of(m, p, r);
    // "file" is a bare null for a disassembly. Its "line" values are then positions in address
    // order, not in this sorted array.
    s += format(R"(],"file":%s,"lines":[)", lines.disassembly ? "null" : json_string(lines.file).c_str());
    first = true;
    for (const LineView& l : ran_by_self(lines.lines)) {
        s += format(R"(%s{"line":%d,"address":"%04X","text":%s,"self":%llu,"total":%llu,"count":%llu})", first ? "" : ",", l.line,
                    l.address, json_string(l.text).c_str(), static_cast<unsigned long long>(l.self),
                    static_cast<unsigned long long>(l.total), static_cast<unsigned long long>(l.count));
        first = false;
    }
    return s + "]}\n";
}

}  // namespace korvu::run
