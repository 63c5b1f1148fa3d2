// What a run executed, step by step, for coverage and the cycle profile: per address the
// executions, the E-cycles spent in the instruction itself and with the calls it made, and how
// often a conditional branch was taken; per routine (the call chain's targets, the start as
// the first) the cycles in it alone and with its calls, and the calls into it.
//
// It observes the debugger core: while a record is attached (Debugger::record), the run's own
// loop tells it of every step. Without one a run pays nothing for it.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "cpu/machine.h"

namespace korvu::debug {

class Debugger;

// A conditional branch (Bcc but BRA, BRN and BSR; BRSET, BRCLR) at `at` in memory, with the
// address it falls through to when not taken; nothing for any other instruction.
std::optional<uint16_t> conditional_fall_through(Machine& m, uint16_t at);

struct AddressRecord {
    uint64_t count = 0;  // executions
    uint64_t self = 0;   // E-cycles of the instruction
    uint64_t total = 0;  // with those of the calls it made
    uint64_t taken = 0;  // a conditional branch: the executions that branched
};

struct RoutineRecord {
    uint16_t address = 0;  // where it begins: a call's target, an interrupt's handler, the start
    uint64_t self = 0, total = 0, calls = 0;
};

class RunRecord {
public:
    // Attaches itself to `d`; with `routines` it also keeps the call chain's routines (the
    // debugger must keep the chain then). The branches are those memory holds now.
    RunRecord(Debugger& d, bool routines);
    ~RunRecord();
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;

    AddressRecord at(uint16_t address) const;
    // In the order they were first entered; the first is the routine the run started in.
    std::vector<RoutineRecord> routines() const;
    uint64_t cycles() const { return cycles_; }  // recorded in all
    uint64_t steps() const { return steps_; }

    // The debugger's run: a slice begins (cycles counted from here), and a step ran `ran` (an
    // instruction when `instruction`) and left pc at `pc`.
    void begin() { last_cycles_ = m_.cycles; }
    void step(uint16_t ran, bool instruction, uint16_t pc) {
        const uint64_t spent = uint64_t(m_.cycles - last_cycles_);
        last_cycles_ = m_.cycles;
        ++steps_;
        cycles_ += spent;
        if (instruction) {
            AddressRecord& a = addresses_[ran];
            ++a.count;
            a.self += spent;
            a.total += spent;
            if (const uint8_t length = fall_[ran]; length != 0 && pc != uint16_t(ran + length)) ++a.taken;
        }
        if (keep_routines_) {
            // Within a routine (the chain as it was) only its own cycles grow.
            if (active_.size() == d_frames_->size() + 1) [[likely]]
                routines_[active_.back().routine].self += spent;
            else
                routine_step(ran, instruction, pc, spent);
        }
    }

private:
    struct Active {
        uint32_t routine;
        int32_t site;  // the address of the call, -1 for an interrupt and the start
    };
    // A routine or call site is open while any activation of it is (a recursion counts once):
    // its total grows by the cycles from its first opening to its last closing.
    struct Open {
        uint32_t depth = 0;
        uint64_t since = 0;
    };
    void routine_step(uint16_t ran, bool instruction, uint16_t pc, uint64_t spent);
    uint32_t routine_at(uint16_t address);
    void open(Active a, uint64_t at);
    void close(const Active& a);

    Debugger& d_;
    Machine& m_;
    bool keep_routines_;
    std::unique_ptr<std::array<AddressRecord, 0x10000>> addresses_store_;
    std::array<AddressRecord, 0x10000>& addresses_;
    std::vector<uint8_t> fall_;        // 65536: a conditional branch's length, else 0
    std::vector<int32_t> routine_of_;  // 65536: routine index + 1 by its first address
    std::vector<RoutineRecord> routines_;
    std::vector<Active> active_;       // the chain as the record last saw it, outermost first
    std::vector<Open> routine_open_, site_open_;  // by routine; by call site (65536)
    const std::vector<CallFrame>* d_frames_;
    int64_t last_cycles_ = 0;
    uint64_t cycles_ = 0, steps_ = 0;
};

}  // namespace korvu::debug
