// Context help: the topic memory, the help file and its builder, and the panel F1 opens.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "platform/keys.h"
#include "tests/ui/ui_fixture.h"
#include "ui/help_file.h"

namespace korvu::ui::test {
namespace {

namespace key = platform::key;
namespace hf = help_file;

// set_help_id saves the topic in force and puts the new one in its place, change_help_id only
// replaces it, and reset_help_id takes the last saved one back. Saved here in turn are 0, 26, 40
// and 21.
TEST(HelpContext, EveryDialogGivesBackTheTopicItFoundHoweverDeep) {
    HelpContext h;
    h.set_help_id(26);  // the session
    h.set_help_id(39);  // a dialog
    h.change_help_id(40);  // its second question: no new level
    h.set_help_id(21);  // a message inside it
    h.set_help_id(16);  // and something inside that
    EXPECT_EQ(h.help_id, 16);
    // Four resets answer the four set_help_id calls. 39 is missing from the list because
    // change_help_id wrote 40 over it before the next level saved it.
    for (int want : {21, 40, 26, 0}) {
        h.reset_help_id();
        EXPECT_EQ(h.help_id, want);
    }
    h.reset_help_id();  // nothing left open: the topic stays
    EXPECT_EQ(h.help_id, 0);
    EXPECT_EQ(h.depth(), 0u);
}

// The memory is bounded: past the limit the oldest topics are given up, so a dialog that leaves
// without a reset costs old levels and not the recent ones.
TEST(HelpContext, CallersThatNeverResetCannotGrowTheMemoryWithoutEnd) {
    HelpContext h;
    for (int i = 0; i < 100000; ++i) h.set_help_id(i % 57);
    EXPECT_LE(h.depth(), 64u);
    h.reset_help_id();
    // The last call sets 99999 % 57 = 21, the one before it 99998 % 57 = 20, so one reset must
    // give 20.
    EXPECT_EQ(h.help_id, (100000 - 2) % 57) << "the most recent topics are the ones kept";
}

// The stored file is cut up at line feeds and separators, so no encoded character may look like
// either. Setting bit 0 in every code rules out the line feed, which is 10 and even.
TEST(HelpFile, TheSubstitutionNeverStoresALineFeedOrASeparatorAndReversesExactly) {
    std::set<int> stored;
    for (int c = 0; c < 128; ++c) {
        const uint8_t b = hf::encode(uint8_t(c));
        EXPECT_EQ(b & 1, 1) << c;
        EXPECT_NE(b, '\n');
        EXPECT_NE(b, hf::kSeparator);
        EXPECT_EQ(hf::decode(b), c);
        // A set keeps equal bytes once, so 128 entries mean that no two characters share a code.
        // As all of the codes are odd, they use up every odd byte value, and none is free for
        // another mark.
        stored.insert(b);
    }
    EXPECT_EQ(stored.size(), 128u) << "one byte per character";
}

// The errors the builder reports, by line, and what it accepts.
TEST(HelpFile, TheBuilderRefusesWhatThePanelCannotShow) {
    // Each refused source must give exactly one error, so a fault may not set off others: the text
    // under the bad "=== 100" header is not also reported as outside a topic, and of the two bytes
    // of the accented letter only the first, 195, is named. The "ok" lines leave the topic some
    // text besides the refused line.
    const struct {
        const char* source;
        const char* error;  // nullptr: accepted
    } cases[] = {
        {"; comment\n=== 0 Title\ntext\n", nullptr},
        {"=== 0 Title\nldaa #$41\n", nullptr},
        {"=== 0 A #1\nok\n", "line 1: a title of 1 to 40 characters, without markers, must follow the number"},
        {"=== 0 Title\n{x}\nok\n", "line 2: the character '{' cannot be shown"},
        {"=== 0 Title\na @ b\nok\n", "line 2: the character '@' cannot be shown"},
        {"=== 0 Title\na ~ b\nok\n", "line 2: the character '~' cannot be shown"},
        {"=== 0 Title\ncaf\xc3\xa9\nok\n", "line 2: the character code 195 cannot be shown"},
        {"=== 0 Title\na `b c\nok\n", "line 2: a highlight (back-quote) is not closed on its line"},
        {"=== 100 Title\ntext\n", "line 1: a topic number from 0 to 99 must follow ==="},
        {"=== x Title\ntext\n", "line 1: a topic number from 0 to 99 must follow ==="},
        {"=== 3\ntext\n", "line 1: a title of 1 to 40 characters, without markers, must follow the number"},
        {"=== 1 A\nx\n=== 1 B\ny\n", "line 3: topic 1 is given twice"},
        {"=== 0 Title\n\n---\n\n", "line 1: the topic has no text"},
        {"stray\n=== 0 Title\ntext\n", "line 1: text outside a topic"},
        {"=== 0 Title\nabcdefghijabcdefghijabcdefghijabcdefghijabcdefgh\nok\n",
         "line 2: a word is too long for the panel"},
    };
    for (const auto& c : cases) {
        const hf::Source src = hf::parse_source(c.source);
        if (!c.error) {
            // The message after << is evaluated only when the check fails, and then the list has
            // an entry, so front() is not called on an empty list.
            EXPECT_TRUE(src.errors.empty()) << c.source << src.errors.front();
            continue;
        }
        // ASSERT rather than EXPECT: the next line reads errors[0], which needs an entry to be
        // there.
        ASSERT_EQ(src.errors.size(), 1u) << c.source;
        EXPECT_EQ(src.errors[0], c.error);
    }
}

// A page of text one line longer than the panel's page (six lines where more follows, seven at
// the topic's end) would leave that line alone on a page of its own: korvu-mkhlp refuses it.
// Longer pages are shown as they wrap, a page after another.
TEST(HelpFile, ALineLeftAloneOnAPageIsFound) {
    const std::string wide = "words words words words words words words words words words\n";  // two lines
    const struct {
        std::string source;
        const char* spill;  // nullptr: none
    } cases[] = {
        {"=== 0 T\n" + wide + "2\n3\n4\n5\n6\n---\nnext\n",
         "line 1: page 1 of the topic leaves its last line alone on a page"},
        {"=== 0 T\nfirst\n---\n" + wide + "2\n3\n4\n5\n6\n", nullptr},  // seven on the last page
        {"=== 0 T\nfirst\n---\n" + wide + "2\n3\n4\n5\n6\n7\n", nullptr},  // eight at the end: six and two
        {"=== 0 T\n" + wide + wide + wide + "---\nnext\n", nullptr},       // six: it fits
        {"=== 0 T\n" + wide + wide + wide + wide + "---\nnext\n", nullptr},  // eight: six and two
        {"=== 0 T\nfirst\n---\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n---\nlast\n",
         "line 1: page 2 of the topic leaves its last line alone on a page"},  // six, six, one
    };
    for (const auto& c : cases) {
        const hf::Source src = hf::parse_source(c.source);
        // A spill is kept apart from the errors: a source with a lonely line still parses without
        // any error.
        EXPECT_TRUE(src.errors.empty()) << c.source;
        if (!c.spill) {
            EXPECT_TRUE(src.spills.empty()) << c.source << src.spills.front();
            continue;
        }
        ASSERT_EQ(src.spills.size(), 1u) << c.source;
        EXPECT_EQ(src.spills[0], c.spill);
    }
}

// Row lengths include the back-quotes, which are stored but take no cell on the screen. The
// expected rows are therefore the stored ones, markers and all.
TEST(HelpFile, ParagraphsWrapKeyTablesLineUpAndPagesHoldSixLines) {
    const hf::Source src = hf::parse_source(
        "=== 2 Keys\n"
        "A paragraph written as one line is wrapped at blanks to fit the panel, `highlight and all`.\n"
        "`F2`\tsteps one instruction and shows it in the code window\n"
        "`F10`\tleaves\n"
        "a\n\nb\n---\n\nf\n");
    ASSERT_TRUE(src.errors.empty()) << src.errors.front();
    const hf::Topic& t = src.topics.at(2);
    // The first page is full with six rows: two of the paragraph, two for F2, one for F10 and one
    // for "a". The blank line before "b" falls on the break and is shown on neither page.
    ASSERT_EQ(t.pages.size(), 3u);
    // The descriptions start five cells in: F10 takes three cells and two blanks, F2 two cells and
    // three blanks. The continuation row is indented by the same five, although the rows with keys
    // hold two more bytes for their back-quotes.
    EXPECT_EQ(t.pages[0], (std::vector<std::string>{
                              "A paragraph written as one line is wrapped at",
                              "blanks to fit the panel, `highlight and all`.",
                              "`F2`   steps one instruction and shows it in",
                              "     the code window",
                              "`F10`  leaves",
                              "a"}));
    EXPECT_EQ(t.pages[1], (std::vector<std::string>{"b"})) << "the blank line at the page's end goes";
    EXPECT_EQ(t.pages[2], (std::vector<std::string>{"f"})) << "blank lines at a page's start go";
    // The same seven lines are split or kept whole by what follows them: before the "---" they
    // become six and one, at the end of the topic they stay on one page. That makes three pages
    // from two written ones.
    const hf::Source seven = hf::parse_source("=== 0 T\n1\n2\n3\n4\n5\n6\n7\n---\n1\n2\n3\n4\n5\n6\n7\n");
    ASSERT_TRUE(seven.errors.empty());
    ASSERT_EQ(seven.topics[0].pages.size(), 3u) << "six lines a page where more follows";
    EXPECT_EQ(seven.topics[0].pages[1].size(), 1u);
    EXPECT_EQ(seven.topics[0].pages[2].size(), 7u) << "the last page has no \"PgDn for more...\" to make room for";
    // Six times "words " is 36 bytes and the highlight with both its back-quotes 9, so the first
    // row has 45. The closing back-quote added at the break is part of the row's length.
    const hf::Source lit = hf::parse_source("=== 0 T\nwords words words words words words `lit lit lit lit lit`\n");
    ASSERT_TRUE(lit.errors.empty());
    EXPECT_EQ(lit.topics[0].pages[0], (std::vector<std::string>{
                                          "words words words words words words `lit lit`",
                                          "`lit lit lit`"}))
        << "a highlight open at a break is closed and opened again";
    // A highlight that opens in the last word that fits: its closing back-quote needs room too.
    const hf::Source edge = hf::parse_source("=== 0 T\n" + std::string(40, 'x') + " `abcd efgh`\n");
    ASSERT_TRUE(edge.errors.empty());
    // The 40 x, a blank and "`abcd" make 46 bytes, and a break after them adds a back-quote for
    // 47. Where the break falls is left open here; only the limit on each stored row is checked.
    for (const auto& line : edge.topics[0].pages[0]) EXPECT_LE(line.size(), hf::kLineBytes) << line;
}

// Topic texts as stored in the file, markers included, before the substitution.
std::string raw_file(const std::vector<std::string>& topics) {
    // A topic has no number in the file: its place does the numbering, so topic 0 is the text
    // after the first separator. The separators go in as they are, outside the encoding, and an
    // empty string gives two of them side by side, a topic without text.
    std::string out = hf::encode_text("header\n");
    for (const std::string& t : topics) out += hf::kSeparator + hf::encode_text(t);
    return out;
}

std::string lines(int first, int last) {
    std::string s;
    for (int i = first; i <= last; ++i) s += "line " + std::to_string(i) + (i == last ? "}" : "") + "\n";
    return s;
}

// Runs the panel against scripted keys and keeps what each presented screen shows in the panel's
// area. A test pushes its keys, calls open() and then reads the pages with panels() and prow().
struct HelpPanelTest : UiFixture {
    std::vector<std::string> frames;  // the panel rows of every screen presented, as text
    HelpPanelTest() {
        be.mouse = false;
        // A test that puts its own function here replaces this one, and frames and panels() then
        // stay empty for it.
        be.on_present = [this](const platform::Screen& s) {
            std::string f;
            for (int r = HelpPanel::kTop; r < HelpPanel::kTop + HelpPanel::kRows; ++r) {
                for (int c = HelpPanel::kLeft; c < HelpPanel::kLeft + HelpPanel::kCols; ++c)
                    f += char(s.visible(r, c).ch);
                // The line feed makes every row kCols + 1 characters long, which prow() counts on.
                f += '\n';
            }
            frames.push_back(f);
        };
    }
    // The frames that show the panel.
    std::vector<std::string> panels() const {
        // Counts presented screens, not different pages: a size of 1 in the tests also means that
        // the panel was presented only once.
        std::vector<std::string> out;
        for (const auto& f : frames)
            if (f.find(" KORVU: Help Screen ") != std::string::npos) out.push_back(f);
        return out;
    }
    // Row r of the panel in frame f.
    static std::string prow(const std::string& f, int r) {
        // A row is 51 cells, two of frame and 49 inside, and a line feed, so row 3 starts at 3 *
        // 52 = 156.
        return f.substr(std::size_t(r) * (HelpPanel::kCols + 1), HelpPanel::kCols);
    }
    // The call comes back only when a key has closed the panel, so the keys for it must be in the
    // script first. Clearing the frames keeps an earlier opening out of panels().
    void open(int id) {
        frames.clear();
        ui.help_panel.open_help_panel(id);
    }
};

TEST_F(HelpPanelTest, WithoutAHelpFileEveryTopicSaysSoAndAnyKeyClosesIt) {
    EXPECT_FALSE(ui.help_panel.log_help_file("no-such-dir/korvu.hlp"));
    be.push_key(key::of_char('x'));
    open(26);
    const auto p = panels();
    ASSERT_EQ(p.size(), 1u);
    // 17 blanks, the 18 characters of the message and 14 blanks fill the 49 cells between the two
    // sides.
    EXPECT_EQ(prow(p[0], 1), "\xba" + std::string(17, ' ') + "No help available!" + std::string(14, ' ') + "\xba");
    EXPECT_EQ(prow(p[0], 9).find("PgDn"), std::string::npos);
    EXPECT_TRUE(be.script_empty());
}

TEST_F(HelpPanelTest, ATopicOfSevenLinesFitsOnePageAndAnyKeyClosesIt) {
    // In a topic as stored, "#" ends the title, "{" begins the text and "}" ends it.
    ui.help_panel.index(raw_file({"Seven#\n{" + lines(1, 7)}));
    be.push_key(key::pgdn);  // there is no more: PgDn closes like any key
    open(0);
    const auto p = panels();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NE(prow(p[0], 1).find("Seven"), std::string::npos);
    EXPECT_EQ(prow(p[0], 2), "\xba" + std::string(49, ' ') + "\xba") << "row 2 stays blank";
    // Text begins in column 2 of row 3, after the frame and a blank, so row r holds line r - 2.
    // The two blanks at the end of the compared part make sure that nothing follows the number.
    for (int r = 3; r <= 9; ++r) EXPECT_EQ(prow(p[0], r).substr(0, 10), "\xba line " + std::to_string(r - 2) + "  ");
    EXPECT_TRUE(be.script_empty());
}

TEST_F(HelpPanelTest, TenLinesShowSevenThenTheTitleAgainAndTheOtherThree) {
    // The text has no page mark, so the split after seven lines is the panel's own: rows 3 to 9
    // are full and three lines remain.
    ui.help_panel.index(raw_file({"Ten#\n{" + lines(1, 10)}));
    be.push_key(key::pgdn);
    be.push_key(key::of_char('x'));
    open(0);
    const auto p = panels();
    ASSERT_EQ(p.size(), 2u);
    EXPECT_NE(prow(p[0], 9).find("line 7"), std::string::npos);
    // The prompt takes columns 33 to 48 of row 9, the row that also holds the seventh line. A long
    // seventh line would meet it, which is why the builder stops at six where more follows.
    EXPECT_EQ(prow(p[0], 9).substr(33, 16), "PgDn for more...");
    EXPECT_NE(prow(p[1], 1).find("Ten"), std::string::npos);
    EXPECT_NE(prow(p[1], 3).find("line 8"), std::string::npos);
    EXPECT_NE(prow(p[1], 5).find("line 10"), std::string::npos);
    EXPECT_EQ(prow(p[1], 6), "\xba" + std::string(49, ' ') + "\xba");
    EXPECT_EQ(prow(p[1], 9).find("PgDn"), std::string::npos);
}

TEST_F(HelpPanelTest, APageMarkEndsThePageAndAnotherKeyThanPgDnCloses) {
    // "@" ends a page early, after three of the seven rows here, and the text goes on after it.
    ui.help_panel.index(raw_file({"Marked#\n{line 1\nline 2\nline 3@\n" + lines(4, 5)}));
    be.push_key(key::esc);
    open(0);
    const auto p = panels();
    ASSERT_EQ(p.size(), 1u) << "Esc at \"PgDn for more...\" closes the panel";
    EXPECT_NE(prow(p[0], 5).find("line 3"), std::string::npos);
    // The rows left over stay blank, and the prompt keeps its place in row 9 however short the
    // page is.
    EXPECT_EQ(prow(p[0], 6), "\xba" + std::string(49, ' ') + "\xba");
    EXPECT_EQ(prow(p[0], 9).substr(33, 16), "PgDn for more...");
}

TEST_F(HelpPanelTest, HighlightsTitleColoursAndTheInnerEdge) {
    ui.help_panel.index(raw_file({"T#\n{plain `lit` plain\r\n" + std::string(60, 'w') + "\nldaa #1}\n"}));
    be.push_key(key::of_char('x'));
    platform::Screen seen;
    // Keeps the last screen that has the panel's corner, 201 (╔), in place. Closing the panel
    // presents the screen underneath, and without the test that one would overwrite the copy.
    be.on_present = [&](const platform::Screen& s) {
        if (s.at(HelpPanel::kTop, HelpPanel::kLeft).ch == 201) seen = s;
    };
    open(0);
    auto cell = [&](int r, int c) { return seen.at(HelpPanel::kTop + r, HelpPanel::kLeft + c); };
    EXPECT_EQ(cell(1, 26).ch, 'T');
    EXPECT_EQ(cell(1, 26).attr, colors.window_hi_lite);
    // The back-quotes switch the colour and take no cell: "plain " fills columns 2 to 7, "lit" 8
    // to 10, and the second "plain" 12 to 16.
    EXPECT_EQ(cell(3, 2).attr, colors.window_character_colors);
    EXPECT_EQ(cell(3, 8).ch, 'l');
    EXPECT_EQ(cell(3, 8).attr, colors.window_hi_lite);
    EXPECT_EQ(cell(3, 12).attr, colors.window_character_colors);
    EXPECT_EQ(cell(3, 16).ch, 'n');
    EXPECT_EQ(cell(3, 17).ch, ' ') << "the carriage return takes no cell";
    // 60 characters: the reader takes 49 a line, the rest goes on the next row; neither
    // line reaches the frame.
    EXPECT_EQ(cell(4, 49).ch, 'w');
    // Columns 2 to 49 have room for 48 characters and column 50 is the frame. Of the 60, the first
    // piece takes 49 and shows 48, and the 11 left fill columns 2 to 12 of the next row.
    EXPECT_EQ(cell(4, 50).ch, 186);
    EXPECT_EQ(cell(5, 2).ch, 'w');
    EXPECT_EQ(cell(5, 12).ch, 'w');
    EXPECT_EQ(cell(5, 13).ch, ' ');
    // "ldaa " takes columns 2 to 6, so the sign is in column 7. "#" ends a title only; after "{"
    // it is an ordinary character.
    EXPECT_EQ(cell(6, 7).ch, '#') << "in the text a number sign is shown";
    EXPECT_EQ(cell(3, 2).ch, 'p') << "and does not send the text back to the first row";
    EXPECT_EQ(cell(0, 15).ch, ' ');
    EXPECT_EQ(cell(0, 16).ch, 'K');
    EXPECT_EQ(cell(0, 16).attr, colors.window_frame);
    EXPECT_EQ(cell(10, 15).ch, 181);
    EXPECT_EQ(cell(10, 35).ch, 198);
}

TEST_F(HelpPanelTest, TopicsPastTheEndOrWithoutTextHaveNoHelpAndATopicStopsAtTheNext) {
    // Topic 1 is the empty string, so topic 2 must still be found at its own number and not move
    // down by one.
    ui.help_panel.index(raw_file({"Zero#\n{zero\n", "", "Two#\n{two}\n"}));
    EXPECT_TRUE(ui.help_panel.has_topic(0));
    EXPECT_FALSE(ui.help_panel.has_topic(1)) << "nothing between two separators";
    EXPECT_TRUE(ui.help_panel.has_topic(2));
    // One inside the file but empty, one just past its last topic, then numbers far outside and a
    // negative one: each must open the message page and not read beyond the index.
    for (int id : {1, 3, 56, 99, 100, 65535, -1}) {
        EXPECT_FALSE(ui.help_panel.has_topic(id)) << id;
        be.push_key(key::of_char('x'));
        open(id);
        ASSERT_EQ(panels().size(), 1u) << id;
        EXPECT_NE(prow(panels()[0], 1).find("No help available!"), std::string::npos) << id;
    }
    be.push_key(key::of_char('x'));
    open(0);  // no "}": the topic ends at the next separator, not in the next topic's text
    const auto p = panels();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NE(prow(p[0], 3).find("zero"), std::string::npos);
    EXPECT_EQ(prow(p[0], 4), "\xba" + std::string(49, ' ') + "\xba");
}

// The source gives topics 1 and 3 only. As the reader numbers topics by their place, build() must
// leave empty places for 0 and 2, or "Third" would open under another number.
TEST_F(HelpPanelTest, BuilderAndReaderRoundTrip) {
    const hf::Source src = hf::parse_source(
        "=== 1 First topic\nOne line of `text`.\n=== 3 Third\n"
        "1\n2\n3\n4\n5\n6\n7\n8\n");
    ASSERT_TRUE(src.errors.empty());
    ui.help_panel.index(hf::build(src.topics));
    EXPECT_FALSE(ui.help_panel.has_topic(0));
    EXPECT_FALSE(ui.help_panel.has_topic(2));
    be.push_key(key::of_char('x'));
    open(1);
    auto p = panels();
    ASSERT_EQ(p.size(), 1u);
    EXPECT_NE(prow(p[0], 1).find("First topic"), std::string::npos);
    EXPECT_EQ(prow(p[0], 3).substr(0, 22), "\xba One line of text.   ");
    be.push_key(key::pgdn);
    be.push_key(key::of_char('x'));
    open(3);
    p = panels();
    // Eight lines at the end of a topic are more than the seven of a last page, so the builder
    // splits them into six and two. Its page mark makes the panel stop at six, where its own limit
    // would be seven.
    ASSERT_EQ(p.size(), 2u) << "six lines a page";
    EXPECT_EQ(prow(p[0], 8).substr(0, 4), "\xba 6 ");
    // The frame and 32 blanks reach up to column 33, where the prompt starts.
    EXPECT_EQ(prow(p[0], 9).substr(0, 33), "\xba" + std::string(32, ' ')) << "no text under PgDn";
    EXPECT_EQ(prow(p[0], 9).substr(33, 16), "PgDn for more...");
    EXPECT_NE(prow(p[1], 1).find("Third"), std::string::npos);
    EXPECT_EQ(prow(p[1], 3).substr(0, 4), "\xba 7 ");
    EXPECT_EQ(prow(p[1], 4).substr(0, 4), "\xba 8 ");
}

TEST_F(HelpPanelTest, ThePanelPutsBackTheScreenTheCursorAndThePointer) {
    ui.help_panel.index(raw_file({"T#\n{text}\n"}));
    screen().blanked = false;
    for (int r = 0; r < platform::kRows; ++r)
        for (int c = 0; c < platform::kCols; ++c) screen().put(r, c, uint8_t('a' + (r + c) % 26), uint8_t(r + c));
    screen().cursor = {12, 30, 6, 7};
    screen().pointer = {true, 3, 3};
    ui.con.attr = 0x5A;
    // A copy, taken before the panel opens, as screen() goes on changing underneath.
    const platform::Screen before = screen();
    be.push_key(key::of_char('x'));
    open(0);
    ASSERT_EQ(panels().size(), 1u);
    // The whole screen is compared and not only the panel's area, which also catches anything
    // written outside the frame.
    for (int r = 0; r < platform::kRows; ++r)
        for (int c = 0; c < platform::kCols; ++c) ASSERT_EQ(screen().at(r, c), before.at(r, c)) << r << "," << c;
    EXPECT_EQ(screen().cursor.start, 6);
    EXPECT_EQ(screen().cursor.row, 12);
    EXPECT_TRUE(screen().pointer.shown);
    EXPECT_EQ(ui.con.attr, 0x5A);
    EXPECT_EQ(frames.back().find("Help Screen"), std::string::npos) << "the screen as it was is presented again";
}

TEST_F(HelpPanelTest, F1AtAnyKeyWaitOpensThePanelAndTheWaitGoesOn) {
    // Four empty topics put the text at number 4, the topic set on the next line and the one F1
    // has to open.
    ui.help_panel.index(raw_file({"", "", "", "", "Start address#\n{help text}\n"}));
    ui.help.set_help_id(4);
    be.push_key(key::f(1));
    be.push_key(key::f(1));  // inside the panel F1 is a key like any other: it closes it
    be.push_key(key::of_char('z'));
    // One call takes all three keys: the first F1 opens the panel, the second closes it, and only
    // "z" comes back to the caller.
    EXPECT_EQ(ui.con.read_key(), key::of_char('z'));
    ASSERT_EQ(panels().size(), 1u);
    EXPECT_NE(prow(panels()[0], 1).find("Start address"), std::string::npos);
    be.push_key(key::of_char('q'));
    EXPECT_EQ(ui.con.read_key(), key::of_char('q')) << "no second panel from the F1 that closed it";
    EXPECT_EQ(panels().size(), 1u);
}

TEST_F(HelpPanelTest, KeysTypedBeforeF1WaitForTheProgramAndThePanelReadsOnlyLaterOnes) {
    ui.help_panel.index(raw_file({"T#\n{text}\n"}));
    be.push_text("ab");  // typed ahead, all in one read
    be.push_key(key::f(1));
    be.push_key(key::of_char('c'));  // closes the panel
    be.push_key(key::of_char('d'));
    std::string got;
    // Three reads use up five keys: F1 and "c" belong to the panel, and "a", "b" and "d" reach the
    // program in the order typed.
    for (int i = 0; i < 3; ++i) got += char(key::chr(ui.con.read_key()));
    EXPECT_EQ(got, "abd");
    EXPECT_EQ(panels().size(), 1u);
}

TEST_F(HelpPanelTest, GoldenHelpPanelOverAScreen) {
    const hf::Source src = hf::parse_source(
        "=== 4 Start address\n"
        "Type the address, in `hexadecimal`, where the program starts, and press `Enter`.\n\n"
        "`Enter` alone starts through the reset vector.\n`Esc` gives up.\n");
    ASSERT_TRUE(src.errors.empty());
    ui.help_panel.index(hf::build(src.topics));
    // Draws a screen for the panel to lie over, so that the golden picture also covers what stays
    // visible around it.
    ui.header();
    ui.mwindow();
    // F1 opens topic 4, Esc closes it and Enter is what read_key returns. By then the panel is
    // gone from the screen, so the picture compared is the one kept in seen.
    be.push_key(key::f(1));
    be.push_key(key::esc);
    be.push_key(key::enter);
    ui.help.set_help_id(4);
    platform::Screen seen;
    be.on_present = [&](const platform::Screen& s) {
        if (s.at(HelpPanel::kTop, HelpPanel::kLeft).ch == 201) seen = s;
    };
    EXPECT_EQ(ui.con.read_key(), key::enter);
    expect_golden("help_panel", seen);
}

// The help file the build makes from the texts in the repository.
std::string built_help_file() {
    // A file that cannot be opened gives an empty string and no error here; the checks on its
    // topics then fail.
    std::ifstream in(std::string(KORVU_BINARY_DIR) + "/korvu.hlp", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The topic numbers the code sets: literal numbers, and named constants of the same file.
std::set<int> topics_the_code_sets() {
    std::set<int> ids;
    // Matches a call whose argument is a single word or number. A declaration such as
    // set_help_id(int id) has two words and is passed over, and so is a call with a longer
    // expression.
    const std::regex call(R"((?:set_help_id|change_help_id)\(\s*([A-Za-z_0-9]+)\s*\))");
    for (const char* folder : {"app", "assembler", "cpu", "loader", "memory", "session", "ui"}) {
        const std::filesystem::path dir = std::filesystem::path(KORVU_SOURCE_DIR) / folder;
        if (!std::filesystem::exists(dir)) continue;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
            if (entry.path().extension() != ".cpp" && entry.path().extension() != ".h") continue;
            std::ifstream in(entry.path());
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            for (std::sregex_iterator it(text.begin(), text.end(), call), end; it != end; ++it) {
                const std::string arg = (*it)[1];
                if (std::isdigit(uint8_t(arg[0]))) {
                    ids.insert(std::stoi(arg));
                    continue;
                }
                std::smatch def;
                // The word boundary keeps a longer name with the same ending from matching, and
                // the name can go into the pattern as it is because it holds only letters, digits
                // and underscores. "kTopic = 12" in the same file gives 12; a name without such a
                // number fails the test, except "id".
                const std::regex named("\\b" + arg + R"(\s*=\s*(\d+))");
                if (std::regex_search(text, def, named)) ids.insert(std::stoi(def[1]));
                else if (arg != "id") ADD_FAILURE() << entry.path() << ": cannot tell the topic " << arg;
            }
        }
    }
    return ids;
}

// The text of topic `id` in the source of the help file, up to the next topic.
std::string topic_source(int id) {
    std::ifstream in(std::string(KORVU_SOURCE_DIR) + "/ui/korvu_help.txt");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The blank after the number keeps topic 4 from matching "=== 41", and the line feed put
    // before it in the search ties the match to the start of a line. The first header therefore
    // needs a line above it in the file.
    const std::string head = "=== " + std::to_string(id) + " ";
    const std::size_t at = text.find("\n" + head);
    if (at == std::string::npos) return {};
    const std::size_t end = text.find("\n=== ", at + 1);
    // Starts at the header itself, which parse_source needs, and leaves out the line feed before
    // the next one. Without a next topic the text runs to the end of the file.
    return text.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
}

// What new users looked for in the help and did not find.
TEST(HelpTexts, TopicsTellWhatTheirScreensDo) {
    struct Case {
        int topic;
        const char* says;
    };
    // The phrases are looked for byte by byte in the source, so each must stand on one line there:
    // breaking a line inside a phrase fails the test just as rewording it does.
    const Case cases[] = {
        {0, "`Esc` ends KORVU"},                      // the question when there is no KORVU.CFG
        {0, "`Enter` opens the configuration menu"},
        {11, "up to 255 characters"},                // the name's limit
        {12, "the viewer shows the rest of its page and ends"},
        {17, "tilde"},
        {31, "has no letter: move the highlight to it and press `Enter`"},
        {41, "32 bytes"},
        {45, "`=` or `Enter` gives the result"},
        {45, "After a result an operator goes on from it"},
        {58, "options for your editor or assembler"},   // the options prompt of its own
        {22, "a step over (`F5`) does not stop at one inside the call"},
        {49, "runs to its own RTS"},                     // not to the first RTS of a nested call
        {49, "breakpoints inside it are reported and passed"},
        {26, "PC: the next instruction"},               // the register window's PC
        {3, "its memory over the program's bytes"},     // a restored session's images win
        {26, "While a program runs, `Alt-S` and `Alt-Z` act and the run goes on"},
        {3, "A clock not above 0 or above the configuration's highest is replaced by the default"},
        {29, "A run is not paced to the chip's speed"},
        {55, "`Enter` alone saves to korvu.sav"},
    };
    for (const Case& c : cases)
        EXPECT_NE(topic_source(c.topic).find(c.says), std::string::npos) << "topic " << c.topic << ": " << c.says;
    // These would also pass for a topic that is missing, as its text is empty. The table above
    // asks for a phrase in each of 41, 22 and 31, so a missing one fails there.
    EXPECT_EQ(topic_source(41).find("16 bytes"), std::string::npos);
    EXPECT_EQ(topic_source(22).find("step over stops"), std::string::npos);
    EXPECT_EQ(topic_source(31).find("`Enter` on"), std::string::npos);
}

// Every key of the README's table of session keys has its line on the simulator screen's help
// pages (a key is highlighted there, alone or in a group such as `Ctrl-F1 Alt-F1`).
TEST(HelpTexts, EverySessionKeyOfTheReadmeIsOnTheSimulatorScreensPages) {
    std::ifstream in(std::string(KORVU_SOURCE_DIR) + "/README.md");
    const std::string readme((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t table = readme.find("Keys in a session:\n");
    ASSERT_NE(table, std::string::npos);
    std::set<std::string> readme_keys;
    std::istringstream rows(readme.substr(table));
    std::string row;
    // Drops the heading, which does not begin with "|" and would end the loop below at once.
    std::getline(rows, row);
    while (std::getline(rows, row) && (row.empty() || row[0] == '|')) {
        if (row.empty() || row.starts_with("| key") || row.starts_with("|---")) continue;
        // The first " | " ends the first cell, since the row's opening "|" has no blank before it.
        // In "| F1 | help |" it is at 4, so two characters from position 2 give "F1".
        std::string cell = row.substr(2, row.find(" | ") - 2);
        for (char& c : cell)
            if (c == '/' || c == ',') c = ' ';
        std::istringstream words(cell);
        for (std::string w; words >> w;)
            if (w != "or") readme_keys.insert(w);
    }
    // With a table that was not understood the set would be empty or small, and the loop at the
    // end would pass without checking much.
    ASSERT_GT(readme_keys.size(), 40u) << "the table was read";

    // Goes through the builder so that the keys come from the finished pages, where a highlight
    // broken between rows is closed and opened again. Each back-quote thus has its partner in the
    // same row.
    const hf::Source src = hf::parse_source(topic_source(26));
    ASSERT_TRUE(src.errors.empty()) << src.errors.front();
    std::set<std::string> help_keys;
    for (const auto& page : src.topics.at(26).pages)
        for (const std::string& line : page)
            for (std::size_t at = line.find('`'); at != std::string::npos; at = line.find('`', at + 1)) {
                const std::size_t end = line.find('`', at + 1);
                std::istringstream words(line.substr(at + 1, end - at - 1));
                for (std::string w; words >> w;) help_keys.insert(w);
                // Moves to the closing back-quote, so that the loop's next search finds the
                // following opening one and the plain text between two highlights is not taken for
                // a key.
                at = end;
            }
    for (const std::string& k : readme_keys) EXPECT_TRUE(help_keys.contains(k)) << k << " has no line in help";
}

TEST(HelpTexts, EveryTopicHasTextAndSoDoesEveryTopicTheCodeSets) {
    // Asks only which topics have text and opens no panel, so it needs neither the fixture nor any
    // scripted keys.
    platform::HeadlessBackend be;
    platform::Platform plat(be);
    HelpPanel panel(plat, test_colors());
    panel.index(built_help_file());
    for (int id = 0; id <= 56; ++id) EXPECT_TRUE(panel.has_topic(id)) << "topic " << id << " has no text";
    // The reader takes a line in pieces of 49 bytes: a longer one would spill onto a row of its own.
    const std::string file = built_help_file();
    for (std::size_t at = 0, end; at < file.size(); at = end + 1) {
        // Encoded characters are never a line feed, so each one found is a real line end. For a
        // last line without one, find gives npos, the largest value, and min turns it into the
        // file's size.
        end = std::min(file.find('\n', at), file.size());
        // The + 1 counts the line feed: 48 characters and their line feed just fill a piece of 49.
        EXPECT_LE(end - at + 1, hf::kPiece) << "a stored line of the help file is too long";
    }
    const std::set<int> used = topics_the_code_sets();
    // Two topics known to be set in the code guard the loop below, which would pass with nothing
    // checked if the search had found no calls.
    EXPECT_TRUE(used.contains(26) && used.contains(48)) << "the search found the code's topics";
    for (int id : used) EXPECT_TRUE(panel.has_topic(id)) << "topic " << id << " is set in the code but has no text";
}

}  // namespace
}  // namespace korvu::ui::test
