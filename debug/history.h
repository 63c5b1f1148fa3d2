// The execution history of a machine, for stepping back: where it stood after each recorded
// step.
//
// The machine is deterministic given its inputs, so the history keeps only snapshots of the
// whole machine every so many steps and the inputs that reached it from outside while it ran
// (the bytes its serial receiver took, with their cycle). A state between two snapshots is
// found again by executing from the one before it. A change made from outside execution (an
// edit of memory or registers, a reset, a forced interrupt, the pulse-accumulator keys) is
// recorded as a snapshot of the state it left, at the step where it was made.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cpu/machine.h"

namespace korvu::debug {

// One step as the code window shows it.
struct StepSeen {
    uint16_t qq = 0;          // the instruction's address, or the vector entered
    std::string text;         // the machine's text of it ("LDAA      #$12", "Vector to $E000")
    int branch_code = 0;      // as the machine set it
    bool vector_fetch = false;
};

class History {
public:
    static constexpr std::size_t kDefaultBudget = std::size_t(64) << 20;  // bytes
    static constexpr uint64_t kDefaultInterval = uint64_t(1) << 18;      // steps between snapshots

    explicit History(std::size_t budget = kDefaultBudget, uint64_t interval = kDefaultInterval);
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // Forgets everything: the machine's present state is step 0.
    void start(const Machine& m);
    bool started() const { return !snaps_.empty(); }
    // The machine has executed `n` more steps since the last call; its state is the one after
    // them. Cheap unless a snapshot is due.
    void stepped(const Machine& m, uint64_t n = 1);
    // The machine's state was changed from outside execution: the present state becomes that of
    // the present step.
    void changed(const Machine& m);
    // At the end of a command: a change nobody reported (a dialog's edit) is recorded as one.
    // Costs a comparison of the whole machine.
    void settle(const Machine& m);
    // The serial receiver took `byte` while the machine's cycle count was `cycles`.
    void sci_received(int64_t cycles, uint8_t byte);

    uint64_t now() const { return now_; }  // steps recorded since the start
    uint64_t oldest() const;                // the earliest step still held
    // Memory the history holds: its snapshots and recorded inputs.
    std::size_t bytes() const { return bytes_; }

    // Puts `m` back into its state after step `target` (oldest() <= target <= now()) and
    // forgets the steps after it. `trail`, when given, receives up to `trail_steps` steps that
    // led there, oldest first. False (nothing changed) when the step is not held.
    bool go_to(Machine& m, uint64_t target, std::vector<StepSeen>* trail = nullptr, std::size_t trail_steps = 0);
    // The latest step before now() after which `stop(pc)` holds; nothing when none is held.
    std::optional<uint64_t> last_stop_before(const std::function<bool(uint16_t pc)>& stop);

private:
    struct SciByte {
        int64_t cycles;
        uint8_t byte;
    };
    struct Snapshot {
        uint64_t step = 0;
        std::unique_ptr<Machine> state;
        std::vector<SciByte> sci;  // taken after this snapshot, before the next
    };
    class ReplayHost;

    void snapshot(const Machine& m);
    void trim();
    std::size_t snapshot_bytes(const Snapshot& s) const;
    std::size_t segment_at(uint64_t step) const;  // the last snapshot at or before `step`
    using Watch = std::function<void(uint64_t step)>;
    // Executes from snapshot `first` up to step `target` in the scratch machine, calling `each`
    // with the number of every step from `watch_from` on; with `settled`, after each step qq and
    // the text are set too, else only the registers. Returns how many of the last segment's
    // inputs were taken.
    std::size_t replay(std::size_t first, uint64_t target, uint64_t watch_from, const Watch& each, bool settled);

    std::size_t budget_;
    uint64_t interval_;
    std::deque<Snapshot> snaps_;
    uint64_t now_ = 0;
    uint64_t since_tip_ = 0;            // steps recorded since `tip_` was taken
    std::unique_ptr<Machine> tip_;      // the state at the end of the last command
    std::size_t bytes_ = 0;
    std::unique_ptr<ReplayHost> replay_host_;
    std::unique_ptr<Machine> scratch_;  // where states are executed again
};

}  // namespace korvu::debug
