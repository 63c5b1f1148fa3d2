// Data breakpoints: a watched byte that stops execution when it is written, when it changes, or
// when it takes a given value. The matching only; who shows and edits them is elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace korvu {
class Machine;
}

namespace korvu::debug {

enum class DataCondition : uint8_t {
    none,     // only watched
    written,  // any write to the byte, also of the value it holds
    changed,  // its value differs from the one it had when execution last stopped
    equals,   // it has come to hold `value`
};

// The word a condition is saved and shown as ("written", "changed", "equals"), and back.
std::string_view condition_name(DataCondition c);
std::optional<DataCondition> condition_of(std::string_view name);
// A one-character mark for the watch window ('W', 'C', '=', or a blank).
char condition_mark(DataCondition c);

struct DataBreakpoint {
    uint16_t address = 0;
    DataCondition condition = DataCondition::none;
    uint8_t value = 0;  // for equals
    bool operator==(const DataBreakpoint&) const = default;
};

// Why execution stopped.
struct DataHit {
    DataBreakpoint breakpoint;
    uint8_t before = 0, after = 0;  // the byte's value when armed and now
};

class DataBreakpoints {
public:
    // The breakpoints to match, and the values they start from (`m` as it stands).
    void arm(const std::vector<DataBreakpoint>& breakpoints, Machine& m);
    bool any() const { return !all_.empty(); }
    // Whether `loc` is the address of a breakpoint on writes.
    bool watches_writes(uint16_t loc) const;
    // The machine wrote `loc`.
    void written(uint16_t loc);
    // After a step: the first breakpoint whose condition holds, if any. The values seen move on,
    // so a change is reported once.
    std::optional<DataHit> check(Machine& m);

private:
    struct Armed {
        DataBreakpoint bp;
        uint8_t seen = 0;
        bool hit = false;  // written since the last check
    };
    std::vector<Armed> all_;
};

}  // namespace korvu::debug
