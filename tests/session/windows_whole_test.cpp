// Windows of the simulator screen stay whole when dialogs close over them and when windows
// beside them come and go.
#include "platform/keys.h"
#include "session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

struct WindowsWholeTest : SessionFixture {
    void begin_demo() {
        load_demo_files();
        be.push_key(key::enter);  // the start-address prompt
        ASSERT_TRUE(s->begin(SimEntry::program, "demo.s19"));
        messages.clear();
    }
    void load_demo_files() {
        for (const char* ext : {".s19", ".lst"})
            std::filesystem::copy_file(std::string(KORVU_SOURCE_DIR) + "/examples/demo" + ext,
                                       dir / (std::string("demo") + ext));
    }
    // Rows `from` to `to` (1-based) of the screen as the user sees it.
    std::vector<std::string> rows(int from, int to) {
        std::vector<std::string> out;
        for (int r = from; r <= to; ++r) out.push_back(row_text(r));
        return out;
    }
    // The watch window, beside the register window or alone at the right edge: the global
    // data dialog opens over it and closes, and the global data window comes and goes below.
    void watch_window_through_global_data(bool registers) {
        begin_demo();
        if (registers) s->command(key::of_char('r'));
        s->command(key::of_char('w'));
        const size_t left = registers ? 43 : 56;  // the watch window's left frame
        const auto before = rows(2, 19);          // its rows, its top frame first
        ASSERT_EQ(uint8_t(before[0][left]), 201) << before[0];
        ASSERT_NE(before[1].find("< Watch Points >"), std::string::npos);
        auto watch_window_whole = [&](const char* after) {
            const auto now = rows(2, 19);
            for (size_t r = 0; r < now.size(); ++r)
                EXPECT_EQ(now[r].substr(left), before[r].substr(left)) << after << ", row " << r + 2;
        };

        be.push_text("0100\r");
        s->command(key::of_char('G'));  // the dialog, then the global data window
        ASSERT_TRUE(ui.wm.is_open(ui.global));
        EXPECT_NE(row_text(20).find("< Global Data Window >"), std::string::npos);
        watch_window_whole("global data shown");
        s->command(key::of_char('G'));
        EXPECT_FALSE(ui.wm.is_open(ui.global));
        watch_window_whole("global data closed");
        be.push_key(key::esc);  // the dialog left at once
        s->command(key::of_char('G'));
        EXPECT_EQ(rows(2, 19), before);
    }
};

TEST_F(WindowsWholeTest, TheWatchWindowAloneKeepsItsFrameThroughTheGlobalDataDialog) {
    watch_window_through_global_data(false);
}

TEST_F(WindowsWholeTest, TheWatchWindowBesideTheRegistersKeepsItsFrameThroughTheGlobalDataDialog) {
    watch_window_through_global_data(true);
}

// Ctrl-L with the mouse: the dialog shows the pointer on its "[END]"; once it has closed, the
// screen is as it was, with no pointer left at the top-left or anywhere else.
TEST_F(WindowsWholeTest, TheLoggingDialogLeavesNoPointerBehind) {
    be.mouse = true;
    ui.con.mouse_present = 1;
    begin_demo();
    const platform::Screen before = plat.screen();
    be.push_key(key::end);
    s->command(key::ctrl('L'));
    // While it waited, the pointer stood on the dialog's "[END]", not at the top-left.
    EXPECT_TRUE(be.shown.pointer.shown);
    EXPECT_EQ(be.shown.pointer.row, 12);
    EXPECT_EQ(be.shown.pointer.col, 67);
    EXPECT_EQ(be.shown.visible(1, 1), before.visible(1, 1));
    const platform::Screen& after = plat.screen();
    EXPECT_FALSE(after.pointer.shown);
    for (int r = 0; r < platform::kRows; ++r)
        for (int c = 0; c < platform::kCols; ++c)
            ASSERT_EQ(after.visible(r, c), before.visible(r, c)) << "row " << r << " col " << c;

    // Left with a click on [END]: the pointer has moved, and still nothing is left of it.
    const int64_t t = be.vclock().now_ms();
    be.push_click(12, 68, 0, t + 1000);  // screen row 13, column 69: on "[END]"
    s->command(key::ctrl('L'));
    EXPECT_FALSE(plat.screen().pointer.shown);
    for (int r = 0; r < platform::kRows; ++r)
        for (int c = 0; c < platform::kCols; ++c)
            ASSERT_EQ(plat.screen().visible(r, c), before.visible(r, c)) << "row " << r << " col " << c;
}

}  // namespace
}  // namespace korvu::test
