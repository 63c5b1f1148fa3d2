/*
 * Attributes the cycles of a run to addresses and routines. The inline step() does the per-address
 * counting and calls routine_step when the depth of the debugger's call chain differs from that of
 * active_. routine_step then closes and opens activations until the two agree, and totals are
 * booked when the last activation closes.
 */
#include "debug/run_record.h"

#include "debug/debugger.h"

namespace korvu::debug {

std::optional<uint16_t> conditional_fall_through(Machine& m, uint16_t at) {
    const uint8_t op = m.peek(at);
    // 0x20 and 0x21, BRA and BRN, stay outside the range because their outcome never varies.
    if (op >= 0x22 && op <= 0x2F) return uint16_t(at + 2);            // BHI .. BLE
    if (op == 0x12 || op == 0x13 || op == 0x1E || op == 0x1F) return uint16_t(at + 4);  // BRSET, BRCLR
    if (op == 0x18) {
        const uint8_t next = m.peek(uint16_t(at + 1));
        if (next == 0x1E || next == 0x1F) return uint16_t(at + 5);   // BRSET, BRCLR indexed Y
    }
    return std::nullopt;
}

RunRecord::RunRecord(Debugger& d, bool routines)
    : d_(d), m_(d.m), keep_routines_(routines),
      addresses_store_(std::make_unique<std::array<AddressRecord, 0x10000>>()), addresses_(*addresses_store_),
      fall_(0x10000, 0), d_frames_(&d.calls.frames), last_cycles_(d.m.cycles) {
    for (uint32_t a = 0; a <= 0xFFFF; ++a)
        if (std::optional<uint16_t> fall = conditional_fall_through(m_, uint16_t(a))) fall_[a] = uint8_t(*fall - a);
    if (keep_routines_) {
        routine_of_.assign(0x10000, 0);
        site_open_.assign(0x10000, Open{});
    }
    d_.record = this;
}

RunRecord::~RunRecord() {
    // Another record may have attached itself since; that one must stay.
    if (d_.record == this) d_.record = nullptr;
}

uint32_t RunRecord::routine_at(uint16_t address) {
    int32_t& r = routine_of_[address];
    // Indices are stored plus one so that 0 can mean no routine yet.
    if (r == 0) {
        routines_.push_back({address, 0, 0, 0});
        routine_open_.push_back({});
        r = int32_t(routines_.size());
    }
    return uint32_t(r - 1);
}

void RunRecord::open(Active a, uint64_t at) {
    active_.push_back(a);
    if (routine_open_[a.routine].depth++ == 0) routine_open_[a.routine].since = at;
    if (a.site >= 0 && site_open_[std::size_t(a.site)].depth++ == 0) site_open_[std::size_t(a.site)].since = at;
}

void RunRecord::close(const Active& a) {
    // With recursion opened at 100 and 150 and closed at 180 and 220, the total grows once, by
    // 120.
    if (--routine_open_[a.routine].depth == 0) routines_[a.routine].total += cycles_ - routine_open_[a.routine].since;
    if (a.site >= 0 && --site_open_[std::size_t(a.site)].depth == 0)
        addresses_[std::size_t(a.site)].total += cycles_ - site_open_[std::size_t(a.site)].since;
}

void RunRecord::routine_step(uint16_t ran, bool instruction, uint16_t pc, uint64_t spent) {
    const std::vector<CallFrame>& frames = *d_frames_;
    const std::size_t depth = frames.size() + 1;  // the start's routine below the frames
    // The routine the run starts in: after a vector fetch (the start through the reset
    // vector), the one it goes to.
    if (active_.empty()) {
        // step() has already added `spent` to cycles_, so the subtraction gives the moment the
        // step began.
        open({routine_at(instruction ? ran : pc), -1}, cycles_ - spent);
        if (active_.size() == depth) {
            routines_[active_.back().routine].self += spent;
            return;
        }
    }
    // A call's own cycles are the caller's; an interrupt entry's are the handler's.
    if (instruction) routines_[active_.back().routine].self += spent;
    // Runs after the self cycles are booked, so a return instruction counts towards the routine it
    // leaves.
    while (active_.size() > depth) {
        close(active_.back());
        active_.pop_back();
    }
    while (active_.size() < depth) {
        // active_[0] is the start, which has no frame, hence the offset of one.
        const CallFrame& f = frames[active_.size() - 1];
        const uint32_t r = routine_at(f.interrupt ? pc : f.target);
        ++routines_[r].calls;
        const bool entry = f.interrupt && !instruction;
        // A call opens its target after its own cycles, an interrupt entry before them.
        open({r, f.interrupt ? -1 : int32_t(ran)}, entry ? cycles_ - spent : cycles_);
    }
    if (!instruction) routines_[active_.back().routine].self += spent;
}

AddressRecord RunRecord::at(uint16_t address) const {
    AddressRecord a = addresses_[address];
    // Adds the share of calls still open without closing them, so a record can be read in mid-run.
    if (keep_routines_ && site_open_[address].depth > 0) a.total += cycles_ - site_open_[address].since;
    return a;
}

std::vector<RoutineRecord> RunRecord::routines() const {
    std::vector<RoutineRecord> out = routines_;
    for (std::size_t i = 0; i < out.size(); ++i)
        if (routine_open_[i].depth > 0) out[i].total += cycles_ - routine_open_[i].since;
    return out;
}

}  // namespace korvu::debug
