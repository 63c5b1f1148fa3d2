// The live view's loop: pictures shown while the program runs (no more often than its frame
// time), the keys it takes itself and those it hands on, and a stop at a breakpoint.
#include <gtest/gtest.h>

#include <deque>

#include "instruments/live_view.h"

namespace korvu::instruments {
namespace {

// Keys given out one a look; each look costs 50 ms of a clock the test keeps.
struct ScriptedPresenter : graphics::Presenter {
    std::deque<int> keys;
    int presented = 0;
    int looks = 0;
    int64_t* now = nullptr;
    void present(const graphics::FrameBuffer&) override { ++presented; }
    bool key_waiting(int) override {
        *now += 50;
        return ++looks % 3 == 0 && !keys.empty();
    }
    int read_key() override {
        int k = keys.front();
        keys.pop_front();
        return k;
    }
};

struct LiveViewTest : ::testing::Test {
    int64_t now = 0;
    int slices = 0, draws = 0;
    std::string keys_given;
    int stop_after = -1;  // slices before the program stops
    ScriptedPresenter* p = nullptr;
    graphics::Graphics g;
    LiveView view;
    LiveViewTest() {
        auto presenter = std::make_unique<ScriptedPresenter>();
        presenter->now = &now;
        p = presenter.get();
        g.init(std::move(presenter));
        view.draw = [this](graphics::Graphics&) { ++draws; };
        view.key = [this](int k) { keys_given += char(k); };
        view.run_slice = [this] { return ++slices != stop_after; };
        view.now_ms = [this] { return now; };
        view.frame_ms = 200;
    }
};

TEST_F(LiveViewTest, RunsWhileShownAndHandsOnTheKeysItDoesNotTake) {
    p->keys = {'\t', ' ', 'r', 'r', '+', 13, 'x'};
    run_live_view(g, view);
    EXPECT_EQ(keys_given, "\t +");
    EXPECT_EQ(p->keys.size(), 1u);  // the key after [RETURN] stays
    EXPECT_EQ(draws, p->presented);
    // The program ran in every look but those while R had stopped it.
    EXPECT_GT(slices, 10);
    EXPECT_LT(slices, p->looks);
    // A picture after each key, and while running at most one each 200 ms (four looks).
    EXPECT_LE(draws, 1 + 6 + p->looks / 4 + 1);
}

TEST_F(LiveViewTest, AStopShowsThePictureOnceAndTheViewWaitsForItsKeys) {
    stop_after = 2;
    p->keys = {'a', 27};
    run_live_view(g, view);
    EXPECT_EQ(slices, 2);
    EXPECT_EQ(keys_given, "a");
}

}  // namespace
}  // namespace korvu::instruments
