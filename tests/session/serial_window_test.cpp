// The serial terminal window: Alt-S opens it under the code window, what the program sends
// shows in it and goes to the log, and the keys typed while it has the focus reach the receiver.
#include <filesystem>

#include "platform/keys.h"
#include "session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

struct SerialWindowTest : SessionFixture {
    // An example program and its listing, loaded as a session loads them, started through its
    // reset vector.
    void load_example(const std::string& name) {
        for (const char* ext : {".s19", ".lst"})
            std::filesystem::copy_file(std::string(KORVU_SOURCE_DIR) + "/examples/" + name + ext,
                                       dir / (name + ext), std::filesystem::copy_options::overwrite_existing);
        allocate();
        s->s19_name = name + ".s19";
        s->pwr_reset();
        ui.mwindow();
        m.restore = true;
        s->load_graphs();
        m.restore = false;
        m.pc = 0xFFFE;
    }
    void steps_for(int64_t cycles) {
        for (int64_t end = m.cycles + cycles; m.cycles < end;) s->step();
    }
};

TEST_F(SerialWindowTest, ShowsWhatTheProgramSendsUnderTheCodeWindow) {
    load_example("hello");
    EXPECT_TRUE(s->command(key::alt('S')));
    ASSERT_TRUE(s->serial.open());
    EXPECT_EQ(s->wm.code_screen_depth, 13);
    steps_for(24 * 2080 + 200);
    EXPECT_EQ(row_text(15).substr(3, 21), "Hello from the 68HC11") << row_text(15);
    ui::test::expect_golden("serial_window", plat.screen());

    // The register window beside it: both narrow to its left.
    s->display();
    EXPECT_TRUE(s->serial.open());
    EXPECT_EQ(row_text(15).substr(3, 21), "Hello from the 68HC11");
    EXPECT_EQ(uint8_t(row_text(15)[66]), 0xBA) << row_text(15);  // its right frame

    // Alt-S again while it has the focus: closed, the code window down to row 22 again.
    s->command(key::alt('S'));
    EXPECT_FALSE(s->serial.open());
    EXPECT_EQ(s->wm.code_screen_depth, 22);
}

TEST_F(SerialWindowTest, KeysReachTheReceiverWhileItHasTheFocus) {
    load_example("echo");
    EXPECT_FALSE(s->serial_key(key::of_char('x')));  // no window: a command
    s->command(key::alt('S'));
    EXPECT_TRUE(s->serial_key(key::of_char('o')));
    EXPECT_TRUE(s->serial_key(key::of_char('k')));
    EXPECT_FALSE(s->serial_key(key::f(2)));  // keys without a character stay commands
    steps_for(6 * 2080);
    EXPECT_EQ(row_text(15).substr(3, 3), "ok ");
    // Esc gives the focus back to the commands; Alt-S takes it again.
    EXPECT_TRUE(s->serial_key(key::esc));
    EXPECT_FALSE(s->serial_key(key::of_char('x')));
    EXPECT_TRUE(s->serial.open());
    s->command(key::alt('S'));
    EXPECT_TRUE(s->serial.focused);
}

TEST_F(SerialWindowTest, TheLogGetsEachLineSent) {
    load_example("hello");
    ASSERT_TRUE(s->open_disk_log());
    steps_for(24 * 2080 + 200);
    s->close_disk_log();
    EXPECT_NE(read_file("korvu.log").find("SCI: Hello from the 68HC11\n"), std::string::npos);
}

}  // namespace
}  // namespace korvu::test
