#include "ui/config_menu.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>

#include "platform/keys.h"
#include "ui_fixture.h"

namespace korvu::ui::test {
namespace {

namespace fs = std::filesystem;
namespace key = platform::key;

struct ConfigMenuTest : UiFixture {
    Config config = default_config();
    ConfigMenu menu{ui, config, colors};
    std::vector<std::string> said;
    fs::path dir = fs::temp_directory_path() /
                   ("korvu-cfgmenu-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path old_dir = fs::current_path();

    ConfigMenuTest() {
        be.mouse = false;
        ui.observe = [this](std::string_view t, int) { said.emplace_back(t); };
        fs::remove_all(dir);
        fs::create_directories(dir / "work");
        fs::current_path(dir);
        menu.path = (dir / "KORVU.CFG").string();
        colors = colors_of(config);
    }
    ~ConfigMenuTest() override {
        fs::current_path(old_dir);
        fs::remove_all(dir);
    }
    void keys(std::string_view text) { be.push_text(text); }
    void key_code(uint16_t k) { be.push_key(k); }
    std::string file_bytes() {
        std::ifstream in(menu.path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool screen_has(std::string_view text) {
        for (int r = 1; r <= 25; ++r)
            if (row_text(r).find(text) != std::string::npos) return true;
        return false;
    }
};

TEST_F(ConfigMenuTest, MenuScreen) {
    colors = test_colors();
    config.window_character_colors = colors.window_character_colors;
    config.window_frame = colors.window_frame;
    config.window_hi_lite = colors.window_hi_lite;
    config.char_colors = colors.char_colors;
    config.frame_colors = colors.frame_colors;
    config.hi_lite = colors.hi_lite;
    be.mouse = true;
    ui.con.mouse_present = 1;
    keys("e");
    ui.help.help_id = 2;
    EXPECT_FALSE(menu.config_parameters(false));
    // Seen as it was just before the key that left it.
    expect_golden("config_menu", be.shown);
    EXPECT_EQ(ui.help.help_id, 2);
    EXPECT_FALSE(fs::exists(menu.path));  // leaving writes nothing
}

// Each colour entry sets its own field; one digit c is "0c"; the colours of the screens follow.
TEST_F(ConfigMenuTest, ColourEntriesSetTheirField) {
    struct Case {
        char entry;
        const char* code;
        uint16_t Config::*field;
        uint8_t Colors::*color;
        uint16_t want;
    };
    const Case cases[] = {
        {'3', "1e", &Config::window_character_colors, &Colors::window_character_colors, 0x1E},
        {'4', "7", &Config::window_frame, &Colors::window_frame, 0x07},
        {'5', "70", &Config::window_hi_lite, &Colors::window_hi_lite, 0x70},
        {'6', "4F", &Config::frame_colors, &Colors::frame_colors, 0x4F},
        {'7', "17", &Config::char_colors, &Colors::char_colors, 0x17},
        {'8', "2a", &Config::hi_lite, &Colors::hi_lite, 0x2A},
    };
    for (const Case& c : cases) {
        config = default_config();
        colors = colors_of(config);
        keys(std::string(1, c.entry) + c.code + "\ry" + "e");
        menu.config_parameters(false);
        EXPECT_EQ(config.*c.field, c.want) << c.entry;
        EXPECT_EQ(colors.*c.color, c.want) << c.entry;
    }
}

TEST_F(ConfigMenuTest, ColourCodeAskedAgainUntilAcceptedAndEmptyKeepsIt) {
    keys("3");
    keys("70\rn");   // not this one
    keys("1f\ry");   // this one
    keys("4\r");     // empty: window frame unchanged
    keys("e");
    menu.config_parameters(false);
    EXPECT_EQ(config.window_character_colors, 0x1F);
    EXPECT_EQ(config.window_frame, 7);
}

// The menu is drawn again at once in the colour just chosen, and so is every later screen.
TEST_F(ConfigMenuTest, ColourChangeSeenOnTheNextScreen) {
    keys("41f\ry");  // window frame: white on blue
    keys("e");
    menu.config_parameters(false);
    // The menu's frame as shown before "e" left it.
    EXPECT_EQ(be.shown.visible(1, 9).attr, 0x1F);
    EXPECT_EQ(be.shown.visible(1, 9).ch, 201);
    const int w = ui.dialog(5, 5, 10, 30, false, "x");
    EXPECT_EQ(screen().visible(4, 4).attr, 0x1F);
    ui.wm.close_window(w);
}

TEST_F(ConfigMenuTest, ColourGridSamplesEveryAttribute) {
    key_code(key::esc);
    menu.set_colors(0);
    // As shown while the code was asked.
    for (int k = 0; k < 8; ++k)
        for (int f = 0; f < 16; ++f) {
            const platform::Cell& c = be.shown.visible(4 + k, 9 + 4 * f);  // the "a" of background k, foreground f
            EXPECT_EQ(c.ch, 'a');
            EXPECT_EQ(c.attr, 16 * k + f);
        }
    EXPECT_EQ(screen().visible(4, 9).ch, ' ') << "the area is put back";
    EXPECT_EQ(config.window_character_colors, 7);
}

TEST_F(ConfigMenuTest, WorkingDirectory) {
    keys("1D:/x\r");                        // another drive
    keys((dir / "nowhere").string() + "\r"); // not there
    keys("work\r");                          // relative: kept as the folder reached
    keys("e");
    menu.config_parameters(false);
    EXPECT_EQ(said, (std::vector<std::string>{"The specified disk drive does not exist!",
                                              "Error, the directory does not exist!"}));
    EXPECT_EQ(fs::current_path(), dir / "work");
    EXPECT_EQ(config.dir, (dir / "work").string());

    keys("1c:" + dir.string() + "\re");  // with the drive prefix: stored as typed
    menu.config_parameters(false);
    EXPECT_EQ(fs::current_path(), dir);
    EXPECT_EQ(config.dir, "c:" + dir.string());

    keys("1\re");  // an empty answer changes nothing
    menu.config_parameters(false);
    EXPECT_EQ(config.dir, "c:" + dir.string());
}

// 70 characters and more once ran over both frames and stayed painted on the menu.
TEST_F(ConfigMenuTest, ALongWorkingDirectoryStaysInsideItsBox) {
    const fs::path deep = dir / std::string(60, 'd') / std::string(50, 'e');
    fs::create_directories(deep);
    const std::string menu_before = platform::dump_text(plat.screen());
    int frames = 0, inside = 0;
    be.on_present = [&](const platform::Screen& shown) {
        // The box is screen columns 3 to 58 of rows 13 to 18; its sides and what is right of it.
        if (platform::dump_text(shown).find("Enter the new directory path") == std::string::npos) return;
        ++frames;
        bool kept = shown.visible(15, 2).ch == 186 && shown.visible(15, 57).ch == 186;
        for (int c = 59; c < 80; ++c) kept &= shown.visible(15, c).ch != 'd' && shown.visible(15, c).ch != 'e';
        inside += kept;
    };
    keys("1" + deep.string() + "\r");
    keys("e");
    menu.config_parameters(false);
    be.on_present = nullptr;
    EXPECT_EQ(config.dir, deep.string());
    EXPECT_EQ(fs::current_path(), deep);
    EXPECT_GT(frames, 100);
    EXPECT_EQ(inside, frames);
    // Nothing of the path is left on the screen once the box is gone.
    const std::string after = platform::dump_text(plat.screen());
    EXPECT_EQ(after.find(std::string(10, 'd')), std::string::npos) << after;
    EXPECT_EQ(after.find(std::string(10, 'e')), std::string::npos) << after;
}

TEST_F(ConfigMenuTest, PrinterLogEntryStoresThePrinterSwitch) {
    int runs = 0;
    menu.logging_dialog = [&] {
        ++runs;
        return 1;
    };
    keys("2e");
    menu.config_parameters(false);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(config.log_mode, 1);
}

TEST_F(ConfigMenuTest, EditorAndAssemblerFields) {
    auto with = [&](std::string_view entry) {
        config.editor = "vi";
        config.edit_path = "/usr/bin/vi";
        config.assembler = "as";
        config.asm_path = "/usr/bin/as";
        keys(entry);
    };
    with("9joe\r/usr/local/bin/\re");
    menu.config_parameters(false);
    EXPECT_EQ(config.editor, "joe");
    EXPECT_EQ(config.edit_path, "/usr/local/bin/joe");

    with("am68hc11-as\r/usr/bin\re");
    menu.config_parameters(false);
    EXPECT_EQ(config.assembler, "m68hc11-as");
    EXPECT_EQ(config.asm_path, "/usr/bin/m68hc11-as");

    // Esc at the name or at the path keeps both fields.
    with("9\x1b" "e");
    menu.config_parameters(false);
    with("9nano\x1b" "e");
    menu.config_parameters(false);
    EXPECT_EQ(config.editor, "vi");
    EXPECT_EQ(config.edit_path, "/usr/bin/vi");

    // A long path is taken whole: it scrolls inside the box.
    const std::string tools = "/opt/" + std::string(120, 't') + "/bin";
    with("9nano\r" + tools + "\re");
    menu.config_parameters(false);
    EXPECT_EQ(config.editor, "nano");
    EXPECT_EQ(config.edit_path, tools + "/nano");

    // An empty name or an empty path clears both.
    for (std::string entry : {"9\r", "9nano\r\r"}) {
        with(entry + "e");
        menu.config_parameters(false);
        EXPECT_EQ(config.editor, "") << entry;
        EXPECT_EQ(config.edit_path, "") << entry;
        EXPECT_EQ(config.assembler, "as") << entry;
    }
}

TEST_F(ConfigMenuTest, ChipSelection) {
    struct Case {
        int downs;
        bool end;
        uint8_t want;
    };
    const Case cases[] = {
        {0, true, 0x0F},    // A8
        {8, true, 0x0C},    // E0
        {9, true, 0xFF},    // E2
        {20, true, 0xFF},   // the highlight stops at E2
        {8, false, 0x0D},   // ESC: unchanged
    };
    for (const Case& c : cases) {
        config.config_register = 0x0D;
        config.max_clock = 4.0f;
        keys("b");
        for (int i = 0; i < c.downs; ++i) key_code(key::down);
        key_code(c.end ? key::end : key::esc);
        keys("e");
        menu.config_parameters(false);
        EXPECT_EQ(config.config_register, c.want) << c.downs;
        EXPECT_EQ(config.max_clock, c.end ? 2.0f : 4.0f) << c.downs;
    }
}

// With a mouse the keys move the highlight as well: the pointer moves it only when it moves
// itself. The keys come one by one, as typed, so the list looks at the mouse between them.
TEST_F(ConfigMenuTest, ChipListTakesKeysWithAMouse) {
    be.mouse = true;
    ui.con.mouse_present = 1;
    struct Case {
        bool move;  // the pointer goes to the E1's row first
        int downs;
        uint8_t want;
    };
    const Case cases[] = {
        {false, 2, 0x0C},  // A0
        {false, 9, 0xFF},  // E2
        {true, 2, 0xFF},   // E1, then two down: E2
    };
    for (const Case& c : cases) {
        config.config_register = 0;
        int64_t t = be.vclock().now_ms() + 100;
        if (c.move) be.push_mouse({platform::MouseReport::motion, -1, 30, 9}, t += 100);
        for (int i = 0; i < c.downs; ++i) be.push_key(key::down, t += 100);
        be.push_key(key::end, t += 100);
        menu.set_config_register();
        EXPECT_EQ(config.config_register, c.want) << c.downs << " " << c.move;
    }
}

TEST_F(ConfigMenuTest, ChipListShowsThirteenChipsTheLastThreeGrey) {
    key_code(key::esc);
    menu.set_config_register();
    for (int i = 0; i < 13; ++i) {
        EXPECT_EQ(be.shown.visible(2 + i, 21).ch, uint8_t(kChips[i].name[0])) << i;
        const uint8_t want = i == 0 ? colors.window_hi_lite : i < 10 ? colors.window_character_colors : 7;
        EXPECT_EQ(be.shown.visible(2 + i, 26).attr, want) << i;
    }
}

// In the chip-exact mode the three watchdog values follow the selectable chips, the grey
// chips move down below them, and the window grows by three rows.
TEST_F(ConfigMenuTest, ChipListInTheChipExactModeOffersTheWatchdogsValues) {
    bool exact = true;
    menu.chip_exact = [&exact] { return exact; };
    key_code(key::esc);
    menu.set_config_register();
    expect_golden("config_chips_exact", be.shown);
    for (int i = 0; i < 16; ++i) {
        const Chip& chip = i < 10 ? kChips[i] : i < 13 ? kCopChips[i - 10] : kChips[i - 3];
        std::string shown;
        for (int c = 21; c < 42; ++c) shown += char(be.shown.visible(2 + i, c).ch);
        EXPECT_EQ(shown, chip.name) << i;
        const uint8_t want = i == 0 ? colors.window_hi_lite : i < 13 ? colors.window_character_colors : 7;
        EXPECT_EQ(be.shown.visible(2 + i, 26).attr, want) << i;
    }

    struct Case {
        bool exact;
        int downs;
        uint8_t want;
    };
    const Case cases[] = {
        {true, 9, 0xFF},   // E2, as in the classic mode
        {true, 10, 0x0B},  // E9 with the watchdog
        {true, 11, 0x09},  // E1 with the watchdog
        {true, 12, 0x08},  // E0 with the watchdog
        {true, 30, 0x08},  // the highlight stops at the last value that can be chosen
        {false, 30, 0xFF}, // the classic mode has no watchdog: it stops at E2
    };
    for (const Case& c : cases) {
        exact = c.exact;
        config.config_register = 0x0D;
        for (int i = 0; i < c.downs; ++i) key_code(key::down);
        key_code(key::end);
        menu.set_config_register();
        EXPECT_EQ(config.config_register, c.want) << c.downs << (c.exact ? " exact" : " classic");
    }

    // A click on "MC 68HC11-E1 COP" (screen row 14).
    exact = true;
    be.mouse = true;
    ui.con.mouse_present = 1;
    be.push_click(13, 30, 0, be.vclock().now_ms() + 100);
    menu.set_config_register();
    EXPECT_EQ(config.config_register, 0x09);
}

TEST_F(ConfigMenuTest, DisplayShortensLongTextsOnly) {
    config.dir = "/" + std::string(120, 'd');
    config.edit_path = "/opt/editors/bin/joe-4.6/joe";  // 28 characters
    config.editor = "joe";
    config.config_register = 0xFF;
    menu.command_line.s19_file = "a_very_long_program_name.s19";
    keys("\r");
    menu.display_config();
    // As shown before Enter closed it.
    auto shown_row = [&](int row) {
        std::string line;
        for (int c = 0; c < 80; ++c) line += char(be.shown.visible(row - 1, c).ch);
        return line;
    };
    ASSERT_NE(shown_row(1).find("<KORVU: Display current configuration>"), std::string::npos);
    EXPECT_NE(shown_row(3).find("The work directory is -> /" + std::string(45, 'd') + "..."), std::string::npos);
    EXPECT_EQ(be.shown.visible(2, 78).ch, 179) << "the frame stays whole";
    EXPECT_NE(shown_row(15).find("The editor and its path are ----> /opt/editors/bin/joe..."), std::string::npos);
    EXPECT_NE(shown_row(17).find("The assembler and its path are -> Not specified"), std::string::npos);
    EXPECT_NE(shown_row(19).find("The config register contains ----> $FF"), std::string::npos);
    EXPECT_NE(shown_row(23).find(".S19 file=a_very_long...   .SAV file=None"), std::string::npos);
    // What is stored keeps its length, and so does what is saved.
    keys("d");
    menu.config_parameters(false);
    EXPECT_EQ(read_config(menu.path).config.edit_path, "/opt/editors/bin/joe-4.6/joe");
}

// Saved in the file the program read, whatever folder is current since; read back the same.
TEST_F(ConfigMenuTest, SaveAndReadBackAfterAFolderChange) {
    keys("1work\r");
    keys("9vi\r/usr/bin\r");
    keys("b");
    key_code(key::down);
    key_code(key::end);
    keys("d");
    EXPECT_TRUE(menu.config_parameters(false));
    EXPECT_EQ(fs::current_path(), dir / "work");
    EXPECT_FALSE(fs::exists(dir / "work" / "KORVU.CFG"));
    const ConfigRead back = read_config((dir / "KORVU.CFG").string());
    ASSERT_EQ(back.status, ConfigRead::ok);
    EXPECT_EQ(back.config, config);
    EXPECT_EQ(back.config.config_register, 0x0D);
    EXPECT_EQ(back.config.edit_path, "/usr/bin/vi");
}

// A write that fails says so once, keeps the old file as it was and the menu open.
TEST_F(ConfigMenuTest, FailedWriteKeepsTheOldFile) {
    Config old = default_config();
    old.editor = "old";
    ASSERT_TRUE(write_config(menu.path, old));
    const std::string before = file_bytes();

    // Files may not grow beyond 100 bytes: the 432 of the record cannot be written.
    struct rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 100;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    keys("9new\r/bin\r");
    keys("d");   // fails
    keys(" ");   // the message's key
    keys("e");   // the menu is still open
    bool told = false;
    be.on_present = [&](const platform::Screen& s) {
        told |= platform::dump_text(s).find("File too large: '" + dir.string().substr(0, 20)) != std::string::npos;
    };
    const bool saved_it = menu.config_parameters(false);
    be.on_present = nullptr;
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_FALSE(saved_it);
    EXPECT_TRUE(told) << "the file and the system's reason";
    EXPECT_EQ(file_bytes(), before);
    int temporaries = 0;
    for (const auto& e : fs::directory_iterator(dir)) temporaries += e.path().filename() != "KORVU.CFG" && e.is_regular_file();
    EXPECT_EQ(temporaries, 0);
    EXPECT_EQ(config.editor, "new");  // still in effect for this run
}

TEST_F(ConfigMenuTest, NewConfigurationStartsFromTheDefaults) {
    config.hi_lite = 0x4E;
    config.config_register = 0xFF;
    config.max_clock = 8.0f;
    config.editor = "vi";
    key_code(key::esc);
    menu.config_parameters(true);
    EXPECT_EQ(config.hi_lite, 112);
    EXPECT_EQ(colors.hi_lite, 112);
    EXPECT_EQ(config.config_register, 0x0F);
    EXPECT_EQ(config.max_clock, 2.0f);
    EXPECT_EQ(config.editor, "vi");
}

TEST_F(ConfigMenuTest, MouseChoosesEntriesAndLeaves) {
    be.mouse = true;
    ui.con.mouse_present = 1;
    // A click on "[B] Set the config register contents" (screen row 14), END, then [ESC].
    be.push_click(13, 20, 0, 100);
    be.push_key(key::end, 200);
    be.push_click(18, 50, 0, 300);
    config.config_register = 0x0C;
    menu.config_parameters(false);
    EXPECT_EQ(config.config_register, 0x0F);
    // The right button leaves too.
    be.push_click(10, 20, 2, 400);
    menu.config_parameters(false);
    EXPECT_TRUE(be.script_empty());
}

TEST_F(ConfigMenuTest, MouseChoosesAColourSample) {
    be.mouse = true;
    ui.con.mouse_present = 1;
    // Background 3, foreground 12: row 3 + 5, the "b" after the bar at column 4 * 12 + 9.
    be.push_click(7, 4 * 12 + 9 + 1);
    menu.set_colors(5);
    EXPECT_EQ(config.hi_lite, 0x3C);
    be.push_click(16, 53);  // [ESC]
    menu.set_colors(5);
    EXPECT_EQ(config.hi_lite, 0x3C);
}

// A person's click: the button comes back up a little after it went down. The click that
// chose "[3]" is spent; the colour chart under the pointer waits for a click of its own.
TEST_F(ConfigMenuTest, ClickThatOpensTheColourChartIsSpent) {
    be.mouse = true;
    ui.con.mouse_present = 1;
    const uint8_t before = uint8_t(config.window_character_colors);
    // Screen row 6 (the line of "[3]"), over the sample of colour 0x13 once the chart is up.
    be.push_mouse({platform::MouseReport::press, 0, 21, 5}, 100);
    be.push_mouse({platform::MouseReport::release, 0, 21, 5}, 300);
    be.push_click(16, 53, 0, 500);  // [ESC] of the chart
    be.push_click(10, 20, 2, 700);  // the right button leaves the menu
    menu.config_parameters(false);
    EXPECT_TRUE(be.script_empty());
    EXPECT_EQ(config.window_character_colors, before);
}

TEST(Shorten, CutsWithAnEllipsis) {
    EXPECT_EQ(shorten("abc", 3), "abc");
    EXPECT_EQ(shorten("abcdef", 5), "ab...");
    EXPECT_EQ(shorten("", 5), "");
}

}  // namespace
}  // namespace korvu::ui::test
