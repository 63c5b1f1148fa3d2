// korvu from start-up to shut-down on the headless backend: the configuration at start, the
// main menu and its choices, sessions entered from it, and the way out.
#include "app/startup.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "platform/headless.h"
#include "platform/keys.h"
#include "../ui/ui_fixture.h"

namespace korvu::test {
namespace {

namespace fs = std::filesystem;
namespace key = platform::key;

struct StartupTest : ::testing::Test {
    platform::HeadlessBackend be;
    platform::Platform plat{be};
    fs::path dir = fs::temp_directory_path() /
                   ("korvu-start-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path old_dir = fs::current_path();
    CmdLine cmd;
    bool display_adapter_ok = false;  // what start-up found of the terminal's graphics
    std::vector<std::string> said;
    std::vector<platform::Screen> at_message;  // the screen as each message came

    StartupTest() {
        be.mouse = false;
        cmd.no_logo = true;
        fs::remove_all(dir);
        fs::create_directories(dir / "exe");
        fs::create_directories(dir / "work");
        fs::current_path(dir);
        for (const char* ext : {".s19", ".lst"})
            fs::copy_file(std::string(KORVU_SOURCE_DIR) + "/examples/demo" + ext, dir / (std::string("demo") + ext));
    }
    ~StartupTest() override {
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }
    void write_cfg(const Config& c) { ASSERT_TRUE(write_config((dir / "KORVU.CFG").string(), c)); }
    // korvu started in `dir` with the command line `cmd`, run to its end.
    Korvu::Result run(std::unique_ptr<Korvu>* keep = nullptr) {
        auto k = std::make_unique<Korvu>(plat, cmd, std::vector<std::string>{(dir / "exe").string()});
        k->display_adapter_ok = display_adapter_ok;
        k->screen.end.exit = [](int status) { throw ui::ProgramEnded{status}; };
        k->screen.observe = [this](std::string_view t, int) {
            said.emplace_back(t);
            at_message.push_back(plat.screen());
        };
        const Korvu::Result r = k->run();
        if (keep) *keep = std::move(k);
        return r;
    }
    bool said_it(std::string_view text) const { return std::find(said.begin(), said.end(), text) != said.end(); }
    std::string shown_row(int row) {
        std::string line;
        for (int c = 0; c < 80; ++c) line += char(be.shown.visible(row - 1, c).ch);
        return line;
    }
};

TEST_F(StartupTest, MainMenuScreen) {
    Config c = default_config();
    c.window_frame = 0x1F;
    c.window_character_colors = 0x1E;
    c.char_colors = 0x07;
    c.hi_lite = 0x70;
    write_cfg(c);
    be.mouse = true;
    be.push_text("76");
    EXPECT_EQ(run().status, 0);
    ASSERT_EQ(at_message.size(), 1u);
    // The menu as the wrong key found it, the key at the prompt in light green.
    ui::test::expect_golden("main_menu", at_message[0]);
    EXPECT_EQ(at_message[0].visible(19, 57).ch, '7');
    EXPECT_EQ(at_message[0].visible(19, 57).attr, 10);
}

// A wrong key beeps and says so; the menu is not drawn again: the pointer mark, gone once the
// pointer moved, stays gone.
TEST_F(StartupTest, WrongKeyGivesTheHintWithoutRedrawing) {
    write_cfg(default_config());
    be.mouse = true;
    be.push_mouse({platform::MouseReport::motion, 0, 30, 9}, 1000);
    be.push_text("7", 2000);
    be.push_text("8", 6000);
    be.push_text("6", 10000);
    const int bells_before = be.bells;
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(said, (std::vector<std::string>(2, "Use numbers 1 - 6 to choose options or press F1 for help")));
    EXPECT_GE(be.bells - bells_before, 2);
    ASSERT_EQ(at_message.size(), 2u);
    EXPECT_EQ(at_message[1].at(7, 19).ch, ' ');  // the mark's cell, under no pointer
    EXPECT_EQ(at_message[1].visible(19, 57).ch, '8');
}

TEST_F(StartupTest, EditorChoiceWithoutAnEditor) {
    write_cfg(default_config());
    be.push_text("36");
    EXPECT_EQ(run().status, 0);
    EXPECT_TRUE(said_it("No editor specified, use option 5 to define the editor!"));
}

// Choices 2 to 4: another folder (left again at the end), the configured editor with the
// options typed, no assembler configured.
TEST_F(StartupTest, FolderEditorAndAssemblerChoices) {
    Config c = default_config();
    c.editor = "touch";
    c.edit_path = "/usr/bin/touch";
    c.assembler.clear();  // none configured (korvu-as is the default)
    write_cfg(c);
    be.push_text("2work\r");
    be.push_text("3ran.txt\r");
    be.push_after_child(key::of_char(' '));  // "Press a key to return to KORVU" after the editor
    be.push_text("4");
    be.push_text("6");
    EXPECT_EQ(run().status, 0);
    EXPECT_TRUE(fs::exists(dir / "work" / "ran.txt"));
    EXPECT_EQ(be.awaited, std::vector<std::string>{"Press a key to return to KORVU"});
    EXPECT_TRUE(said_it("No assembler specified, use option 5 to define it!"));
    EXPECT_EQ(fs::current_path(), dir);
}

// Two sessions in a row from the main menu, left by F10 and by the Exit menu, each with a save
// under its own name.
TEST_F(StartupTest, SessionEnteredAndLeftTwice) {
    write_cfg(default_config());
    for (const char* save : {"one", "two"}) {
        be.push_text("1");
        be.push_text("demo\r");  // the program
        be.push_text("\r");      // its reset vector
        be.push_key(key::f(2));
        if (save == std::string("one")) {
            be.push_key(key::f(10));
        } else {
            be.push_key(key::alt('E'));  // the Exit menu's "Return to main menu"
            be.push_text("r");
        }
        be.push_text("y");
        be.push_text(std::string(save) + ".sav\r");
    }
    be.push_text("6");
    std::unique_ptr<Korvu> k;
    EXPECT_EQ(run(&k).status, 0);
    EXPECT_TRUE(fs::exists(dir / "one.sav"));
    EXPECT_TRUE(fs::exists(dir / "two.sav"));
    EXPECT_FALSE(k->machine.allocated());
    EXPECT_TRUE(be.script_empty());
}

TEST_F(StartupTest, CommandLineSessionThenTheMainMenu) {
    write_cfg(default_config());
    cmd.load_S19_file = true;
    cmd.S19_filename = "demo";
    be.push_text("\r");
    be.push_key(key::ctrl('C'));  // the clock panel
    be.push_key(key::ctrl('E'));  // and its timing
    be.push_key(key::f(10));
    be.push_text("n");
    be.push_text("6");
    std::unique_ptr<Korvu> k;
    EXPECT_EQ(run(&k).status, 0);
    EXPECT_TRUE(be.script_empty());
    // The main menu turned both off.
    EXPECT_FALSE(k->screen.clock_enabled);
    EXPECT_TRUE(k->screen.halt_clock_flag);
}

// The graphics start-up found reaches the session: its External Events menu lists the two
// graphics entries only then.
TEST_F(StartupTest, GraphicsFoundAtStartUpListTheExternalEventsGraphicsEntries) {
    write_cfg(default_config());
    cmd.load_S19_file = true;
    cmd.S19_filename = "demo";
    for (const bool graphics : {false, true}) {
        SCOPED_TRACE(graphics);
        display_adapter_ok = graphics;
        said.clear();
        at_message.clear();
        be.push_text("\r");
        be.push_key(key::ctrl('X'));
        be.push_text("1");  // the PACC count, said with the menu up
        be.push_key(key::esc);
        be.push_key(key::f(10));
        be.push_text("n");
        be.push_text("6");
        EXPECT_EQ(run().status, 0);
        EXPECT_TRUE(be.script_empty());
        size_t at = said.size();
        for (size_t i = 0; i < said.size(); ++i)
            if (said[i].rfind("PACC count=", 0) == 0) at = i;
        ASSERT_LT(at, said.size());
        auto row = [&](int r) {
            std::string line;
            for (int c = 0; c < 80; ++c) line += char(at_message[at].visible(r - 1, c).ch);
            return line;
        };
        EXPECT_NE(row(9).find("2) Display timer data"), std::string::npos);
        EXPECT_EQ(row(10).find("3) Show A/D & D/A analog values") != std::string::npos, graphics);
        EXPECT_EQ(row(11).find("4) Display User I/O device") != std::string::npos, graphics);
        EXPECT_NE(row(graphics ? 12 : 10).find("5) Analog and pins"), std::string::npos);
        EXPECT_NE(row(graphics ? 13 : 11).find("6) SPI"), std::string::npos);
        EXPECT_NE(row(graphics ? 15 : 13).find("Press [ESC] to exit"), std::string::npos);
    }
}

// The pointer's row picks the choice: the row of "[3]" runs it, the rows around the six say
// they are no choice, the row of "[6]" leaves.
TEST_F(StartupTest, MouseRowsPickTheChoices) {
    write_cfg(default_config());
    be.mouse = true;
    be.push_click(10, 30, 0, 1000);  // screen row 11: [3]
    be.push_click(14, 30, 0, 5000);  // screen row 15: below the six
    be.push_click(13, 30, 0, 9000);  // screen row 14: [6]
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(said, (std::vector<std::string>{"No editor specified, use option 5 to define the editor!",
                                              "Use numbers 1 - 6 to choose options or press F1 for help"}));
}

// The click on "[5]" opens the configuration menu and is spent there: its button coming up
// later does not choose the configuration entry under the pointer ("[A]", the assembler).
TEST_F(StartupTest, ClickThatOpensTheConfigurationMenuIsSpent) {
    write_cfg(default_config());
    be.mouse = true;
    be.push_mouse({platform::MouseReport::press, 0, 30, 12}, 1000);  // screen row 13: [5]
    be.push_mouse({platform::MouseReport::release, 0, 30, 12}, 1200);
    be.push_text("e", 2000);
    be.push_text("6", 3000);
    bool menu_seen = false, assembler_seen = false;
    be.on_present = [&](const platform::Screen& s) {
        const std::string text = platform::dump_text(s);
        menu_seen |= text.find("[E] Exit without saving changes") != std::string::npos;
        assembler_seen |= text.find("Set Assembler Information") != std::string::npos;
    };
    EXPECT_EQ(run().status, 0);
    EXPECT_TRUE(menu_seen);
    EXPECT_FALSE(assembler_seen);
}

TEST_F(StartupTest, ConfigurationChoiceColoursTheMenu) {
    write_cfg(default_config());
    be.push_text("5");
    be.push_text("41f\ry");  // window frames white on blue
    be.push_text("e");
    be.push_text("76");
    EXPECT_EQ(run().status, 0);
    // The main menu was drawn again in the new frame colour.
    ASSERT_EQ(at_message.size(), 1u);
    EXPECT_EQ(at_message[0].at(6, 17).ch, 201);
    EXPECT_EQ(at_message[0].at(6, 17).attr, 0x1F);
}

// The configured folder is entered at start; leaving goes back to the start folder.
TEST_F(StartupTest, ShutDownBackInTheStartFolder) {
    Config c = default_config();
    c.dir = (dir / "work").string();
    write_cfg(c);
    be.push_text("6");
    std::unique_ptr<Korvu> k;
    EXPECT_EQ(run(&k).status, 0);
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_EQ(k->screen.con.cursor_status, 1);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(shown_row(r), std::string(80, ' ')) << r;
}

TEST_F(StartupTest, ConfiguredFolderIsEnteredAtStart) {
    Config c = default_config();
    c.dir = (dir / "work").string();
    write_cfg(c);
    // The program file is looked for in the configured folder: it is not there.
    be.push_text("1demo\r");
    be.push_text("\r");  // the panel
    be.push_text("6");
    EXPECT_EQ(run().status, 0);
    EXPECT_TRUE(said_it("The specified .S19 file cannot be read:\n'demo.s19'\nNo such file or directory"));
}

TEST_F(StartupTest, MissingConfigurationAndEsc) {
    be.push_key(key::esc);
    const Korvu::Result r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.message, config_required);
    EXPECT_NE(shown_row(10).find("KORVU could not find 'korvu.cfg', press [RETURN] to create"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "KORVU.CFG"));
}

// A first run: the menu for a new configuration, saved in the start folder as KORVU.CFG;
// leaving it without saving asks again.
TEST_F(StartupTest, MissingConfigurationIsCreated) {
    be.push_text("\r");
    be.push_text("e");   // not saved: asked again
    be.push_text("\r");
    be.push_text("1work\r");
    be.push_text("d");
    be.push_text("6");
    EXPECT_EQ(run().status, 0);
    const ConfigRead back = read_config((dir / "KORVU.CFG").string());
    ASSERT_EQ(back.status, ConfigRead::ok);
    EXPECT_EQ(back.config.dir, (dir / "work").string());
}

// -c starts from the stored values: saving keeps the folder, editor and assembler.
TEST_F(StartupTest, ConfigOptionStartsFromTheStoredValues) {
    Config c = default_config();
    c.dir = (dir / "work").string();
    c.editor = "vi";
    c.edit_path = "/usr/bin/vi";
    c.assembler = "as";
    c.asm_path = "/usr/bin/as";
    c.hi_lite = 0x4E;
    write_cfg(c);
    cmd.do_config_menu = true;
    be.push_text("d");
    be.push_text("6");
    EXPECT_EQ(run().status, 0);
    const ConfigRead back = read_config((dir / "KORVU.CFG").string());
    ASSERT_EQ(back.status, ConfigRead::ok);
    EXPECT_EQ(back.config, c);
}

// The default beside the executable is read, and saving puts the start folder's own file
// (found there first at the next start), leaving the default as it was.
TEST_F(StartupTest, SavingBesideTheDefaultWritesTheStartFolder) {
    Config c = default_config();
    c.editor = "vi";
    ASSERT_TRUE(write_config((dir / "exe" / "KORVU.CFG").string(), c));
    cmd.do_config_menu = true;
    be.push_text("b");
    be.push_key(key::down);
    be.push_key(key::end);
    be.push_text("d6");
    EXPECT_EQ(run().status, 0);
    EXPECT_EQ(read_config((dir / "exe" / "KORVU.CFG").string()).config, c);
    const ConfigRead own = read_config((dir / "KORVU.CFG").string());
    ASSERT_EQ(own.status, ConfigRead::ok);
    EXPECT_EQ(own.config.editor, "vi");
    EXPECT_EQ(own.config.config_register, 0x0D);
}

TEST_F(StartupTest, UnreadableConfiguration) {
    std::ofstream(dir / "korvu.cfg", std::ios::binary) << "short";
    const Korvu::Result r = run();
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.message.find(std::string(config_required)), std::string::npos);
    EXPECT_NE(r.message.find(std::string(config_read_error_text[0])), std::string::npos);
    // The file, and what is wrong with it.
    EXPECT_NE(r.message.find("korvu.cfg': it holds 5 bytes of the 432 of a configuration"), std::string::npos)
        << r.message;
}

TEST_F(StartupTest, InvalidConfigRegisterIsFatal) {
    Config c = default_config();
    c.config_register = 0x0E;
    write_cfg(c);
    be.push_text("\r");
    try {
        run();
        FAIL() << "the program went on";
    } catch (const ui::ProgramEnded& e) {
        EXPECT_EQ(e.status, 1);
    }
    EXPECT_TRUE(said_it("Config register invalid or uninitialized, please reset"));
}

// The stored printer setting switches printer logging on for the run.
TEST_F(StartupTest, PrinterLogSettingAppliesAtStart) {
    Config c = default_config();
    c.log_mode = 1;
    write_cfg(c);
    be.push_text("6");
    std::unique_ptr<Korvu> k;
    run(&k);
    EXPECT_EQ(k->session.logs.printer, 1);
}

}  // namespace
}  // namespace korvu::test
