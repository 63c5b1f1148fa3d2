#include "debug/history.h"

#include <algorithm>

namespace korvu::debug {

namespace {
Host quiet_host;  // the host of states that are only kept, never executed
constexpr std::size_t kMemoryBytes = 0x10000;  // a state's 64 K of memory
}  // namespace

// The outside world while a state is executed again: nothing is shown or asked, and the serial
// receiver takes the bytes it took the first time, at the same cycles.
class History::ReplayHost final : public Host {
public:
    const Machine* machine = nullptr;
    const std::vector<SciByte>* sci = nullptr;
    std::size_t taken = 0;

    bool sci_receive(uint8_t& byte) override {
        if (!sci || taken >= sci->size() || (*sci)[taken].cycles != machine->cycles) return false;
        byte = (*sci)[taken++].byte;
        return true;
    }
};

History::History(std::size_t budget, uint64_t interval)
    : budget_(budget), interval_(std::max<uint64_t>(interval, 1)), replay_host_(std::make_unique<ReplayHost>()),
      scratch_(std::make_unique<Machine>(*replay_host_)) {
    replay_host_->machine = scratch_.get();
}

History::~History() = default;

std::size_t History::snapshot_bytes(const Snapshot& s) const {
    return sizeof(Snapshot) + sizeof(Machine) + kMemoryBytes + s.sci.capacity() * sizeof(SciByte);
}

void History::start(const Machine& m) {
    snaps_.clear();
    bytes_ = 0;
    now_ = 0;
    snapshot(m);
    tip_ = std::make_unique<Machine>(quiet_host, Machine::state_only);
    tip_->assign_state(m);
    since_tip_ = 0;
}

uint64_t History::oldest() const { return snaps_.empty() ? 0 : snaps_.front().step; }

void History::snapshot(const Machine& m) {
    // The machine a snapshot no longer needed held is used again: a run takes a snapshot every
    // so many steps, and a new one each time would cost more than the copy.
    std::unique_ptr<Machine> spare;
    auto drop = [&](bool newest) {
        Snapshot& old = newest ? snaps_.back() : snaps_.front();
        bytes_ -= snapshot_bytes(old);
        spare = std::move(old.state);
        if (newest)
            snaps_.pop_back();
        else
            snaps_.pop_front();
    };
    if (!snaps_.empty() && snaps_.back().step == now_)  // a later state of the same step
        drop(true);
    else if (snaps_.size() > 1 && bytes_ + sizeof(Snapshot) + sizeof(Machine) + kMemoryBytes > budget_)
        drop(false);
    Snapshot s;
    s.step = now_;
    s.state = spare ? std::move(spare) : std::make_unique<Machine>(quiet_host, Machine::state_only);
    s.state->assign_state(m);
    bytes_ += snapshot_bytes(s);
    snaps_.push_back(std::move(s));
    trim();
}

void History::trim() {
    while (snaps_.size() > 1 && bytes_ > budget_) {
        bytes_ -= snapshot_bytes(snaps_.front());
        snaps_.pop_front();
    }
}

void History::stepped(const Machine& m, uint64_t n) {
    if (snaps_.empty() || n == 0) return;
    now_ += n;
    since_tip_ += n;
    if (now_ - snaps_.back().step >= interval_) snapshot(m);
}

void History::changed(const Machine& m) {
    if (snaps_.empty()) return;
    snapshot(m);
    tip_->assign_state(m);
    since_tip_ = 0;
}

void History::settle(const Machine& m) {
    if (snaps_.empty()) return;
    if (since_tip_ == 0 && !(m == *tip_)) {
        changed(m);
        return;
    }
    tip_->assign_state(m);
    since_tip_ = 0;
}

void History::sci_received(int64_t cycles, uint8_t byte) {
    if (snaps_.empty()) return;
    std::vector<SciByte>& sci = snaps_.back().sci;
    const std::size_t before = sci.capacity();
    sci.push_back({cycles, byte});
    bytes_ += (sci.capacity() - before) * sizeof(SciByte);
}

std::size_t History::segment_at(uint64_t step) const {
    auto it = std::upper_bound(snaps_.begin(), snaps_.end(), step,
                               [](uint64_t s, const Snapshot& snap) { return s < snap.step; });
    return std::size_t(it - snaps_.begin()) - 1;  // callers keep step >= oldest()
}

std::size_t History::replay(std::size_t first, uint64_t target, uint64_t watch_from, const Watch& each,
                            bool settled) {
    Machine& x = *scratch_;
    const auto never = [](uint16_t) { return false; };
    for (std::size_t i = first;; ++i) {
        const Snapshot& s = snaps_[i];
        x.assign_state(*s.state);
        replay_host_->sci = &s.sci;
        replay_host_->taken = 0;
        // A later snapshot holds the state of its own step (a change from outside may have made it).
        const bool last = i + 1 == snaps_.size() || snaps_[i + 1].step > target;
        const uint64_t end = last ? target : snaps_[i + 1].step - 1;
        uint64_t at = s.step;
        if (each && at >= watch_from) each(at);
        if (at < end && (!each || watch_from > end)) {
            x.run(end - at, never);
            at = end;
        }
        if (at < watch_from && at < end) {  // at full speed to where the watching begins
            x.run(watch_from - 1 - at, never);
            at = watch_from - 1;
        }
        if (settled) {  // qq and the text are set after every step
            for (; at < end; each(++at)) x.run(1, never);
        } else if (at < end) {
            x.run(end - at, [&](uint16_t) {
                each(++at);
                return false;
            });
        }
        if (last) {
            replay_host_->sci = nullptr;
            return replay_host_->taken;
        }
    }
}

bool History::go_to(Machine& m, uint64_t target, std::vector<StepSeen>* trail, std::size_t trail_steps) {
    if (snaps_.empty() || target < oldest() || target > now_) return false;
    const uint64_t from = trail && trail_steps ? std::max(oldest(), target - std::min<uint64_t>(target, trail_steps)) : target;
    if (trail) trail->clear();
    const std::size_t first = segment_at(from);
    const std::size_t last = segment_at(target);
    Watch seen;
    if (trail) {
        seen = [&](uint64_t step) {
            if (step <= from) return;
            const Machine& x = *scratch_;
            trail->push_back({x.qq, x.string(), x.branch_code, x.qq > 0xFFBF && x.text.kind == InsnText::vector});
        };
    }
    const std::size_t taken = replay(first, target, from + 1, seen, true);
    // What came after the target is no longer the history.
    while (snaps_.size() > last + 1) {
        bytes_ -= snapshot_bytes(snaps_.back());
        snaps_.pop_back();
    }
    std::vector<SciByte>& sci = snaps_.back().sci;
    bytes_ -= (sci.size() - std::min(sci.size(), taken)) * sizeof(SciByte);
    sci.resize(std::min(sci.size(), taken));
    m.assign_state(*scratch_);
    now_ = target;
    tip_->assign_state(m);
    since_tip_ = 0;
    return true;
}

std::optional<uint64_t> History::last_stop_before(const std::function<bool(uint16_t)>& stop) {
    if (snaps_.empty() || now_ == oldest()) return std::nullopt;
    for (std::size_t i = segment_at(now_ - 1) + 1; i-- > 0;) {
        const uint64_t end = std::min(i + 1 < snaps_.size() ? snaps_[i + 1].step - 1 : now_ - 1, now_ - 1);
        std::optional<uint64_t> found;
        replay(i, end, snaps_[i].step, [&](uint64_t step) {
            if (stop(scratch_->pc)) found = step;
        }, false);
        if (found) return found;
    }
    return std::nullopt;
}

}  // namespace korvu::debug
