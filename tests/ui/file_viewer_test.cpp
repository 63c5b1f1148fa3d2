// The file viewer on fixture files: long lines, tabs, carriage returns, a directory, pages,
// the end of the file, and the search found and not found.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/ui/test_folder.h"
#include "tests/ui/ui_fixture.h"
#include "ui/file_viewer.h"

namespace korvu::ui::test {
namespace {

namespace key = platform::key;
namespace fs = std::filesystem;

struct ViewerTest : UiFixture {
    TestFolder folder{"viewer", true};
    const fs::path& dir = folder.path;
    ViewerTest() {
        ui.con.textattr(0x03);
        ui.con.clrscr();
        ui.con.mouse_present = 0;
    }
    void file(const std::string& name, const std::string& text) { std::ofstream(dir / name, std::ios::binary) << text; }
    // "line 1\n" ... "line n\n"
    static std::string numbered(int n) {
        std::string s;
        for (int i = 1; i <= n; ++i) s += format("line %d\n", i);
        return s;
    }
    void type(std::string_view text) {
        be.push_text(text);
        be.push_key(key::enter);
    }
    bool view_until_script_ends() {
        try {
            view_file(ui);
        } catch (const platform::ScriptExhausted&) {
            return true;
        }
        return false;
    }
    // Text row r (1-14) of the page as last shown, without trailing blanks.
    std::string page_line(int r) {
        std::string s;
        for (int c = 3; c < 79; ++c) s += char(be.shown.at(4 + r, c).ch);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
};

TEST(TextFile, DisplayLines) {
    struct Case {
        const char* what;
        std::string content;
        std::vector<std::string> lines;
    };
    const std::string long_line(131, 'x');
    const Case cases[] = {
        {"plain", "ab\ncd\n", {"ab", "cd"}},
        {"no final line feed", "ab\ncd", {"ab", "cd"}},
        {"carriage returns dropped", "ab\r\ncd\r\n", {"ab", "cd"}},
        {"tabs to every eighth column", "a\tb\n\tc\n1234567\t8\n", {"a       b", "        c", "1234567 8"}},
        {"cut at the width", long_line + "\nnext\n", {std::string(76, 'x'), "next"}},
        {"a tab that reaches past the width", std::string(75, 'y') + "\tz\n", {std::string(75, 'y') + " "}},
        {"empty lines", "\n\n", {"", ""}},
        // UTF-8 as the PC characters (µ 230, é 130, ─ 196), "?" for one without; a byte
        // that is not UTF-8 stays the PC character it is.
        {"UTF-8", "1 \xC2\xB5s \xC3\xA9t\xC3\xA9 \xE2\x94\x80 \xE2\x82\xAC \xE9\n",
         {"1 \xE6s \x82t\x82 \xC4 ? \xE9"}},
        {"UTF-8 counts as one cell", std::string(75, 'u') + "\xC3\xA9\xC3\xA9\n", {std::string(75, 'u') + "\x82"}},
        {"empty file", "", {}},
    };
    const fs::path p = fs::temp_directory_path() / ("korvu-textfile-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        std::ofstream(p, std::ios::binary) << c.content;
        TextFile f;
        ASSERT_TRUE(f.open(p.string())) << c.what;
        EXPECT_EQ(f.size(), c.content.size()) << c.what;
        std::vector<std::string> got;
        while (auto line = f.next_line(76)) got.push_back(*line);
        EXPECT_EQ(got, c.lines) << c.what;
        EXPECT_TRUE(f.at_end()) << c.what;
    }
    fs::remove(p);
    TextFile d;
    EXPECT_FALSE(d.open(fs::temp_directory_path().string())) << "a directory is not a text file";
    // A file whose reading fails (this process's memory at address 0): the end of the file.
    TextFile bad;
    ASSERT_TRUE(bad.open("/proc/self/mem"));
    EXPECT_EQ(bad.next_line(76), std::nullopt);
    EXPECT_TRUE(bad.at_end());
    EXPECT_FALSE(bad.find("x"));
}

TEST(TextFile, FindPlacesTheFileAtTheMatchingLine) {
    const fs::path p = fs::temp_directory_path() / ("korvu-find-" + std::to_string(::getpid()));
    std::ofstream(p, std::ios::binary) << "alpha\nbeta gamma\r\nBeta\ngamma\nd\xC3\xA9j\xC3\xA0\n";
    TextFile f;
    ASSERT_TRUE(f.open(p.string()));
    EXPECT_TRUE(f.find("gamma"));
    EXPECT_EQ(f.next_line(76), "beta gamma");
    EXPECT_TRUE(f.find("Beta")) << "case counts";
    EXPECT_EQ(f.next_line(76), "Beta");
    EXPECT_TRUE(f.find("alpha")) << "always from the start";
    EXPECT_EQ(f.next_line(76), "alpha");
    EXPECT_TRUE(f.find("d\x82j")) << "an accent typed (its PC character) finds the UTF-8 one";
    EXPECT_EQ(f.next_line(76), "d\x82j\x85");
    EXPECT_FALSE(f.find("delta"));
    EXPECT_TRUE(f.at_end());
    fs::remove(p);
}

TEST_F(ViewerTest, PageGolden) {
    file("mixed.txt", "first\tTAB\r\n" + std::string(120, '=') + "|\nlast\n");
    type("mixed.txt");
    EXPECT_TRUE(view_until_script_ends());
    expect_golden("viewer_page", be.shown);
    EXPECT_EQ(page_line(1), "first   TAB");
    EXPECT_EQ(page_line(2), std::string(76, '='));
    EXPECT_EQ(be.shown.at(2 + 17, 3).ch, '(');  // "(eof)"
    EXPECT_EQ(be.shown.at(2 + 17, 3).attr, colors.window_frame | 0x80);
    EXPECT_EQ(ui.help.help_id, 13);
}

TEST_F(ViewerTest, PagesOfFourteenLines) {
    file("n.txt", numbered(20));
    type("n.txt");
    be.push_key(key::space);
    EXPECT_TRUE(view_until_script_ends());
    EXPECT_EQ(page_line(1), "line 15");
    EXPECT_EQ(page_line(6), "line 20");
    EXPECT_EQ(page_line(7), "");
    EXPECT_EQ(be.shown.at(2 + 17, 3).ch, '(');
}

TEST_F(ViewerTest, EndOfFileOrEscGoesBackToTheNamePrompt) {
    file("n.txt", numbered(20));
    ui.help.set_help_id(26);
    type("n.txt");
    be.push_key(key::esc);  // on the first page
    type("n.txt");
    be.push_key(key::space);
    be.push_key(key::space);  // the last page
    be.push_key(key::enter);  // the empty name ends the viewer
    view_file(ui);
    EXPECT_TRUE(be.script_empty());
    EXPECT_EQ(ui.help.help_id, 26);  // given back through the pages' topic
    EXPECT_EQ(ui.wm.window_active, 0);
}

TEST_F(ViewerTest, NamesThatCannotBeViewed) {
    fs::create_directories(dir / "sub");
    // The name, and the system's reason on the line below.
    const std::pair<const char*, const char*> cases[] = {{"sub", "Is a directory"},
                                                         {"missing.txt", "No such file or directory"},
                                                         {"/dev/null", "No such device"}};
    for (const auto& [name, reason] : cases) {
        type(name);
        EXPECT_TRUE(view_until_script_ends()) << name;
        std::string row, below;
        for (int c = 0; c < 80; ++c) row += char(be.shown.at(9, c).ch);
        for (int c = 0; c < 80; ++c) below += char(be.shown.at(10, c).ch);
        EXPECT_NE(row.find(format("Error, could not open %s for read", name)), std::string::npos) << name;
        EXPECT_NE(below.find(reason), std::string::npos) << below;
    }
}

TEST_F(ViewerTest, SearchShowsTheFileFromTheMatchingLine) {
    file("n.txt", numbered(30));
    type("n.txt");
    be.push_key(key::of_char('/'));
    type("line 2");  // first in "line 2"
    be.push_key(key::of_char('/'));
    type("e 25");
    EXPECT_TRUE(view_until_script_ends());
    EXPECT_EQ(page_line(1), "line 25");
    EXPECT_EQ(page_line(6), "line 30");
    EXPECT_EQ(be.shown.at(2 + 17, 3).ch, '(');
}

TEST_F(ViewerTest, SearchForTheFirstLineStartsAgain) {
    file("n.txt", numbered(30));
    type("n.txt");
    be.push_key(key::space);
    be.push_key(key::of_char('/'));
    type("line 1");
    EXPECT_TRUE(view_until_script_ends());
    EXPECT_EQ(page_line(1), "line 1");
    EXPECT_EQ(page_line(14), "line 14");
}

TEST_F(ViewerTest, SearchNotFound) {
    file("n.txt", numbered(30));
    type("n.txt");
    be.push_key(key::of_char('/'));
    type("Line");
    EXPECT_TRUE(view_until_script_ends());
    expect_golden("viewer_not_found", be.shown);
    EXPECT_EQ(ui.help.help_id, 12);

    // A key leaves the message, and the viewer, at the end of the file, asks for a name.
    ui.help = HelpContext{};
    ui.help.set_help_id(26);
    type("n.txt");
    be.push_key(key::of_char('/'));
    type("Line");
    be.push_key(key::space);
    be.push_key(key::enter);
    view_file(ui);
    EXPECT_TRUE(be.script_empty());
    EXPECT_EQ(ui.help.help_id, 26);
}

TEST_F(ViewerTest, EscAtTheSearchKeepsThePlace) {
    file("n.txt", numbered(30));
    type("n.txt");
    be.push_key(key::of_char('/'));
    be.push_key(key::esc);
    EXPECT_TRUE(view_until_script_ends());
    EXPECT_EQ(page_line(1), "line 15");
}

}  // namespace
}  // namespace korvu::ui::test
