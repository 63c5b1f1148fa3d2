#include "platform/platform.h"

#include <gtest/gtest.h>

#include "platform/headless.h"

using namespace korvu::platform;

namespace {

struct PlatformTest : ::testing::Test {
    HeadlessBackend be;
    Platform plat{be};
};

TEST_F(PlatformTest, HotKeysAreTakenOutOfTheInputByThePoll) {
    be.push_bytes("a\x1b[1;5P\x1bOP\x1b[1;3P\x1b[1;5Pb");
    plat.poll();
    HotKeys h = plat.take_hot_keys();
    EXPECT_TRUE(h.help);
    EXPECT_EQ(h.pa_down, 2);
    EXPECT_EQ(h.pa_up, 1);
    EXPECT_EQ(plat.read_key(), key::of_char('a'));
    EXPECT_EQ(plat.read_key(), key::of_char('b'));
    EXPECT_FALSE(plat.take_hot_keys().any());  // collected once only
}

TEST_F(PlatformTest, PeekDoesNotWaitOrRemoveAndReadWaitsForTheKeyOnTheClock) {
    EXPECT_EQ(plat.peek_key(), 0);
    be.push_key(key::enter, 5000);
    EXPECT_EQ(plat.peek_key(), 0);
    EXPECT_EQ(plat.read_key(), key::enter);
    EXPECT_EQ(plat.now_ms(), 5000);
    be.push_key(key::esc);
    EXPECT_EQ(plat.peek_key(), key::esc);
    EXPECT_EQ(plat.peek_key(), key::esc);
    EXPECT_EQ(plat.read_key(), key::esc);
    EXPECT_THROW(plat.read_key(), ScriptExhausted);
}

TEST_F(PlatformTest, MouseCellsBecomeDriverUnitsWithinTheLimits) {
    int x = -1, y = -1;
    be.push_click(3, 10);  // 0-based row 3, column 10
    EXPECT_EQ(plat.read_pointer(x, y), 1u);  // the click is not lost between polls
    EXPECT_EQ(x, 80);
    EXPECT_EQ(y, 24);
    EXPECT_EQ(plat.read_pointer(x, y), 0u);  // and counted once
    plat.set_horizontal_limits(24, 592);
    plat.set_vertical_limits(80, 128);
    be.push_mouse(MouseReport{MouseReport::press, 2, 79, 0});
    EXPECT_EQ(plat.read_pointer(x, y), 2u);
    EXPECT_EQ(x, 592);
    EXPECT_EQ(y, 80);
    be.push_mouse(MouseReport{MouseReport::press, 0, 40, 12});
    EXPECT_EQ(plat.read_pointer(x, y), 3u);  // both held
    plat.set_pointer(0, 0);
    plat.read_pointer(x, y);
    EXPECT_EQ(x, 24);
    EXPECT_EQ(y, 80);
}

// A press is read once, where it came: a button that comes back up only later (a person's
// click) is not a second click for whoever reads the mouse next.
TEST_F(PlatformTest, EachPressIsReadOnceWhereItCame) {
    int x = -1, y = -1;
    be.push_mouse(MouseReport{MouseReport::press, 0, 30, 12}, 0);
    be.push_mouse(MouseReport{MouseReport::release, 0, 30, 12}, 150);
    EXPECT_EQ(plat.read_pointer(x, y), 1u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(plat.read_pointer(x, y), 0u) << i;  // still held: no new click
        EXPECT_EQ(x, 30 * 8);
        plat.wait_input(100);
    }
    // Two clicks before anyone looks: two reads, each at its own place.
    be.push_click(2, 3);
    be.push_click(4, 5, 2);
    EXPECT_EQ(plat.read_pointer(x, y), 1u);
    EXPECT_EQ(x, 3 * 8);
    EXPECT_EQ(y, 2 * 8);
    EXPECT_EQ(plat.read_pointer(x, y), 2u);
    EXPECT_EQ(x, 5 * 8);
    EXPECT_EQ(y, 4 * 8);
    EXPECT_EQ(plat.read_pointer(x, y), 0u);
}

// Dialogs look for a key, then at the mouse, then wait for input: a key that came in with the
// look at the mouse must end that wait, not sit in the buffer until the next key comes.
TEST_F(PlatformTest, KeyTakenInWithTheMouseEndsTheWait) {
    int x = 0, y = 0;
    EXPECT_EQ(plat.peek_key(), 0);
    be.push_key(key::enter);
    EXPECT_EQ(plat.read_pointer(x, y), 0u);  // the key comes in here
    EXPECT_TRUE(plat.wait_input(-1));        // nothing more is scripted: waiting would throw
    EXPECT_EQ(plat.read_key(), key::enter);
}

// The pointer's cell keeps its character and shows its colours inverted (blink and bright
// dropped, as the PC driver's default masks did).
TEST_F(PlatformTest, ShownPointerInvertsTheCellsColours) {
    struct Case {
        uint8_t attr, shown;
    };
    const Case cases[] = {{0x1E, 0x61}, {0x07, 0x70}, {0x70, 0x07}, {0xCF, 0x30}};
    for (const Case& c : cases) {
        plat.screen().put(2, 5, 'A', c.attr);
        plat.set_pointer(5 * 8, 2 * 8);
        plat.show_pointer(true);
        EXPECT_EQ(plat.screen().visible(2, 5), (Cell{'A', c.shown})) << int(c.attr);
        EXPECT_EQ(plat.screen().at(2, 5), (Cell{'A', c.attr}));  // the cell itself is untouched
        plat.show_pointer(false);
        EXPECT_EQ(plat.screen().visible(2, 5), (Cell{'A', c.attr}));
    }
}

TEST_F(PlatformTest, ShownPointerFollowsTheMouseWhileAKeyIsAwaited) {
    plat.screen().put(5, 10, 'Q', 0x07);
    plat.show_pointer(true);
    be.push_click(5, 10, 0, 100);
    be.push_key(key::enter, 200);
    EXPECT_EQ(plat.read_key(), key::enter);
    EXPECT_EQ(be.shown.visible(5, 10), (Cell{'Q', 0x70}));
    EXPECT_EQ(be.shown.visible(0, 0), (Cell{' ', 0x07}));
}

TEST_F(PlatformTest, BlankedScreenIsNotPresentedAndFramesArePaced) {
    plat.refresh();
    const int after_first = be.presents;
    plat.refresh_if_due();  // no time has passed: no frame
    EXPECT_EQ(be.presents, after_first);
    be.vclock().sleep_ms(20);
    plat.refresh_if_due();
    EXPECT_EQ(be.presents, after_first + 1);
    plat.screen().blanked = true;
    plat.screen().put(0, 0, 'Z', 7);
    plat.refresh();
    EXPECT_EQ(be.shown.at(0, 0).ch, ' ');
}

TEST(ScreenTest, ScrollSaveAndRestoreStayOnTheScreen) {
    Screen s;
    for (int r = 0; r < kRows; ++r) s.put(r, 0, uint8_t('a' + r), 7);
    s.scroll(Rect{0, 0, 4, 0}, 2, 0x10);
    EXPECT_EQ(s.at(0, 0).ch, 'c');
    EXPECT_EQ(s.at(2, 0).ch, 'e');
    EXPECT_EQ(s.at(3, 0), (Cell{' ', 0x10}));
    s.scroll(Rect{0, 0, 4, 0}, -1, 0x20);
    EXPECT_EQ(s.at(0, 0), (Cell{' ', 0x20}));
    EXPECT_EQ(s.at(1, 0).ch, 'c');
    EXPECT_FALSE(s.save(Rect{0, 0, 25, 79}));  // leaves the screen
    auto saved = s.save(Rect{10, 0, 11, 1});
    ASSERT_TRUE(saved);
    s.put(10, 0, '#', 7);
    EXPECT_TRUE(s.restore(Rect{10, 0, 11, 1}, *saved));
    EXPECT_EQ(s.at(10, 0).ch, 'k');
    EXPECT_FALSE(s.restore(Rect{10, 0, 12, 1}, *saved));  // buffer of another size
    s.put(-1, 3, 'x', 7);  // off the screen: dropped
    s.put(3, 80, 'x', 7);
    s.set_saves_left(0);
    EXPECT_FALSE(s.save(Rect{0, 0, 1, 1}));
}

}  // namespace
