// The program picker on a folder of fixture files: the name prompt, the "?" and "$" lists with
// their pages, keys and mouse, the no-match panel, "none".
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/ui/test_folder.h"
#include "tests/ui/ui_fixture.h"
#include "ui/file_picker.h"

namespace korvu::ui::test {
namespace {

namespace key = platform::key;
namespace fs = std::filesystem;

struct PickerTest : UiFixture {
    TestFolder folder{"picker", true};
    const fs::path& dir = folder.path;
    int64_t t = 0;  // clicks come one after another, each at its own time

    PickerTest() {
        ui.con.textattr(0x03);
        ui.con.clrscr();
        ui.con.mouse_present = 1;
        ui.changed_dir = 1;  // stay in the fixture folder
    }
    void file(const std::string& name, std::size_t size) { std::ofstream(dir / name) << std::string(size, 'x'); }
    // Programs p01.s19 ... pNN.s19 of 100 + i bytes.
    void programs(int n) {
        for (int i = 1; i <= n; ++i) file(format("p%02d.s19", i), std::size_t(100 + i));
    }
    void click(int row, int col, int button = 0) { be.push_click(row, col, button, t += 1000); }
    void keys(std::string_view text) {
        for (char c : text) be.push_key(key::of_char(uint8_t(c)), t += 10);
    }
    void press(uint16_t k) { be.push_key(k, t += 10); }
    // Runs the picker until the script ends; true when it was still waiting then.
    bool pick_until_script_ends() {
        try {
            get_filename(ui, ".");
        } catch (const platform::ScriptExhausted&) {
            return true;
        }
        return false;
    }
    // The text of the list's name slot (0-14) as last shown.
    std::string slot(int i) {
        std::string s;
        const int row = 15 + i % 5, col = 5 + 22 * (i / 5);
        for (int c = col; c < col + 21; ++c) s += char(be.shown.at(row, c).ch);
        return s;
    }
    // Clicks the list's name slot i.
    void click_slot(int i) { click(15 + i % 5, 5 + 22 * (i / 5) + 8); }
};

TEST_F(PickerTest, TypedNamesAndTheirLimit) {
    keys("demo");
    press(key::enter);
    Pick p = get_filename(ui, ".");
    EXPECT_EQ(p.kind, Pick::program);
    EXPECT_EQ(p.name, "demo");

    // A path is taken whole, its end shown in the cells before the frame (columns 61 to 75).
    const std::string path = "../projects/hc11/my programs/blink.s19";
    keys(path);
    press(key::enter);
    std::string shown;
    be.on_present = [&](const platform::Screen& s) {
        shown.clear();
        for (int c = 60; c < 76; ++c) shown += char(s.visible(11, c).ch);
    };
    p = get_filename(ui, ".");
    be.on_present = nullptr;
    EXPECT_EQ(p.name, path);
    EXPECT_EQ(shown, path.substr(path.size() - 14) + " " + char(186)) << "the end, the cursor's cell, the frame";
    // 255 characters at the most: more are dropped with one beep, and Enter still ends it.
    const int bells = be.bells;
    keys(std::string(260, 'n'));
    press(key::enter);
    EXPECT_EQ(get_filename(ui, ".").name, std::string(255, 'n'));
    EXPECT_EQ(be.bells - bells, 1);
    keys("ab");
    press(key::backspace);
    keys("c");
    press(key::enter);
    EXPECT_EQ(get_filename(ui, ".").name, "ac");
    EXPECT_TRUE(be.script_empty());
}

TEST_F(PickerTest, CancelNoneAndTheHelpTopicGivenBack) {
    struct Case {
        const char* what;
        std::function<void()> script;
        Pick::Kind kind;
    };
    const Case cases[] = {
        {"Esc", [&] { press(key::esc); }, Pick::cancelled},
        {"empty name", [&] { press(key::enter); }, Pick::cancelled},
        {"right button", [&] { click(12, 30, 2); }, Pick::cancelled},
        {"[Esc]", [&] { click(16, 16); }, Pick::cancelled},
        {"[None]", [&] { click(16, 33); }, Pick::none},
        {"none typed", [&] { keys("none\r"); }, Pick::none},
    };
    for (const Case& c : cases) {
        ui.help.set_help_id(26);
        c.script();
        const Pick p = get_filename(ui, ".");
        EXPECT_EQ(p.kind, c.kind) << c.what;
        EXPECT_EQ(ui.help.help_id, 26) << c.what;
        EXPECT_EQ(ui.wm.window_active, 0) << c.what;
        EXPECT_FALSE(screen().pointer.shown) << c.what;
    }
}

TEST_F(PickerTest, PromptGolden) {
    EXPECT_TRUE(pick_until_script_ends());
    expect_golden("picker_prompt", be.shown);
    EXPECT_EQ(ui.help.help_id, 3);
}

TEST_F(PickerTest, NoProgramFilesShowsThePanelAndReturnsToThePrompt) {
    file("notes.txt", 5);
    keys("?");
    press(key::enter);
    press(key::enter);  // the panel's <RETURN>
    EXPECT_TRUE(pick_until_script_ends());
    // Back at the prompt (the panel's text is gone), asked again.
    EXPECT_EQ(ui.wm.window_active, 1);
    EXPECT_EQ(be.bells, 1);
    std::string row12;
    for (int c = 0; c < 80; ++c) row12 += char(be.shown.at(11, c).ch);
    EXPECT_EQ(row12.find("There are no"), std::string::npos);
}

TEST_F(PickerTest, NoMatchPanelGolden) {
    keys("$");
    press(key::enter);
    EXPECT_TRUE(pick_until_script_ends());
    expect_golden("picker_no_files", be.shown);
    std::string row12;
    for (int c = 0; c < 80; ++c) row12 += char(be.shown.at(11, c).ch);
    EXPECT_NE(row12.find("There are no *.sav files in the current directory, press <RETURN>"), std::string::npos);
}

TEST_F(PickerTest, PagesOfFifteen) {
    programs(20);
    file("other.txt", 3);
    keys("?");
    press(key::enter);
    EXPECT_TRUE(pick_until_script_ends());
    expect_golden("picker_list", be.shown);
    EXPECT_EQ(slot(0), "       p01.s19    101");
    EXPECT_EQ(slot(5), "       p06.s19    106");  // three columns of five
    EXPECT_EQ(slot(14), "       p15.s19    115");
    EXPECT_EQ(ui.help.help_id, 46);

    // PgDn: files 16 to 20; PgDn again beeps; PgUp back to the first page.
    keys("?");
    press(key::enter);
    press(key::pgdn);
    EXPECT_TRUE(pick_until_script_ends());
    EXPECT_EQ(slot(0), "       p16.s19    116");
    EXPECT_EQ(slot(4), "       p20.s19    120");
    EXPECT_EQ(slot(5), std::string(21, ' '));
    const int bells = be.bells;
    keys("?");
    press(key::enter);
    press(key::pgdn);
    press(key::pgdn);
    press(key::pgup);
    press(key::pgup);  // on the first page: beeps
    EXPECT_TRUE(pick_until_script_ends());
    EXPECT_EQ(be.bells, bells + 2);
    EXPECT_EQ(slot(0), "       p01.s19    101");
}

TEST_F(PickerTest, MouseChoosesFromTheListAndTheFooterPages) {
    programs(20);
    struct Case {
        const char* what;
        std::function<void()> script;
        const char* chosen;
    };
    const Case cases[] = {
        // The first row of names is reached (one row above the pointer it never was).
        {"first slot", [&] { click_slot(0); }, "p01.s19"},
        {"last slot", [&] { click_slot(14); }, "p15.s19"},
        {"middle column", [&] { click_slot(7); }, "p08.s19"},
        {"footer down arrow", [&] { click(21, 41); click_slot(3); }, "p19.s19"},
        {"down then up", [&] { click(21, 41); click(21, 29); click_slot(1); }, "p02.s19"},
        // An empty slot of the last page does nothing; the next click on a name counts.
        {"empty slot", [&] { press(key::pgdn); click_slot(9); click_slot(4); }, "p20.s19"},
        {"keys", [&] { press(key::down); press(key::right); press(key::enter); }, "p07.s19"},
    };
    for (const Case& c : cases) {
        ui.help = HelpContext{};
        ui.help.set_help_id(26);
        keys("?");
        press(key::enter);
        c.script();
        const Pick p = get_filename(ui, ".");
        EXPECT_EQ(ui.help.help_id, 26) << c.what;  // through the list's own topic
        EXPECT_EQ(p.kind, Pick::program) << c.what;
        EXPECT_EQ(p.name, c.chosen) << c.what;
        EXPECT_TRUE(be.script_empty()) << c.what;
    }
    // [ESC] of the footer and the right button go back to the prompt.
    for (int button : {0, 2}) {
        keys("?");
        press(key::enter);
        if (button == 0)
            click(21, 10);
        else
            click(17, 30, 2);
        press(key::esc);
        EXPECT_EQ(get_filename(ui, ".").kind, Pick::cancelled);
    }
}

TEST_F(PickerTest, LongNamesAndLargeFilesKeepTheirColumn) {
    file("a-very-long-program-name.s19", 5);
    file("big.S19", 200000);
    keys("?");
    press(key::enter);
    EXPECT_TRUE(pick_until_script_ends());
    EXPECT_EQ(slot(0), "a-very-long-p~      5");
    EXPECT_EQ(slot(1), "       big.S19   195K");
    EXPECT_EQ(be.shown.at(15, 26).ch, 179);  // the column rule stays

    keys("?");
    press(key::enter);
    click_slot(0);
    EXPECT_EQ(get_filename(ui, ".").name, "a-very-long-program-name.s19") << "the whole name is chosen";
}

TEST_F(PickerTest, PointerMovesTheHighlight) {
    programs(3);
    keys("?");
    press(key::enter);
    be.push_mouse({platform::MouseReport::motion, 0, 10, 16}, t += 1000);  // over slot 1
    EXPECT_TRUE(pick_until_script_ends());
    EXPECT_EQ(be.shown.at(16, 12).attr, colors.window_hi_lite);
    EXPECT_EQ(be.shown.at(15, 12).attr, colors.window_character_colors);
}

TEST_F(PickerTest, SessionFilesFromTheDollarList) {
    file("korvu.sav", 40);
    programs(1);
    keys("$");
    press(key::enter);
    click_slot(0);
    const Pick p = get_filename(ui, ".");
    EXPECT_EQ(p.kind, Pick::session_file);
    EXPECT_EQ(p.name, "korvu.sav");
}

TEST_F(PickerTest, ConfiguredFolderUntilTheFirstDirectoryChange) {
    fs::create_directories(dir / "work");
    ui.changed_dir = 0;
    press(key::esc);
    get_filename(ui, (dir / "work").string());
    EXPECT_EQ(fs::current_path(), dir / "work");
    fs::current_path(dir);
    ui.changed_dir = 1;
    press(key::esc);
    get_filename(ui, (dir / "work").string());
    EXPECT_EQ(fs::current_path(), dir);
}

}  // namespace
}  // namespace korvu::ui::test
