// Labels in a session on the example: the label list (Alt-L) and what it does at a label, and a
// label typed wherever an address is asked for.
#include "platform/keys.h"
#include "session_fixture.h"
#include "ui/data_dialogs.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

struct LabelTest : SessionFixture {
    void SetUp() override {
        copy_example("demo");
        be.push_key(key::enter);
        ASSERT_TRUE(s->begin(SimEntry::program, "demo.s19"));
        messages.clear();
    }
    bool shown_anywhere(std::string_view text) {
        for (int r = 1; r <= 25; ++r)
            if (row_text(r).find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(LabelTest, TheListFindsALabelByTypingAndActsOnIt) {
    struct Case {
        const char* typed;
        uint16_t action_key;
        uint16_t address;
    };
    // F4 runs to the label, F9 puts a breakpoint there, Ctrl-R sets pc to it.
    be.push_text("ma");
    be.push_key(key::f(4));
    s->command(key::alt('L'));
    EXPECT_EQ(m.pc, 0xE020);
    EXPECT_TRUE(said("Stopped at E020"));

    be.push_text("DEL");  // any case
    be.push_key(key::f(9));
    s->command(key::alt('L'));
    EXPECT_EQ(s->points.breakpoints[0], 0xE028);

    be.push_text("oc2");
    be.push_key(key::ctrl('R'));
    s->command(key::alt('L'));
    EXPECT_EQ(m.pc, 0xE06F);

    // Ctrl-D: the memory dump from the label.
    be.push_text("_s");
    be.push_key(key::ctrl('D'));
    be.push_key(key::end);  // leaves the dump
    std::vector<std::string> dumped;
    be.on_present = [&](const platform::Screen&) {
        if (dumped.empty() && shown_anywhere("< Press [PgDn] [PgUp] or [END] >")) dumped.push_back(row_text(7));
    };
    s->command(key::alt('L'));
    be.on_present = nullptr;
    ASSERT_FALSE(dumped.empty());
    EXPECT_NE(dumped[0].find("E000   8E 00 FF"), std::string::npos) << dumped[0];

    // A letter no label begins with beeps and is not taken; Esc leaves with nothing done.
    const int bells = be.bells;
    be.push_text("mq");
    be.push_key(key::esc);
    const uint16_t pc = m.pc;
    s->command(key::alt('L'));
    EXPECT_EQ(be.bells, bells + 1);
    EXPECT_EQ(m.pc, pc);
}

TEST_F(LabelTest, ALabelIsTakenWhereverAnAddressIsTyped) {
    struct Case {
        const char* typed;
        std::optional<uint16_t> address;  // nothing: refused
    };
    const Case cases[] = {
        {"main", 0xE020}, {"MAIN", 0xE020}, {"e020", 0xE020}, {"$e020", 0xE020},
        {"REGS", 0x1000}, {"delay", 0xE028}, {"nosuch", std::nullopt}, {"12345", std::nullopt},
    };
    for (const Case& c : cases) {
        messages.clear();
        EXPECT_EQ(ui.address_of(c.typed), c.address) << c.typed;
        EXPECT_EQ(said(std::string("No label or address '") + c.typed + "'"), !c.address) << c.typed;
    }

    // The global data window's address.
    be.push_text("oc2_isr");
    be.push_key(key::enter);
    s->command(key::of_char('G'));
    EXPECT_EQ(ui.b_address, 0xE06F);

    // The memory editor: a label, then a byte written there.
    be.push_text("main");
    be.push_key(key::enter);
    be.push_text("12");
    be.push_key(key::enter);
    be.push_key(key::enter);
    s->command(key::ctrl('D'));
    EXPECT_EQ(m.peek(0xE020), 0x12);

    // The breakpoint editor: a letter that is no digit begins a label; Ins asks for one that
    // begins with a digit's letter.
    be.push_text("main");
    be.push_key(key::enter);
    be.push_key(key::down);
    be.push_key(key::ins);
    be.push_text("delay");
    be.push_key(key::enter);
    be.push_key(key::end);
    s->command(key::ctrl('B'));
    EXPECT_EQ(s->points.breakpoints[0], 0xE020);
    EXPECT_EQ(s->points.breakpoints[1], 0xE028);

    // The start address: a label, kept as its digits for a reset.
    be.push_text("main");
    be.push_key(key::enter);
    ASSERT_EQ(s->get_load_address(), 1);
    EXPECT_EQ(m.pc, 0xE020);
    EXPECT_EQ(s->start_add_text, "E020");

    // An unknown name is refused and asked again.
    be.push_text("nosuch");
    be.push_key(key::enter);
    be.push_text("delay");
    be.push_key(key::enter);
    ASSERT_EQ(s->get_load_address(), 1);
    EXPECT_EQ(m.pc, 0xE028);
    EXPECT_TRUE(said("No label or address 'nosuch'"));
}

}  // namespace
}  // namespace korvu::test
