// The directory change and the About box.
#include <unistd.h>

#include <filesystem>

#include "tests/ui/test_folder.h"
#include "tests/ui/ui_fixture.h"
#include "ui/about_box.h"
#include "ui/change_dir.h"

namespace korvu::ui::test {
namespace {

namespace key = platform::key;
namespace fs = std::filesystem;

// Collects each text the screen reports through observe, so the tests can compare messages in
// order. The reference dir must stay declared after folder, since members are initialised in that
// order.
struct DirTest : UiFixture {
    TestFolder folder{"cd", true};
    const fs::path& dir = folder.path;
    std::vector<std::string> said;
    DirTest() {
        fs::create_directories(dir / "tools");
        ui.observe = [this](std::string_view t, int) { said.emplace_back(t); };
        ui.con.mouse_present = 0;
    }
};

TEST_F(DirTest, DirectoryTexts) {
    struct Case {
        std::string text;
        const char* problem;  // nullptr: changed
        fs::path lands;
    };
    // A C: prefix in either case is dropped and the rest is taken as an ordinary path; another
    // drive letter is refused. The last column is the current folder afterwards, which for a
    // refused text is the one it started in.
    const Case cases[] = {
        {"tools", nullptr, dir / "tools"},
        {"C:" + (dir / "tools").string(), nullptr, dir / "tools"},
        {"c:..", nullptr, dir},
        {"C:", nullptr, dir},  // the drive alone
        {"A:\\TOOLS", "The specified disk drive does not exist!", dir},
        {"nothere", "Error, the directory does not exist!", dir},
    };
    for (const Case& c : cases) {
        fs::current_path(c.text == "c:.." ? dir / "tools" : dir);  // ".." from tools/
        const auto problem = change_directory(c.text);
        if (c.problem)
            EXPECT_EQ(problem, c.problem) << c.text;
        else
            EXPECT_FALSE(problem) << c.text;
        EXPECT_EQ(fs::current_path(), c.lands) << c.text;
    }
    ::setenv("HOME", dir.c_str(), 1);
    // Starts from the root so that only the value of HOME can lead to the tools folder.
    fs::current_path("/");
    EXPECT_FALSE(change_directory("~/tools"));
    EXPECT_EQ(fs::current_path(), dir / "tools");
}

// The answers are used up in order: a missing drive, a missing folder, then one that opens. The
// two refusals each give a message and a bell, and the dialog returns only after the third answer.
TEST_F(DirTest, DialogAsksAgainUntilADirectoryOpens) {
    ui.help.set_help_id(26);
    be.push_text("E:\\X\r");
    be.push_text("missing\r");
    be.push_text("tools\r");
    change_to_new_dir(ui);
    EXPECT_EQ(fs::current_path(), dir / "tools");
    EXPECT_EQ(ui.changed_dir, 1);
    EXPECT_EQ(said, (std::vector<std::string>{"The specified disk drive does not exist!",
                                              "Error, the directory does not exist!"}));
    EXPECT_EQ(be.bells, 2);
    EXPECT_EQ(ui.help.help_id, 26) << "given back after the messages it showed";
    EXPECT_EQ(ui.wm.window_active, 0);

    for (uint16_t k : {key::enter, key::esc}) {  // an empty line or Esc changes nothing
        be.push_key(k);
        change_to_new_dir(ui);
        EXPECT_EQ(fs::current_path(), dir / "tools");
        EXPECT_EQ(ui.changed_dir, 1);
    }
}

// A fixed local time for the tests. tm_year counts from 1900 and tm_mon from 0, so 11 is December.
// The weekday is not worked out and stays 0.
std::tm at(int hour, int min, int sec = 0) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 23;
    t.tm_hour = hour;
    t.tm_min = min;
    t.tm_sec = sec;
    return t;
}

TEST(AboutTime, TwelveHourForm) {
    struct Case {
        int hour, min;
        const char* text;
    };
    // Hours 0 and 12 are both written as 12 and differ only in AM and PM; 13 becomes 01 PM.
    const Case cases[] = {
        {0, 30, "Time:  12:30:00 AM"},  // midnight
        {1, 5, "Time:  01:05:00 AM"},
        {11, 59, "Time:  11:59:00 AM"},
        {12, 30, "Time:  12:30:00 PM"},  // noon
        {13, 5, "Time:  01:05:00 PM"},
        {23, 59, "Time:  11:59:00 PM"},
    };
    for (const Case& c : cases) EXPECT_EQ(about_time_text(at(c.hour, c.min)), c.text) << c.hour;
}

struct AboutTest : UiFixture {
    // The clock function reads the platform's time, so the seconds follow the scripted keys: a key
    // at 2500 ms leaves the box showing second 2.
    AboutFacts facts{"/home/user/hc11", 123456789, [this] {
                         return at(13, 5, int(plat.now_ms() / 1000) % 60);
                     }};
    AboutTest() {
        ui.con.textattr(0x03);
        ui.con.clrscr();
    }
};

TEST_F(AboutTest, GoldenWithTheClockRunning) {
    ui.help.set_help_id(26);
    be.push_key(key::space, 2500);  // the clock has moved on twice
    about(ui, "demo.s19", facts);
    expect_golden("about_box", be.shown);
    EXPECT_EQ(ui.help.help_id, 26);
    EXPECT_EQ(ui.wm.window_active, 0);
}

TEST_F(AboutTest, LongTextsAreNotDrawnOverTheFrame) {
    // The name is 41 characters long and is replaced by a notice.
    facts.directory = "/" + std::string(40, 'd');
    facts.free_bytes = 123456789012;  // 115 GB
    be.push_key(key::space);
    about(ui, "m.s19", facts);
    auto row = [&](int r) {
        std::string s;
        for (int c = 0; c < 80; ++c) s += char(be.shown.at(r, c).ch);
        return s;
    };
    EXPECT_EQ(row(12).substr(29, 24), "Name too long to display");
    // The frame's right side, code 0xBA, must still be at column 22 + 39 = 61, counted from 0,
    // behind the twelve-digit number.
    EXPECT_EQ(row(9).substr(22, 40), "    123456789012 bytes of memory free  \xBA");
}

}  // namespace
}  // namespace korvu::ui::test
