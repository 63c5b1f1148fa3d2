// The pulse-accumulator hot keys act wherever the program waits for a key, not only between
// the command loop's commands, and never reach the program's key reading.
#include "platform/keys.h"
#include "session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

TEST_F(SessionFixture, PulseKeysActWhileADialogWaits) {
    allocate();
    const uint16_t pacnt = uint16_t(m.reg_base + 0x27);
    m.poke(pacnt, 0x10);
    be.push_key(key::alt_f(1));
    be.push_key(key::alt_f(1));
    be.push_key(key::ctrl_f(1));
    be.push_text("x");
    EXPECT_EQ(key::chr(ui.con.read_key()), 'x');  // a dialog's wait
    EXPECT_EQ(m.peek(pacnt), 0x11);
}

TEST_F(SessionFixture, PulseKeysWithoutASessionChangeNothing) {
    be.push_key(key::alt_f(1));
    be.push_text("x");
    EXPECT_EQ(key::chr(ui.con.read_key()), 'x');
    EXPECT_FALSE(m.allocated());
    allocate();
    const uint16_t pacnt = uint16_t(m.reg_base + 0x27);
    m.poke(pacnt, 0x10);
    s->poll_hot_keys();
    EXPECT_EQ(m.peek(pacnt), 0x10);  // not applied later either
}

}  // namespace
}  // namespace korvu::test
