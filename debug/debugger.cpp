#include "debug/debugger.h"

#include <bit>
#include <climits>
#include <cstring>

namespace korvu::debug {

namespace {
constexpr uint8_t kRts = 0x39, kRti = 0x3B;
}

std::string_view stop_name(Stop reason) {
    switch (reason) {
        case Stop::none: return "none";
        case Stop::entry: return "entry";
        case Stop::breakpoint: return "breakpoint";
        case Stop::step: return "step";
        case Stop::pause: return "pause";
        case Stop::wai: return "wai";
        case Stop::unknown_opcode: return "unknown opcode";
        case Stop::data: return "data breakpoint";
        case Stop::limit: return "limit";
        case Stop::exit: return "exit";
    }
    return "none";
}

int call_length(Machine& m, uint16_t at) {
    switch (m.peek(at)) {
        case 0x8D: return 2;  // BSR
        case 0x9D: return 2;  // JSR direct
        case 0xAD: return 2;  // JSR indexed X
        case 0xBD: return 3;  // JSR extended
        case 0x18: return m.peek(uint16_t(at + 1)) == 0xAD ? 3 : 0;  // JSR indexed Y
        default: return 0;
    }
}

// Meaningful only where call_length() is not 0, as the 0x18 case does not look at the second
// opcode byte again. The BSR offset is signed and counts from the next instruction: 0x8D 0xFE at
// 0x2000 gives 0x2000 + 2 - 2 = 0x2000.
uint16_t call_target(Machine& m, uint16_t at) {
    const auto byte = [&](int n) { return m.peek(uint16_t(at + n)); };
    switch (byte(0)) {
        case 0x8D: return uint16_t(at + 2 + int8_t(byte(1)));
        case 0x9D: return byte(1);
        case 0xAD: return uint16_t(m.x + byte(1));
        case 0xBD: return uint16_t(byte(1) << 8 | byte(2));
        case 0x18: return uint16_t(m.y + byte(2));
        default: return at;
    }
}

Debugger::Debugger(Machine& machine, bool keep_calls) : m(machine) {
    if (keep_calls) m.calls = &calls;
}

Debugger::~Debugger() {
    // Another chain may have been attached since, so the pointer is cleared only if it still leads
    // to this object's own calls.
    if (m.calls == &calls) m.calls = nullptr;
}

// The kind must be a single by_ flag, because its bit number is the index: by_function, 4, gives
// 2. Clearing just that bit at the old addresses leaves breakpoints of other kinds there standing.
void Debugger::set_breakpoints(BreakKind kind, const std::vector<uint16_t>& addresses) {
    std::vector<uint16_t>& mine = by_kind_[std::countr_zero(unsigned(kind))];
    for (uint16_t at : mine) stops_[at] &= uint8_t(~kind);
    mine = addresses;
    for (uint16_t at : mine) stops_[at] |= kind;
}

void Debugger::interrupt_prompt() {
    if (!stop_on_wai) return;
    // The text of the step is settled before the prompt: it tells WAI from SWI.
    if (m.text.kind == InsnText::op && m.text.row && std::strcmp(m.text.row->mnemonic, "WAI") == 0) {
        event_ = Stop::wai;
        note_event();
    }
}

void Debugger::fatal() {
    event_ = Stop::exit;
    note_event();
    ended_ = true;
}

void Debugger::end_run(Stop reason) {
    event_ = reason;
    note_event();
}

void Debugger::restart() {
    ended_ = false;
    active_ = false;
    steps_ = 0;
    calls.clear();
    clear_temporary();
}

const std::vector<CallFrame>& Debugger::call_chain() {
    calls.leave(m.sp);
    return calls.frames;
}

Stop Debugger::reason_after_step() const {
    // Every illegal opcode: the unknown ones, TEST, and the prebyte pages' holes.
    if (stop_on_unknown && (m.text.kind == InsnText::unknown || m.illegal_seen)) return Stop::unknown_opcode;
    return Stop::step;
}

Stop Debugger::step_instruction() {
    if (ended_) return Stop::exit;
    if (steps_ >= step_limit || m.cycles >= std::min(cycle_limit, slice_end)) return Stop::limit;
    if (stop_on_unknown && m.text.kind == InsnText::unknown) m.text.kind = InsnText::none;
    if (stop_on_unknown) m.illegal_seen = false;
    const uint64_t seen = events_;
    const bool was_waiting = m.waiting;
    if (record) record->begin();
    if (stepper)
        stepper();
    else
        m.step();
    if (record)
        record->step(m.qq,
                     m.text.kind != InsnText::entry && m.text.kind != InsnText::vector &&
                         m.text.kind != InsnText::waiting && m.text.kind != InsnText::reset,
                     m.pc);
    ++steps_;
    if (events_ != seen) return event_;
    if (stop_on_wai && m.waiting && !was_waiting) return Stop::wai;  // exact mode: the CPU waits after WAI
    if (stop_on_hopeless && (m.waiting || m.stopped) && m.cannot_wake()) return Stop::pause;
    if (data && data->any() && (data_hit_ = data->check(m))) return Stop::data;
    return reason_after_step();
}

bool Debugger::stops_here() { return breakpoint_at(m.pc) && (!breakpoint_holds || breakpoint_holds()); }

// run_slice_once() halts at a marked address, then stops_here() asks the owner's condition once.
// When it is refused, the run goes on with what is left: of 1000 steps with 300 used, 700.
Stop Debugger::run_slice(uint64_t budget, bool honour_breakpoints) {
    for (;;) {
        const uint64_t before = steps_;
        const Stop r = run_slice_once(budget, honour_breakpoints);
        if (r != Stop::breakpoint || stops_here()) return r;
        // Not this time: the slice goes on, unless a goal's own stop is here too.
        if (stops_[m.pc] & temporary) return Stop::none;
        budget -= std::min(budget, steps_ - before);
        if (budget == 0) return Stop::none;
    }
}

Stop Debugger::run_slice_once(uint64_t budget, bool honour_breakpoints) {
    if (ended_) return Stop::exit;
    if (steps_ >= step_limit || m.cycles >= std::min(cycle_limit, slice_end)) return Stop::limit;
    budget = std::min(budget, step_limit - steps_);
    // A stale unknown-opcode text would end the run at once: the run's own steps set it.
    if (stop_on_unknown && m.text.kind == InsnText::unknown) m.text.kind = InsnText::none;
    if (stop_on_unknown) m.illegal_seen = false;
    const uint64_t seen = events_;
    const uint8_t* stops = stops_.data();
    const uint8_t mask = honour_breakpoints ? 0xFF : temporary;
    // A wait already reported (the run goes on from a WAI stop) stops nothing again.
    const bool wai_stop = stop_on_wai && !m.waiting;
    const bool hopeless_stop = stop_on_hopeless;
    data_hit_.reset();
    const bool watching = data && data->any();
    if (stepper) {
        for (uint64_t n = 0; n < budget; ++n) {
            const Stop r = step_instruction();
            if (r != Stop::step || events_ != seen) return r;
            if (stops[m.pc] & mask) break;
        }
    } else if (!stop_on_wai && !stop_on_unknown && !stop_on_hopeless && cycle_limit == INT64_MAX && slice_end == INT64_MAX && !watching && !record) {
        if (mask == 0xFF && budget <= uint64_t(INT_MAX))
            steps_ += uint64_t(m.run_steps(int(budget), stops));  // the loop's only test: the table
        else
            steps_ += m.run(budget, [stops, mask](uint16_t at) { return (stops[at] & mask) != 0; });
    } else {
        const InsnText::Kind unknown = stop_on_unknown ? InsnText::unknown : InsnText::Kind(0xFF);
        const uint64_t* events = &events_;
        const Machine* machine = &m;
        const int64_t limit = std::min(cycle_limit, slice_end);
        // Each of these can come true only in a step that goes the machine's slow way (see
        // Machine::run): the host's reports ask for it (note_event), an illegal opcode and a
        // wait do, and the cycle limit is planned as the machine's stop cycle.
        // Exact mode: a WAI waits in the machine, and a wait or STOP nothing can end must stop a run.
        auto look = [=] {
            return *events != seen || machine->text.kind == unknown ||
                   (unknown == InsnText::unknown && machine->illegal_seen) || machine->cycles >= limit ||
                   ((machine->waiting || machine->stopped) &&
                    ((wai_stop && machine->waiting) || (hopeless_stop && machine->cannot_wake())));
        };
        auto breakpoint = [stops, mask](uint16_t at) { return (stops[at] & mask) != 0; };
        m.set_stop_cycle(limit);
        if (watching) {
            // Their conditions are looked at after each step: the run's slower loop.
            DataBreakpoints* watched = data;
            std::optional<DataHit>* hit = &data_hit_;
            steps_ += m.run(budget, [=, &m = m](uint16_t at) {
                return breakpoint(at) || look() || (*hit = watched->check(m)).has_value();
            });
        } else if (record) {
            // Every step told to the record, from the loop itself.
            RunRecord* const r = record;
            r->begin();
            steps_ += m.run(
                budget,
                [=](uint16_t at, uint16_t ran, bool instruction) {
                    r->step(ran, instruction, at);
                    return breakpoint(at);
                },
                look);
        } else {
            steps_ += m.run(budget, breakpoint, look);
        }
        m.set_stop_cycle(INT64_MAX);
    }
    if (events_ != seen) return event_;
    if (data_hit_) return Stop::data;
    if (wai_stop && m.waiting) return Stop::wai;
    if (hopeless_stop && (m.waiting || m.stopped) && m.cannot_wake()) return Stop::pause;
    if (stop_on_unknown && (m.text.kind == InsnText::unknown || m.illegal_seen)) return Stop::unknown_opcode;
    if (stops_[m.pc] & mask & ~temporary) return Stop::breakpoint;
    if (steps_ >= step_limit || m.cycles >= std::min(cycle_limit, slice_end)) return Stop::limit;
    return Stop::none;
}

void Debugger::set_temporary(uint16_t at) {
    clear_temporary();
    stops_[at] |= temporary;
    temporary_at_ = at;
}

void Debugger::clear_temporary() {
    if (temporary_at_ >= 0) stops_[std::size_t(temporary_at_)] &= uint8_t(~temporary);
    temporary_at_ = -1;
}

// For a three-byte JSR at 0x2000 with sp 0x01FF, the return wanted is pc 0x2003 with sp at least
// 0x01FF. A recursive call coming back to 0x2003 with sp 0x01FD is still inside and does not
// count. For anything but a call, returning_ stays false and advance_over() takes a single step.
void Debugger::begin_over() {
    const int length = call_length(m, m.pc);
    returning_ = length != 0;
    if (!returning_) return;
    // The call has returned when pc is back after it with the stack as the call found it.
    return_to_ = uint16_t(m.pc + length);
    return_sp_ = m.sp;
    set_temporary(return_to_);
}

void Debugger::start(Goal goal) {
    clear_temporary();
    goal_ = goal;
    active_ = true;
    // A pause() asked for before start() is forgotten here; it has to come while the goal is
    // active.
    pause_wanted_ = false;
    returning_ = scan_out_ = sub_over_ = in_interrupt_ = false;
    switch (goal) {
        case Goal::over: begin_over(); break;
        case Goal::out: {
            const std::vector<CallFrame>& frames = call_chain();
            if (!frames.empty()) {
                return_to_ = frames.back().return_to;
                // One above the recorded sp makes the later >= test mean strictly above it, so the
                // frame must really have been left.
                return_sp_ = uint16_t(frames.back().sp + 1);
                set_temporary(return_to_);
                returning_ = true;
            } else {  // entered before the chain was kept: the first RTS or RTI that leaves
                scan_out_ = true;
                // Started at sp 0x01F0, the wanted value is 0x01F1. A nested call's RTS comes back
                // to 0x01F0 and is passed by; the routine's own RTS pops two bytes to 0x01F2 and
                // ends the goal.
                return_sp_ = uint16_t(m.sp + 1);
            }
            break;
        }
        case Goal::line:
        case Goal::line_into:
            from_line_ = program.line_of(m.pc);
            from_pc_ = m.pc;
            break;
        default: break;
    }
}

// An ordinary call deepens the chain too, so the frame's interrupt flag is needed as well. The
// caller must take `depth` before the step.
bool Debugger::entered_interrupt(std::size_t depth) {
    if (calls.frames.size() <= depth || !calls.frames.back().interrupt) return false;
    // Its handler runs whole, as a call stepped over would.
    return_to_ = calls.frames.back().return_to;
    return_sp_ = uint16_t(calls.frames.back().sp + 1);
    set_temporary(return_to_);
    returning_ = true;
    in_interrupt_ = true;
    return true;
}

// Works in two modes: one step while no return is awaited, else a slice towards return_to_. It
// needs a budget above 0, which the callers' loops ensure, since the first mode decrements it
// unchecked.
Stop Debugger::advance_over(uint64_t& budget) {
    if (!returning_) {
        --budget;
        const std::size_t depth = calls.frames.size();
        const Stop r = step_instruction();
        if (r == Stop::step && entered_interrupt(depth)) return Stop::none;
        return r;
    }
    const uint64_t before = steps_;
    const Stop r = run_slice(budget, breakpoints_in_calls);
    budget -= std::min(budget, steps_ - before);
    // Arrival is tested before r is passed on, so a breakpoint on the return address ends the goal
    // as a step. Only exit outranks it.
    if (m.pc == return_to_ && m.sp >= return_sp_ && r != Stop::exit) {
        if (!in_interrupt_) return Stop::step;
        // Back from the interrupt: the instruction it came before is still to run.
        in_interrupt_ = false;
        clear_temporary();
        begin_over();
        return Stop::none;
    }
    return r;
}

Stop Debugger::advance_out(uint64_t& budget) {
    if (returning_) return advance_over(budget);
    while (budget > 0) {
        --budget;
        // The opcode is read before the step, because afterwards pc has moved on.
        const uint8_t op = m.peek(m.pc);
        const Stop r = step_instruction();
        if (r != Stop::step) return r;
        if ((op == kRts || op == kRti) && m.sp >= return_sp_) return Stop::step;
        if (stops_here()) return Stop::breakpoint;
    }
    return Stop::none;
}

Stop Debugger::advance_line(uint64_t& budget) {
    while (budget > 0) {
        // A call being stepped over may span several slices; while sub_over_ is set, the choice
        // made for it stands.
        if (!sub_over_) {
            const bool call = call_length(m, m.pc) != 0;
            // Into a call only where it has source; anything else is stepped over whole.
            const bool into = goal_ == Goal::line_into && call && program.line_of(call_target(m, m.pc)) != 0;
            // Without a source line at the start, line_into enters a call by one instruction,
            // while line still steps over it in the branch below.
            if (call && !into && from_line_ != 0) {
                begin_over();
                sub_over_ = true;
            } else if (goal_ == Goal::line && call) {
                begin_over();
                sub_over_ = true;
            }
        }
        Stop r;
        if (sub_over_) {
            r = advance_over(budget);
            if (r == Stop::none) continue;
            // The return state is dropped so that the next instruction of the line gets its own
            // choice between into and over.
            sub_over_ = false;
            returning_ = false;
            clear_temporary();
        } else {
            --budget;
            const std::size_t depth = calls.frames.size();
            r = step_instruction();
            if (r == Stop::step && entered_interrupt(depth)) {
                sub_over_ = true;
                continue;
            }
        }
        if (r != Stop::step) return r;
        if (from_line_ == 0) return Stop::step;  // no source: one instruction
        const int line = program.line_of(m.pc);
        if (line != 0 && (line != from_line_ || m.pc == from_pc_)) return Stop::step;
        if (stops_here()) return Stop::breakpoint;
    }
    return Stop::none;
}

Stop Debugger::advance(uint64_t budget) {
    if (!active_) return Stop::none;
    Stop r = Stop::none;
    while (r == Stop::none && budget > 0) {
        if (pause_wanted_) {
            r = Stop::pause;
            break;
        }
        switch (goal_) {
            case Goal::run: {
                const uint64_t before = steps_;
                r = run_slice(budget, true);
                budget -= std::min(budget, steps_ - before);
                break;
            }
            case Goal::instruction:
                --budget;
                r = step_instruction();
                break;
            case Goal::over: r = advance_over(budget); break;
            case Goal::out: r = advance_out(budget); break;
            case Goal::line:
            case Goal::line_into: r = advance_line(budget); break;
        }
    }
    // A paced slice's end is no end of the goal: the next advance carries it on.
    if (r == Stop::limit && m.cycles >= slice_end && m.cycles < cycle_limit && steps_ < step_limit) r = Stop::none;
    if (r != Stop::none) {
        active_ = false;
        returning_ = sub_over_ = scan_out_ = in_interrupt_ = false;
        clear_temporary();
    }
    return r;
}

Stop Debugger::finish(Goal goal) {
    start(goal);
    Stop r;
    // Returns only once the goal stops; a program that reaches no stop or limit keeps this loop
    // going in slices of 1,048,576 steps.
    while ((r = advance(uint64_t(1) << 20)) == Stop::none) {
    }
    return r;
}

}  // namespace korvu::debug
