// A live view of a paced run: the pictures come at most 30 times a second whatever the speed, the
// run keeps to the speed by waiting for keys between its slices, a breakpoint still stops it, and
// at speed 1 examples/blink.s19's LED blinks once a second of the wall clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "instruments/live_view.h"
#include "loader/srecord.h"
#include "tests/machine_fixture.h"

namespace korvu::instruments {
namespace {

constexpr uint64_t slice_steps = 20000;
constexpr int64_t frame_ms = 34;  // 30 pictures a second at most

// Its waits are spent on `clock` (the virtual clock moves on, the system's sleeps), a look at
// the keys costing a millisecond at least; after `end_ms` of it the view is sent [ESC].
struct ClockPresenter : graphics::Presenter {
    platform::Clock* clock = nullptr;
    int64_t end_ms = 0;
    int presented = 0;
    std::vector<int64_t> waits;
    void present(const graphics::FrameBuffer&) override { ++presented; }
    bool key_waiting(int ms) override {
        waits.push_back(ms);
        if (clock->now_ms() >= end_ms) return true;
        clock->sleep_ms(std::clamp<int64_t>(ms, 1, end_ms - clock->now_ms()));
        return clock->now_ms() >= end_ms;
    }
    int read_key() override { return 27; }
};

struct Frame {
    int64_t ms;
    bool led;
};

struct PacedView : test::MachineFixture {
    std::vector<uint8_t> stops = std::vector<uint8_t>(0x10000);
    ClockPresenter* p = nullptr;
    graphics::Graphics g;
    std::vector<Frame> frames;

    void load_blink() {
        std::ifstream in(std::filesystem::path(KORVU_SOURCE_DIR) / "examples/blink.s19");
        std::stringstream text;
        text << in.rdbuf();
        ASSERT_TRUE(load_srecord_text(m, text.str(), true).bytes);
        m.pc = uint16_t(m.peek(0xFFFE) << 8 | m.peek(0xFFFF));
    }
    // Shows blink's LED (PB0) for `ms` of `clock` with the run at `speed`.
    void show(platform::Clock& clock, double speed, int64_t ms) {
        platform::Pacer pacer(clock);
        pacer.set(speed, double(m.clock_freq) * 1e6);
        auto presenter = std::make_unique<ClockPresenter>();
        presenter->clock = &clock;
        presenter->end_ms = clock.now_ms() + ms;
        p = presenter.get();
        g.init(std::move(presenter));
        LiveView view;
        view.draw = [&](graphics::Graphics&) { frames.push_back({clock.now_ms(), (m.peek(0x1004) & 1) != 0}); };
        view.key = [](int) {};
        view.now_ms = [&clock] { return clock.now_ms(); };
        view.frame_ms = frame_ms;
        run_paced(view, m, pacer, stops.data(), slice_steps);
        run_live_view(g, view);
    }
    // The frames' times at which the LED came on.
    std::vector<int64_t> lit() const {
        std::vector<int64_t> at;
        for (std::size_t i = 1; i < frames.size(); ++i)
            if (frames[i].led && !frames[i - 1].led) at.push_back(frames[i].ms);
        return at;
    }
};

// On the virtual clock the figures are exact: the run goes its speed, the waits are the pacer's
// (none spins at 0 ms while the run is ahead), and the pictures keep their own cadence.
TEST_F(PacedView, TheRunKeepsToItsSpeedAndThePicturesToThirtyASecond) {
    struct Case {
        double speed;
        int64_t blinks;  // in 4 s: the LED comes on at 0.5 s, 1.5 s, ... of the program's time
    };
    for (const Case c : {Case{1.0, 4}, Case{0.5, 2}, Case{2.0, 8}}) {
        SCOPED_TRACE(c.speed);
        m.pwr_reset();
        m.cycles = 0;
        frames.clear();
        load_blink();
        platform::VirtualClock clock;
        show(clock, c.speed, 4000);
        const double e_cycles = 4.0 * 2e6 * c.speed;
        EXPECT_GE(double(m.cycles), e_cycles - 1);
        EXPECT_LE(double(m.cycles), e_cycles + 2e6 * c.speed * 0.02);  // a slice or two at most
        EXPECT_EQ(int64_t(lit().size()), c.blinks);
        EXPECT_GE(p->presented, 4000 / frame_ms - 2);
        EXPECT_LE(p->presented, 4000 / frame_ms + 2);
        for (std::size_t i = 1; i < frames.size(); ++i) EXPECT_GE(frames[i].ms - frames[i - 1].ms, frame_ms);
        int zero_waits = 0;
        for (int64_t w : p->waits) zero_waits += w == 0;
        EXPECT_LT(zero_waits, int(p->waits.size()) / 4);
    }
}

// As fast as the host can, the program runs whole slices without a wait, and the pictures still
// come at most 30 a second.
TEST_F(PacedView, AtMaxTheRunNeverWaitsAndThePicturesKeepTheirCadence) {
    load_blink();
    platform::VirtualClock clock;
    show(clock, 0.0, 1000);
    for (int64_t w : p->waits) EXPECT_EQ(w, 0);
    EXPECT_GT(m.cycles, 2'000'000);  // slices of 20,000 steps in every look, each look free
    EXPECT_LE(p->presented, 1000 / frame_ms + 2);
}

TEST_F(PacedView, ABreakpointStopsAPacedRun) {
    load_blink();
    stops[0xE017] = 1;  // `wait`'s BRCLR
    ASSERT_EQ(m.peek(0xE017), 0x1F);
    platform::VirtualClock clock;
    show(clock, 1.0, 500);
    EXPECT_EQ(m.pc, 0xE017);
    EXPECT_LT(m.cycles, 100);
}

// The wall clock, as a user sees it. The run cannot blink faster than once a second (it waits
// for its time); a loaded host may make a period longer, never shorter, so only the upper bound
// is generous.
TEST_F(PacedView, AtSpeedOneTheLedBlinksOnceASecondOfTheWallClock) {
    load_blink();
    platform::SystemClock clock;
    const int64_t start = clock.now_ms();
    show(clock, 1.0, 3300);
    const std::vector<int64_t> on = lit();
    ASSERT_EQ(on.size(), 3u) << "frames: " << frames.size();
    // The first comes on after half a second, the next a second apart each; a frame shows the
    // run at most a slice ahead (it waits after its slice) and at most one frame late.
    EXPECT_GE(on[0] - start, 500 - platform::Pacer::slice_ms - 1);
    EXPECT_LT(on[0] - start, 500 + 600);
    for (std::size_t i = 1; i < on.size(); ++i) {
        EXPECT_GE(on[i] - on[i - 1], 1000 - frame_ms - platform::Pacer::slice_ms - 1);
        EXPECT_LT(on[i] - on[i - 1], 1000 + 600);
    }
    EXPECT_LE(p->presented, 3300 / frame_ms + 2);
}

}  // namespace
}  // namespace korvu::instruments
