// The program picker as the session uses it: at the session's entry and for L.
#include "platform/keys.h"
#include "session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

// The tests queue all keys before calling begin or command, which read them while they run. A
// prompt nobody scripted finds the script exhausted and throws, and a prompt that never comes
// leaves a key behind for script_empty to show.
struct PickerSessionTest : SessionFixture {
    void SetUp() override {
        ui.changed_dir = 1;  // the picker stays in the test's folder
        // The copies get upper-case names, chosen by the letter after the dot: ".s19" has 's' and
        // becomes DEMO.S19, ".lst" has 'l' and becomes DEMO.LST.
        for (const char* ext : {".s19", ".lst"})
            std::filesystem::copy_file(std::string(KORVU_SOURCE_DIR) + "/examples/demo" + ext,
                                       dir / (std::string("DEMO") + (ext[1] == 's' ? ".S19" : ".LST")));
    }
    // A session file "here.sav" of the example with $99 in RAM at $0040.
    void save_demo_session() {
        be.push_key(key::enter);
        // A failed ASSERT returns from this helper alone; the calling test would still run on.
        ASSERT_TRUE(s->begin(SimEntry::program, "DEMO.S19"));
        // Poked after the load, so that $99 can reach a later session only through the saved file.
        m.poke(0x0040, 0x99);
        be.push_key(key::of_char('y'));
        be.push_text("here");
        be.push_key(key::enter);
        ASSERT_EQ(s->save_setup(), 0);
        s->leave_session();
        // A new Session on the same machine and ui has no program name of its own, so the name a
        // test sees later comes from what that test picks.
        s = std::make_unique<Session>(m, ui, config);
        messages.clear();
    }
};

TEST_F(PickerSessionTest, NoneRunsWithoutAProgramAndALaterPickLoadsOne) {
    be.push_text("none\r");
    ASSERT_TRUE(s->begin(SimEntry::interactive));
    EXPECT_EQ(s->s19_name, "");
    EXPECT_FALSE(s->listing.open());
    EXPECT_EQ(m.peek(0xB600), 0xFF) << "the EEPROM is erased all the same";

    // "none" once does not stop the next program from loading: L, "?", the first name.
    be.push_text("?\r");
    be.push_key(key::enter);  // the highlighted first file
    be.push_key(key::enter);  // the start address: the reset vector
    EXPECT_TRUE(s->command(key::of_char('L')));
    EXPECT_EQ(s->s19_name, "DEMO.S19");
    EXPECT_TRUE(s->listing.open());
    // The name alone would not prove a load; this byte of the program in memory does.
    EXPECT_EQ(m.peek(0xE000), 0x8E);
    EXPECT_TRUE(be.script_empty());
}

TEST_F(PickerSessionTest, TypedNameGetsTheProgramExtension) {
    be.push_text("demo\r");
    be.push_key(key::enter);
    ASSERT_TRUE(s->begin(SimEntry::interactive));
    // Typed in lower case without an extension, the name still comes back as the file is spelt on
    // disk.
    EXPECT_EQ(s->s19_name, "DEMO.S19");
}

TEST_F(PickerSessionTest, CancelledPickEndsTheSession) {
    be.push_key(key::esc);
    EXPECT_FALSE(s->begin(SimEntry::interactive));
    EXPECT_FALSE(m.allocated());
}

TEST_F(PickerSessionTest, SessionFileFromTheListIsRestoredNotLoadedAsSRecords) {
    save_demo_session();
    m.mm(0, 0, 3);
    be.push_text("$\r");
    be.push_key(key::enter);  // here.sav
    // No Enter is queued for a start address: unlike a program, a restored session does not ask
    // for one.
    ASSERT_TRUE(s->begin(SimEntry::interactive));
    EXPECT_EQ(s->s19_name, "DEMO.S19");
    EXPECT_TRUE(s->listing.open());
    EXPECT_EQ(m.peek(0x0040), 0x99) << "the saved RAM";
    EXPECT_TRUE(messages.empty());
}

TEST_F(PickerSessionTest, SessionFileChosenWithLIsRestored) {
    save_demo_session();
    m.mm(0, 0, 3);
    be.push_text("none\r");
    ASSERT_TRUE(s->begin(SimEntry::interactive));
    // Overwrites RAM with a value that differs from the file's $99, so the check below can pass
    // only if the restore wrote it.
    m.poke(0x0040, 0x11);
    be.push_text("$\r");
    be.push_key(key::enter);
    EXPECT_TRUE(s->command(key::of_char('L')));
    EXPECT_EQ(s->s19_name, "DEMO.S19");
    EXPECT_EQ(m.peek(0x0040), 0x99);
    EXPECT_EQ(m.peek(0xE000), 0x8E);
}

// A session file cut short, as a disk that filled up or a copy broken off leaves it.
TEST_F(PickerSessionTest, ADamagedSessionFileChosenWithLLeavesTheSessionAsItWas) {
    save_demo_session();
    const std::string whole = read_file("here.sav");
    // The first 1500 characters keep the start of the file intact, so reading gets under way
    // before it fails.
    write_file("here.sav", whole.substr(0, 1500));
    be.push_key(key::enter);
    ASSERT_TRUE(s->begin(SimEntry::program, "DEMO.S19"));
    // RAM and register A get values the file does not hold; a restore applied in part before the
    // error would change them.
    m.poke(0x0040, 0x11);
    m.a = 0x42;
    be.push_text("$\r");
    be.push_key(key::enter);  // here.sav
    be.push_key(key::enter);  // the panel
    EXPECT_TRUE(s->command(key::of_char('L')));
    EXPECT_TRUE(be.script_empty());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().kind, 2);
    EXPECT_NE(messages.back().text.find("'here.sav'"), std::string::npos);
    EXPECT_NE(messages.back().text.find("the file ends too early"), std::string::npos);
    EXPECT_EQ(s->s19_name, "DEMO.S19");
    EXPECT_TRUE(s->listing.open());
    EXPECT_EQ(m.peek(0x0040), 0x11);
    EXPECT_EQ(m.a, 0x42);
    EXPECT_EQ(m.peek(0xE000), 0x8E);
    // The session goes on: the next command still works.
    EXPECT_TRUE(s->command(key::f(2)));
}

TEST_F(PickerSessionTest, ADamagedSessionFileAtTheStartLeadsBackWithoutEnding) {
    save_demo_session();
    m.mm(0, 0, 3);
    write_file("here.sav", read_file("here.sav").substr(0, 1500));
    be.push_text("$\r");
    be.push_key(key::enter);
    be.push_key(key::enter);  // the panel
    EXPECT_FALSE(s->begin(SimEntry::interactive));
    // The false return is the same as for a cancelled pick; start_failed additionally records that
    // the start went wrong.
    EXPECT_TRUE(s->start_failed);
    EXPECT_FALSE(m.allocated());
    EXPECT_TRUE(be.script_empty());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().kind, 2);
}

}  // namespace
}  // namespace korvu::test

namespace korvu::test {
namespace {

TEST_F(PickerSessionTest, KeysOfTheFileToolsAndTheCalculator) {
    config.assembler.clear();  // none configured (korvu-as is the default)
    be.push_key(key::enter);
    ASSERT_TRUE(s->begin(SimEntry::program, "DEMO.S19"));
    messages.clear();
    // Each tool draws over the session's screen and has to put it back exactly, so one picture
    // serves for all cases.
    const std::string screen_before = platform::dump_screen(plat.screen());
    // The environment belongs to the whole process, so the old value is kept and set again at the
    // end. The checks in between are EXPECTs, which do not return early and skip that.
    const std::string old_shell = std::getenv("SHELL") ? std::getenv("SHELL") : "";
    write_file("sh", "#!/bin/sh\necho > shell-ran\n");
    std::filesystem::permissions(dir / "sh", std::filesystem::perms::owner_all);
    ::setenv("SHELL", (dir / "sh").c_str(), 1);
    struct Case {
        uint16_t k;
        const char* script;  // typed into what the key opens
        const char* message;
    };
    const Case cases[] = {
        {key::of_char('h'), "1+1=\x1b", nullptr},
        {key::ctrl('V'), "DEMO.LST\r\x1b\r", nullptr},
        {key::of_char('!'), "", nullptr},
        {key::of_char('A'), "", "No assembler specified, use option 5 to define it!"},
    };
    for (const Case& c : cases) {
        be.push_text(c.script);
        // This key is held back until the child has ended, to answer the wait that follows the
        // shell.
        if (c.k == key::of_char('!')) be.push_after_child(key::of_char(' '));  // after the shell
        messages.clear();
        EXPECT_TRUE(s->command(c.k)) << c.k;
        EXPECT_TRUE(be.script_empty()) << c.k;
        // A case with a message must have shown it; a case with nullptr must have shown none at
        // all.
        EXPECT_EQ(c.message ? said(c.message) : messages.empty(), true) << c.k;
        EXPECT_EQ(platform::dump_screen(plat.screen()), screen_before) << c.k;
        EXPECT_EQ(ui.help.help_id, 26) << c.k;
    }
    EXPECT_TRUE(std::filesystem::exists(dir / "shell-ran"));
    ::setenv("SHELL", old_shell.c_str(), 1);
}

}  // namespace
}  // namespace korvu::test
