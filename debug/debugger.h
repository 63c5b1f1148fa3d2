// The debugger core: a machine with its program, breakpoints, and runs that end at a stop with
// its reason. Knows no screen and no protocol; korvu-dap and korvu-run stand on it.
//
// A run is a goal (continue, one instruction, step over, step out, one source line) begun with
// start() and carried on by advance() in slices of at most a given number of steps, so that the
// caller can look at its input between slices and pause. Within a slice the machine runs its
// own loop; a breakpoint costs one look-up in a table of addresses per step.
//
// An owner that shows or records every step (the session's code window and logs) gives its own
// step function; a run then goes through it step by step.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cpu/call_chain.h"
#include "cpu/machine.h"
#include "debug/data_breakpoints.h"
#include "debug/program.h"
#include "debug/run_record.h"

namespace korvu::debug {

// Why a run ended.
enum class Stop : uint8_t {
    none,            // not yet: the slice's steps were used up
    entry,           // the program was just launched
    breakpoint,      // pc reached a breakpoint
    step,            // the step asked for is done
    pause,           // pause() was asked for
    wai,             // a WAI instruction ran
    unknown_opcode,  // an opcode that is no instruction ran
    data,            // a data breakpoint's condition came true (data_hit())
    limit,           // the step or cycle limit was reached
    exit,            // the machine raised a fatal error: the program cannot go on
};
std::string_view stop_name(Stop reason);

// What a run does until it stops.
enum class Goal : uint8_t {
    run,          // until a breakpoint or another stop
    instruction,  // one instruction
    over,         // one instruction, a subroutine call (JSR, BSR) as a whole
    out,          // until the current subroutine (or interrupt) returns
    line,         // to the next source line, calls as a whole
    line_into,    // to the next source line, into calls that have source
};

// Breakpoints are kept by who set them, so each kind can be replaced on its own.
enum BreakKind : uint8_t {
    by_source = 1,
    by_instruction = 2,
    by_function = 4,
    by_owner = 8,       // the program's own stops (korvu-run's --until)
    temporary = 0x80,   // a goal's own stop (a return address)
};

// The length of the subroutine call (JSR or BSR) at `at`, 0 when the instruction there is none.
int call_length(Machine& m, uint16_t at);
// Where the call at `at` goes, with the registers as they are.
uint16_t call_target(Machine& m, uint16_t at);

class Debugger {
public:
    // With `keep_calls` the machine records the call chain (a branch and a few stores at each
    // call, return and interrupt entry).
    explicit Debugger(Machine& m, bool keep_calls = true);
    ~Debugger();
    Debugger(const Debugger&) = delete;
    Debugger& operator=(const Debugger&) = delete;

    Machine& m;
    Program program;
    CallChain calls;  // attached to the machine while the debugger lives

    // --- breakpoints ---------------------------------------------------------------------
    // Replaces the breakpoints of `kind` by `addresses`.
    void set_breakpoints(BreakKind kind, const std::vector<uint16_t>& addresses);
    bool breakpoint_at(uint16_t at) const { return (stops_[at] & ~temporary) != 0; }
    // A breakpoint reached at pc stops a run only when this holds (the owner's conditions and
    // hit counts); empty: always. Asked once per arrival.
    std::function<bool()> breakpoint_holds;
    // By address, nonzero where a run stops.
    const uint8_t* stop_table() const { return stops_.data(); }
    // Data breakpoints, looked at after every step while any is armed (the owner arms them and
    // passes the machine's reports of watched writes on).
    DataBreakpoints* data = nullptr;
    const std::optional<DataHit>& data_hit() const { return data_hit_; }

    // --- limits and stops ----------------------------------------------------------------
    bool stop_on_wai = true;
    bool stop_on_unknown = true;       // an opcode that is no instruction ends a run
    bool stop_on_hopeless = true;      // a wait or STOP that nothing can end stops a run (pause)
    bool breakpoints_in_calls = true;  // a breakpoint inside a call stepped over stops it
    uint64_t step_limit = UINT64_MAX;  // steps in all, counted from the debugger's creation
    int64_t cycle_limit = INT64_MAX;   // the cycle count at which a run stops
    // A paced run's slice: advance() returns Stop::none when the cycle count reaches it, and
    // the goal goes on with the next advance().
    int64_t slice_end = INT64_MAX;
    uint64_t steps() const { return steps_; }

    // With nothing set but the breakpoints (the stop_on_ switches off, no cycle limit, no data
    // breakpoint armed) a run is the machine's own loop with one look-up per step, and an
    // event the host reports ends it when its slice ends.

    // How one step is executed; empty: the machine's own step.
    std::function<void()> stepper;
    // A record of every step of the runs (coverage, profile), told by the run's own loop;
    // a RunRecord attaches itself here.
    RunRecord* record = nullptr;

    // The host reports here what the machine told it: the prompt after WAI or SWI, and a
    // fatal error.
    void interrupt_prompt();
    void fatal();
    // The host ends the run in progress for a reason of its own (an output that failed).
    void end_run(Stop reason);
    // After a fatal error the program has ended: every run stops at once with Stop::exit
    // until the program is launched again (restart()).
    bool ended() const { return ended_; }
    // A fresh start of the program: the counts, the chain and the end forgotten.
    void restart();

    // --- runs ----------------------------------------------------------------------------
    void start(Goal goal);
    // Carries the goal on for at most `budget` steps; Stop::none when it has not ended.
    Stop advance(uint64_t budget);
    // start() and advance() until the goal ends.
    Stop finish(Goal goal);
    void pause() { pause_wanted_ = true; }
    bool running() const { return active_; }
    Goal goal() const { return goal_; }

    // The call chain as it stands, innermost last (frames the stack has left are dropped).
    const std::vector<CallFrame>& call_chain();

private:
    Stop run_slice(uint64_t budget, bool honour_breakpoints);
    Stop run_slice_once(uint64_t budget, bool honour_breakpoints);
    bool stops_here();  // a breakpoint at pc that holds
    Stop step_instruction();
    Stop advance_out(uint64_t& budget);
    Stop advance_over(uint64_t& budget);
    Stop advance_line(uint64_t& budget);
    void begin_over();
    // After a step: when it entered an interrupt (a frame deeper than `depth`), the goal waits
    // for its return.
    bool entered_interrupt(std::size_t depth);
    void set_temporary(uint16_t at);
    void clear_temporary();
    Stop reason_after_step() const;
    // Counts a report of the host; the step it came in goes the machine's slow way, where a run
    // looks for it.
    void note_event() {
        ++events_;
        m.timer_changed();
    }

    std::array<uint8_t, 0x10000> stops_{};
    std::vector<uint16_t> by_kind_[5];  // the addresses set for each kind (bit index)
    uint64_t events_ = 0;               // counts the events the host reported
    Stop event_ = Stop::none;           // the last of them
    uint64_t steps_ = 0;
    std::optional<DataHit> data_hit_;
    bool pause_wanted_ = false;
    bool ended_ = false;

    Goal goal_ = Goal::run;
    bool active_ = false;
    // Step over / out: the return wanted.
    bool returning_ = false;           // a temporary stop is set at return_to_
    bool scan_out_ = false;            // step out without a known frame: watch for RTS / RTI
    bool in_interrupt_ = false;        // the return awaited is an interrupt's
    uint16_t return_to_ = 0, return_sp_ = 0;  // sp must be at least return_sp_ there
    // Line steps.
    int from_line_ = 0;
    uint16_t from_pc_ = 0;
    bool sub_over_ = false;  // the instruction of the line step is a call stepped over
    int temporary_at_ = -1;
};

}  // namespace korvu::debug
