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
        load(name + ".s19");
    }
    // A program in the session's folder, loaded the same way.
    void load(const std::string& s19) {
        allocate();
        s->s19_name = s19;
        s->pwr_reset();
        ui.mwindow();
        m.restore = true;
        s->load_graphs();
        m.restore = false;
        m.pc = 0xFFFE;
    }
    // The window's top frame row, where the session puts it.
    int serial_top() const { return s->serial.top_for(ui.block_enabled ? 19 : 22); }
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

TEST_F(SerialWindowTest, TheGlobalDataWindowStaysUnderItOpenedAndClosed) {
    load_example("hello");
    be.push_text("B600");
    be.push_key(key::enter);
    s->command(key::of_char('G'));
    ASSERT_TRUE(s->wm.is_open(ui.global));
    auto global_shown = [&] { return row_text(20).find("Global Data Window") != std::string::npos; };
    ASSERT_TRUE(global_shown()) << row_text(20);
    s->command(key::alt('S'));
    ASSERT_TRUE(s->serial.open());
    EXPECT_TRUE(s->wm.is_open(ui.global));
    EXPECT_TRUE(ui.block_enabled);
    EXPECT_TRUE(global_shown()) << row_text(20);
    EXPECT_EQ(uint8_t(row_text(19)[2]), 0xC8) << "the serial window ends above it: " << row_text(19);
    s->command(key::alt('S'));
    EXPECT_FALSE(s->serial.open());
    EXPECT_TRUE(global_shown()) << row_text(20);
    EXPECT_EQ(s->wm.code_screen_depth, 19);
    s->command(key::of_char('G'));  // one G closes it, as the window was still open
    EXPECT_FALSE(s->wm.is_open(ui.global));
    EXPECT_FALSE(ui.block_enabled);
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

// The key that answers a panel is the panel's: a warning panel during a run reads its own key,
// which never reaches the receiver. A message box the run leaves up (a warning the program
// raised) asks nothing: the keys typed while it stays up are the serial line's.
TEST_F(SerialWindowTest, TheKeyThatAnswersAPanelIsSpentAMessageBoxTakesNone) {
    // SCI on, a PPROG write without EELAT (a warning panel), then each byte received to $40.
    write_file("warns.s19",
               "S122E0008E00FFCE10008630A72B6F2C860CA72D8601B7103B1F2E20FCA62F974020F655\n"
               "S105FFFEE0001D\nS9030000FC\n");
    load("warns.s19");
    m.poke(0x40, 0x77);
    s->command(key::alt('S'));
    ASSERT_TRUE(s->serial.focused);
    const auto observe = ui.observe;
    ui.observe = [&](std::string_view t, int kind) {
        observe(t, kind);
        if (kind != 0) return;
        be.push_key(key::enter);  // answers "Ok to proceed (Y/N)"
        be.push_key(key::of_char('k'));  // for the program
        be.push_key(key::f(2));  // stops the run
    };
    s->command(key::f(4));
    ui.observe = observe;
    EXPECT_TRUE(said("You cannot program without setting EELAT, write failed"));
    std::string received(ui.sci_keys.begin(), ui.sci_keys.end());
    if (m.peek(0x40) != 0x77) received.insert(received.begin(), char(m.peek(0x40)));
    EXPECT_EQ(received, "k");

    ui.sci_keys.clear();
    ui.messages_wait = false;  // as during a run: the message stays up for its time
    ui.stat_write("Possbily unintialised vector @ $FFF4 being executed");
    ui.messages_wait = true;
    ASSERT_GT(ui.message_ms_left(), 0);
    for (char ch : std::string("MD E000")) EXPECT_TRUE(s->serial_key(key::of_char(ch)));
    EXPECT_TRUE(s->serial_key(key::enter));
    EXPECT_EQ(std::string(ui.sci_keys.begin(), ui.sci_keys.end()), "MD E000\r") << "not a key spent on the box";
}

// Beside the register and watch windows the titles stay inside the frame, and the shorter one
// leaves nothing of the longer behind.
TEST_F(SerialWindowTest, TitlesStayInsideTheFrame) {
    load_example("echo");
    s->display();
    s->watchpoint_display();
    s->command(key::alt('S'));
    ASSERT_TRUE(s->serial.focused);
    const int top = serial_top(), right = s->wm.right_margin;
    ASSERT_LT(right, 79);
    const auto top_row = [&] { return row_text(top); };
    EXPECT_EQ(uint8_t(top_row()[size_t(right - 1)]), 187) << top_row();  // the corner
    EXPECT_EQ(top_row().substr(4, 20), "< Serial: keys to th");
    EXPECT_EQ(uint8_t(top_row()[size_t(right)]), 186) << "the watch window's side: " << top_row();
    EXPECT_TRUE(s->serial_key(key::esc));
    const std::string unfocused = "< Serial (Alt-S: type to the SCI) >";
    EXPECT_EQ(top_row().substr(4, unfocused.size()), unfocused);
    for (int c = 4 + int(unfocused.size()); c < right - 1; ++c) EXPECT_EQ(uint8_t(top_row()[size_t(c)]), 205) << c;
}

// At least 500 lines stay to be paged back to with PgUp and forward with PgDn while the window
// has the focus; the bottom frame says how far back the view is.
TEST_F(SerialWindowTest, PgUpAndPgDnPageThroughTheLinesKept) {
    load_example("echo");
    s->command(key::alt('S'));
    for (int i = 0; i < 600; ++i)
        for (char ch : format("L%03d\r\n", i)) ui.sci_sink(uint8_t(ch));
    const int top = serial_top(), bottom = top + SerialWindow::kRows - 1;
    EXPECT_EQ(row_text(bottom - 2).substr(3, 4), "L599");  // the last row: the line being written
    int pages = 0;
    while (s->serial.lines_back() < 600 && pages < 200) {
        ASSERT_TRUE(s->serial_key(key::pgup));
        ++pages;
        if (row_text(top + 1).substr(3, 4) == "L000") break;
    }
    EXPECT_EQ(row_text(top + 1).substr(3, 4), "L000") << pages;
    EXPECT_NE(row_text(bottom).find("lines back, PgDn"), std::string::npos);
    const int bells = be.bells;
    EXPECT_TRUE(s->serial_key(key::pgup));  // no further back: a beep
    EXPECT_EQ(be.bells, bells + 1);
    // New lines while scrolled back leave the view where it is.
    for (char ch : std::string("NEW\r\n")) ui.sci_sink(uint8_t(ch));
    EXPECT_EQ(row_text(top + 1).substr(3, 4), "L000");
    for (int i = 0; i < pages + 2; ++i) EXPECT_TRUE(s->serial_key(key::pgdn));
    EXPECT_EQ(s->serial.lines_back(), 0);
    EXPECT_EQ(row_text(bottom - 2).substr(3, 3), "NEW");
    EXPECT_EQ(row_text(bottom).find("lines back"), std::string::npos);
    // Without the focus PgUp is not the window's.
    EXPECT_TRUE(s->serial_key(key::esc));
    EXPECT_FALSE(s->serial_key(key::pgup));
}

// Alt-Z shows the window larger, over most of the code window's rows, and back again.
TEST_F(SerialWindowTest, AltZShowsItLarger) {
    load_example("echo");
    s->command(key::alt('S'));
    EXPECT_EQ(serial_top(), 14);
    EXPECT_TRUE(s->serial_key(key::alt('Z')));
    EXPECT_TRUE(s->serial.open());
    EXPECT_EQ(serial_top(), SerialWindow::kLargeTop);
    EXPECT_EQ(s->wm.code_screen_depth, SerialWindow::kLargeTop - 1);
    EXPECT_NE(row_text(SerialWindow::kLargeTop).find("< Serial"), std::string::npos);
    EXPECT_TRUE(s->serial_key(key::alt('Z')));
    EXPECT_EQ(serial_top(), 14);
    EXPECT_EQ(s->wm.code_screen_depth, 13);
}

// While the window has the focus the run's box stays off it: what the program sends and the
// keys typed to it stay in view.
TEST_F(SerialWindowTest, TheRunBoxStaysOffTheFocusedWindow) {
    load_example("echo");
    s->command(key::alt('S'));
    const int top = serial_top();
    bool box_seen = false, box_over = false;
    be.on_present = [&](const platform::Screen& shown) {
        for (int r = 0; r < platform::kRows; ++r) {
            std::string line;
            for (int c = 0; c < platform::kCols; ++c) line += char(shown.at(r, c).ch);
            if (line.find("Program runnning...") == std::string::npos && line.find("Press a key to stop") == std::string::npos) continue;
            box_seen = true;
            box_over |= r + 1 >= top;
        }
    };
    be.push_key(key::f(2));  // not a character: stops the run
    s->command(key::f(4));
    be.on_present = nullptr;
    EXPECT_TRUE(box_seen);
    EXPECT_FALSE(box_over);
}

// Alt-S and Alt-Z are the serial window's keys for a running program: typed during a run they
// open the window and enlarge it, and the run goes on until a key that is not theirs.
TEST_F(SerialWindowTest, AltSAndAltZActDuringARunAndTheRunGoesOn) {
    load_example("echo");
    bool box_after_layout = false;
    be.on_present = [&](const platform::Screen& shown) {
        if (!s->serial.large) return;
        for (int r = 0; r < platform::kRows; ++r) {
            std::string line;
            for (int c = 0; c < platform::kCols; ++c) line += char(shown.at(r, c).ch);
            box_after_layout |= line.find("Press a key to stop") != std::string::npos;
        }
    };
    be.push_key(key::alt('S'));
    be.push_key(key::alt('Z'));
    be.push_key(key::of_char('h'));  // to the program's receiver, the run going on
    be.push_key(key::f(2));          // not the window's: stops the run
    s->command(key::f(4));
    be.on_present = nullptr;
    EXPECT_TRUE(be.script_empty()) << "the run went on past Alt-S and Alt-Z to F2";
    EXPECT_TRUE(s->serial.open());
    EXPECT_TRUE(s->serial.large);
    EXPECT_EQ(serial_top(), SerialWindow::kLargeTop);
    EXPECT_TRUE(box_after_layout) << "the run's box over the new layout";
    EXPECT_EQ(row_text(SerialWindow::kLargeTop + 1).substr(3, 1), "h") << "echoed by the running program";
    // Without the window Alt-Z is no key of a run's: it stops it.
    s->command(key::alt('S'));
    ASSERT_FALSE(s->serial.open());
    be.push_key(key::alt('Z'));
    s->command(key::f(4));
    EXPECT_TRUE(be.script_empty());
    EXPECT_FALSE(s->serial.open());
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
