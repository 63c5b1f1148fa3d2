/*
 * Matches watched bytes against their conditions, and turns conditions into words and marks and
 * back. arm() records a starting value for each byte, written() flags write breakpoints, and
 * check() compares, reports and moves the recorded values on. A run therefore needs arm() before
 * it and check() after its steps.
 */
#include "debug/data_breakpoints.h"

#include "cpu/machine.h"

namespace korvu::debug {

namespace {
struct Named {
    DataCondition condition;
    std::string_view name;
    char mark;
};
constexpr Named kNames[] = {
    {DataCondition::none, "none", ' '},
    {DataCondition::written, "written", 'W'},
    {DataCondition::changed, "changed", 'C'},
    {DataCondition::equals, "equals", '='},
};
}  // namespace

std::string_view condition_name(DataCondition c) {
    for (const Named& n : kNames)
        if (n.condition == c) return n.name;
    return "none";
}

std::optional<DataCondition> condition_of(std::string_view name) {
    for (const Named& n : kNames)
        if (n.name == name) return n.condition;
    return std::nullopt;
}

char condition_mark(DataCondition c) {
    for (const Named& n : kNames)
        if (n.condition == c) return n.mark;
    return ' ';
}

void DataBreakpoints::arm(const std::vector<DataBreakpoint>& breakpoints, Machine& m) {
    all_.clear();
    // Entries with condition none are left out, so any() stays false when nothing here could stop
    // a run and the debugger can keep to its quicker loop.
    for (const DataBreakpoint& b : breakpoints)
        if (b.condition != DataCondition::none) all_.push_back({b, m.peek(b.address), false});
}

bool DataBreakpoints::watches_writes(uint16_t loc) const {
    for (const Armed& a : all_)
        if (a.bp.address == loc && a.bp.condition == DataCondition::written) return true;
    return false;
}

void DataBreakpoints::written(uint16_t loc) {
    for (Armed& a : all_)
        if (a.bp.address == loc && a.bp.condition == DataCondition::written) a.hit = true;
}

std::optional<DataHit> DataBreakpoints::check(Machine& m) {
    std::optional<DataHit> first;
    // The loop goes on past the first hit so that each entry's baseline and write flag are brought
    // up to date. With equals 5, a byte going from 3 to 5 hits; one staying at 5 does not, until a
    // check has seen another value.
    for (Armed& a : all_) {
        const uint8_t now = m.peek(a.bp.address);
        bool holds = false;
        switch (a.bp.condition) {
            case DataCondition::none: break;
            case DataCondition::written: holds = a.hit; break;
            case DataCondition::changed: holds = now != a.seen; break;
            case DataCondition::equals: holds = now == a.bp.value && a.seen != a.bp.value; break;
        }
        if (holds && !first) first = DataHit{a.bp, a.seen, now};
        a.seen = now;
        a.hit = false;
    }
    return first;
}

}  // namespace korvu::debug
