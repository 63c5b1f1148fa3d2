// F1 in a session: the topic of the dialog in front of the user, however deeply dialogs are
// nested, and during a run, a trace or a message, which go on after the panel closes.
#include "platform/keys.h"
#include "session_fixture.h"
#include "ui/help_file.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

struct HelpSessionTest : SessionFixture {
    std::vector<int> opened;  // the topic of every panel F1 opened
    void SetUp() override {
        // Every topic's title is its number.
        std::vector<ui::help_file::Topic> topics(57);
        for (int i = 0; i < 57; ++i) topics[std::size_t(i)] = {"Topic " + std::to_string(i), {{"text"}}};
        ui.help_panel.index(ui::help_file::build(topics));
        plat.help_request = [this] {
            opened.push_back(ui.help.help_id);
            ui.help_panel.open_help_panel(ui.help.help_id);
        };
        load_demo();
        m.pc = 0xFFFE;
        s->start_add_text = "fffe";
        messages.clear();
    }
};

// The clock dialog (39, then 40 for its second question) shows a message (21) inside it: F1
// after the message shows the dialog's topic, and after the dialog the session's again.
TEST_F(HelpSessionTest, F1AtANestedDialogAndAfterItClosesShowsTheRightTopic) {
    ui.help.set_help_id(26);
    be.push_text("Y9");
    be.push_key(key::enter);  // above the highest: a message, and the question again
    const int64_t after_message = be.vclock().now_ms() + 2500;
    be.push_key(key::f(1), after_message);
    be.push_key(key::esc, after_message);  // closes the panel
    be.push_key(key::esc, after_message);  // leaves the dialog
    s->cpu_clock_freq();
    EXPECT_TRUE(said("Error: Clock speed must be > 0 and <= 2.0 MHz"));
    EXPECT_EQ(opened, (std::vector<int>{40}));
    EXPECT_EQ(ui.help.help_id, 26);
    be.push_key(key::f(1));
    be.push_key(key::esc);
    be.push_key(key::f(10));  // leaves the command loop ...
    be.push_key(key::of_char('n'));  // ... without saving
    s->command_loop();
    EXPECT_EQ(opened, (std::vector<int>{40, 26}));
}

TEST_F(HelpSessionTest, F1DuringARunOpensHelpAndTheRunGoesOn) {
    m.pc = 0x0000;
    m.sp = 0x00FF;
    m.poke(0x0000, 0x01);  // NOP
    m.poke(0x0001, 0x20);  // BRA back to 0000
    m.poke(0x0002, 0xFD);
    be.push_key(key::f(1), 10);
    be.push_key(key::of_char('x'), 20);  // closes the panel, not the run
    be.push_key(key::of_char('y'), 30);  // stops the run
    s->run();
    EXPECT_EQ(opened, (std::vector<int>{48}));
    EXPECT_EQ(plat.peek_key(), 0);
    EXPECT_TRUE(be.script_empty()) << "the run went on until the key that stops it";
}

TEST_F(HelpSessionTest, F1DuringATraceShowsTheTraceAndAMessageItsOwnTopic) {
    ui.help.set_help_id(26);
    s->trace_delay = 1;  // 10 ms between the traced steps
    be.push_text("3");
    be.push_key(key::enter);
    be.push_key(key::f(1), be.vclock().now_ms() + 15);  // between the second and third steps
    be.push_key(key::esc, be.vclock().now_ms() + 15);   // closes the panel; the trace goes on
    EXPECT_EQ(s->trace_mode(), 0) << "all three steps ran";
    EXPECT_EQ(opened, (std::vector<int>{19}));
    EXPECT_EQ(ui.help.help_id, 26);

    // F1 during a step over, and the step over goes on to the end of the call.
    for (int i = 0; i < 1000 && m.pc != 0xE01E; ++i) s->step();  // bsr program_table
    ASSERT_EQ(m.pc, 0xE01E);
    be.push_key(key::f(1), be.vclock().now_ms());
    be.push_key(key::esc, be.vclock().now_ms());
    s->skip();
    // The message stays up while the step over goes on: F1 then explains the step over.
    EXPECT_EQ(opened, (std::vector<int>{19, 49}));
    EXPECT_EQ(m.pc, 0xE020) << "the call ran to its end";
    EXPECT_EQ(ui.help.help_id, 26);
}

}  // namespace
}  // namespace korvu::test
