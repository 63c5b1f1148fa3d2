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
        // A long line goes on in the next rows, whole.
        {"wrapped at the width", long_line + "\nnext\n", {std::string(76, 'x'), std::string(55, 'x'), "next"}},
        {"exactly the width", std::string(76, 'w') + "\n", {std::string(76, 'w')}},
        {"three rows", std::string(200, 'v') + "\n", {std::string(76, 'v'), std::string(76, 'v'), std::string(48, 'v')}},
        {"a tab that reaches past the width", std::string(75, 'y') + "\tz\n", {std::string(75, 'y') + " ", "    z"}},
        {"empty lines", "\n\n", {"", ""}},
        // UTF-8 as the PC characters (µ 230, é 130, ─ 196), "?" for one without; a byte
        // that is not UTF-8 stays the PC character it is.
        {"UTF-8", "1 \xC2\xB5s \xC3\xA9t\xC3\xA9 \xE2\x94\x80 \xE2\x82\xAC \xE9\n",
         {"1 \xE6s \x82t\x82 \xC4 ? \xE9"}},
        {"UTF-8 counts as one cell", std::string(75, 'u') + "\xC3\xA9\xC3\xA9\n", {std::string(75, 'u') + "\x82", "\x82"}},
        {"empty file", "", {}},
    };
    const fs::path p = fs::temp_directory_path() / ("korvu-textfile-" + std::to_string(::getpid()));
    for (const Case& c : cases) {
        std::ofstream(p, std::ios::binary) << c.content;
        TextFile f;
        ASSERT_TRUE(f.open(p.string())) << c.what;
        EXPECT_EQ(f.size(), c.content.size()) << c.what;
        std::vector<std::string> got;
        while (auto line = f.next_row()) got.push_back(*line);
        EXPECT_EQ(got, c.lines) << c.what;
        EXPECT_TRUE(f.at_end()) << c.what;
    }
    fs::remove(p);
    TextFile d;
    EXPECT_FALSE(d.open(fs::temp_directory_path().string())) << "a directory is not a text file";
    // A file whose reading fails (this process's memory at address 0): the end of the file.
    TextFile bad;
    ASSERT_TRUE(bad.open("/proc/self/mem"));
    EXPECT_EQ(bad.next_row(), std::nullopt);
    EXPECT_TRUE(bad.at_end());
    EXPECT_FALSE(bad.find("x"));
}

TEST(TextFile, FindPlacesTheFileAtTheMatchingLine) {
    const fs::path p = fs::temp_directory_path() / ("korvu-find-" + std::to_string(::getpid()));
    std::ofstream(p, std::ios::binary) << "alpha\nbeta gamma\r\nBeta\ngamma\nd\xC3\xA9j\xC3\xA0\n";
    TextFile f;
    ASSERT_TRUE(f.open(p.string()));
    EXPECT_TRUE(f.find("gamma"));
    EXPECT_EQ(f.next_row(), "beta gamma");
    EXPECT_TRUE(f.find("Beta")) << "case counts";
    EXPECT_EQ(f.next_row(), "Beta");
    EXPECT_TRUE(f.find("alpha")) << "always from the start";
    EXPECT_EQ(f.next_row(), "alpha");
    EXPECT_TRUE(f.find("d\x82j")) << "an accent typed (its PC character) finds the UTF-8 one";
    EXPECT_EQ(f.next_row(), "d\x82j\x85");
    EXPECT_FALSE(f.find("delta"));
    EXPECT_TRUE(f.at_end());
    fs::remove(p);
}

// A place taken before a row comes back to that row, inside a wrapped line as well.
TEST(TextFile, SeekGoesBackToAPlace) {
    const fs::path p = fs::temp_directory_path() / ("korvu-textplace-" + std::to_string(::getpid()));
    std::ofstream(p, std::ios::binary) << "one\n" << std::string(100, 'a') << std::string(60, 'b') << "\nlast";
    TextFile f;
    ASSERT_TRUE(f.open(p.string()));
    std::vector<TextFile::Place> places;
    std::vector<std::string> rows;
    while (!f.at_end()) {
        places.push_back(f.place());
        rows.push_back(*f.next_row());
    }
    ASSERT_EQ(rows.size(), 5u);  // one, three rows of the long line, last
    for (std::size_t i = rows.size(); i-- > 0;) {
        f.seek(places[i]);
        EXPECT_EQ(f.next_row(), rows[i]) << i;
    }
    EXPECT_TRUE(f.find_after("last", places[0].line));
    EXPECT_EQ(f.next_row(), "last");
    EXPECT_FALSE(f.find_after("one", places[0].line)) << "the line itself is not looked at";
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
    EXPECT_EQ(page_line(3), std::string(44, '=') + "|");  // the long line goes on
    EXPECT_EQ(page_line(4), "last");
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

// PgUp goes back a page at a time (the first page stays), and a page back is the page as it
// was, wrapped lines and all.
TEST_F(ViewerTest, PgUpGoesBackAPage) {
    file("n.txt", numbered(10) + std::string(100, 'w') + "\n" + numbered(30).substr(numbered(10).size()));
    type("n.txt");
    be.push_key(key::space);  // rows 15-28
    be.push_key(key::space);  // rows 29-31: the end
    be.push_key(key::pgup);
    EXPECT_TRUE(view_until_script_ends());
    // Row 11 and 12 are the long line: the second page begins with line 13.
    EXPECT_EQ(page_line(1), "line 13");
    EXPECT_EQ(be.shown.at(2 + 17, 3).ch, 196) << "not the end any more";

    type("n.txt");
    be.push_key(key::pgup);  // on the first page: a beep, the same page
    be.push_key(key::pgup);
    const int bells = be.bells;
    EXPECT_TRUE(view_until_script_ends());
    EXPECT_EQ(page_line(1), "line 1");
    EXPECT_EQ(page_line(11), std::string(76, 'w'));
    EXPECT_EQ(page_line(12), std::string(24, 'w'));
    EXPECT_EQ(be.bells - bells, 2);

    // PgUp on the last page does not leave.
    type("n.txt");
    be.push_key(key::space);
    be.push_key(key::space);
    be.push_key(key::pgup);
    be.push_key(key::pgup);
    EXPECT_TRUE(view_until_script_ends());
    EXPECT_EQ(page_line(1), "line 1");
}

// n shows the file from the next line that holds the text searched for last; without a
// further one it says so and stays on the page.
TEST_F(ViewerTest, NFindsTheNextMatch) {
    file("n.txt", numbered(40));
    type("n.txt");
    be.push_key(key::of_char('/'));
    type("line 3");  // line 3
    be.push_key(key::of_char('n'));  // line 30
    be.push_key(key::of_char('n'));  // line 31
    EXPECT_TRUE(view_until_script_ends());
    EXPECT_EQ(page_line(1), "line 31");

    type("n.txt");
    be.push_key(key::of_char('/'));
    type("line 40");
    be.push_key(key::of_char('n'));  // no further one: the message, a key, the same page
    be.push_key(key::space);
    EXPECT_TRUE(view_until_script_ends());
    EXPECT_EQ(page_line(1), "line 40");

    // PgUp after n goes back to the page the search left.
    type("n.txt");
    be.push_key(key::of_char('/'));
    type("line 1");
    be.push_key(key::of_char('n'));  // line 10
    be.push_key(key::pgup);
    EXPECT_TRUE(view_until_script_ends());
    EXPECT_EQ(page_line(1), "line 1");
}

}  // namespace
}  // namespace korvu::ui::test
