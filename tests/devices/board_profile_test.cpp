// Board profiles: every setting read, a faulty profile refused whole with its line and column,
// bundled boards found by name and listed, and every board KORVU bundles usable as it stands.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "devices/board_files.h"
#include "devices/board_profile.h"

namespace korvu::devices {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own with the files its profiles name, since a profile is refused
// when a file it names is missing.
class BoardProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep tests that run at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() / ("korvu_board_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that was cut short may have left a folder of this name, and process ids come round
        // again.
        fs::remove_all(dir_);
        fs::create_directories(dir_ / "boards");
        write("rom.bin", "\x01\x02");
        write("monitor.s19", "S1051000AABB94\n");
        write("answers.txt", "");
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& text) {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is returned. Binary mode keeps the bytes as given.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }
    std::string in_dir(const std::string& name) const { return (dir_ / name).string(); }
    // The error of a profile that must be refused, after checking it left `out` alone.
    std::string refusal(const std::string& text) {
        BoardProfile out;
        // A parser that filled `out` as it went and then met the faulty line would lose this
        // marker or leave entries in the lists, and fail here even with the right error text.
        out.description = "untouched";
        std::string error;
        EXPECT_FALSE(parse_board_profile(text, dir_.string(), out, error)) << text;
        EXPECT_EQ(out.description, "untouched") << text;
        EXPECT_TRUE(out.devices.empty() && out.external.empty() && out.pins.empty()) << text;
        return error;
    }
    fs::path dir_;
};

TEST_F(BoardProfileTest, EverySettingIsRead) {
    // The spelling varies on purpose: a key with a capital and blanks around it, hexadecimal with
    // and without '$', pin names in small letters, one line ending in CR LF. The '#' in "no.#1"
    // stays because it follows no blank, while the one after the blanks starts a comment.
    const std::string text =
        "# a board with everything\n"
        "  Description = A test board, no.#1   # the comment goes\n"
        "config=$0d\n"
        "mode=expanded\n"
        "clock=4.9152\n"
        "image=monitor.s19\n"
        "map=C000-DFFF=ram\r\n"
        "map=$E000-$FFFF=rom:rom.bin\n"
        "wire=oc5-xirq\n"
        "jumper=PE0=1\n"
        "pullup=PD2\n"
        "pulldown=pc7\n"
        "device=lcd16x2@B5F0\n"
        "device=script@spi:file=answers.txt\n"
        "\n"
        "program=" + in_dir("monitor.s19") + "\n";
    BoardProfile b;
    std::string error;
    ASSERT_TRUE(parse_board_profile(text, dir_.string(), b, error)) << error;
    EXPECT_EQ(b.description, "A test board, no.#1");
    EXPECT_EQ(b.config, 0x0D);
    EXPECT_EQ(b.mode, ChipMode::expanded);
    ASSERT_TRUE(b.clock);
    // Compared as floats with a small tolerance, as 4.9152 has no exact binary form.
    EXPECT_FLOAT_EQ(*b.clock, 4.9152f);
    // The profile names plain "monitor.s19"; what comes back is joined to the folder passed to the
    // parser, so it does not depend on the working directory. The program's path is already
    // absolute and stays the same.
    EXPECT_EQ(b.images, std::vector<std::string>{in_dir("monitor.s19")});
    // The sizes are asserted, not just expected, because the lines below index into the list.
    ASSERT_EQ(b.external.size(), 2u);
    EXPECT_EQ(b.external[0], (ExternalRange{0xC000, 0xDFFF, false, ""}));
    EXPECT_EQ(b.external[1], (ExternalRange{0xE000, 0xFFFF, true, in_dir("rom.bin")}));  // from the profile's folder
    EXPECT_TRUE(b.oc5_xirq);
    // Jumpers and resistors share one list in the order of their lines. A pullup is stored with
    // the value 1 and a pulldown with 0, while a jumper keeps the value it was given.
    ASSERT_EQ(b.pins.size(), 3u);
    EXPECT_EQ(pin_name(b.pins[0].pin), "PE0");
    EXPECT_EQ(b.pins[0].value, 1);
    EXPECT_EQ(pin_name(b.pins[1].pin), "PD2");
    EXPECT_EQ(b.pins[1].value, 1);
    EXPECT_EQ(pin_name(b.pins[2].pin), "PC7");
    EXPECT_EQ(b.pins[2].value, 0);
    EXPECT_EQ(b.devices, (std::vector<std::string>{"lcd16x2@B5F0", "script@spi:file=" + in_dir("answers.txt")}));
    EXPECT_EQ(b.program, in_dir("monitor.s19"));
}

TEST_F(BoardProfileTest, AnEmptyProfileIsTheBareChip) {
    BoardProfile b;
    std::string error;
    // The folder may be empty here, as no setting names a file to look up in it.
    ASSERT_TRUE(parse_board_profile("# nothing\n\n   \n", "", b, error)) << error;
    EXPECT_FALSE(b.config || b.mode || b.clock || b.oc5_xirq);
    EXPECT_TRUE(b.images.empty() && b.external.empty() && b.devices.empty() && b.program.empty());
}

TEST_F(BoardProfileTest, AFaultyProfileIsRefusedWholeWithItsLineAndColumn) {
    // Lines and columns count from 1, with blanks, comments and empty lines included: in "  mode =
    // turbo" the value starts at column 10, and after the six letters of "config" the missing "="
    // is reported at column 7. The members are std::string because some rows contain the test's
    // folder, and because the last row holds a NUL byte: its length is given explicitly, as a
    // plain C string would end at that byte.
    const struct {
        std::string text, error;
    } rows[] = {
        {"colour=red", "line 1, column 1: unknown setting \"colour\""},
        {"config", "line 1, column 7: expected \"=\" after \"config\""},
        {"clock 2", "line 1, column 7: expected \"=\" after \"clock\""},
        {"description=", "line 1, column 13: description= needs a value"},
        {"mode=   # none", "line 1, column 9: mode= needs a value"},
        {"config=0G", "line 1, column 8: config is a hexadecimal byte (such as 0F), not \"0G\""},
        {"config=42", "line 1, column 8: CONFIG 42 places no EEPROM this chip knows"},
        {"  mode = turbo", "line 1, column 10: mode is single, expanded, bootstrap or test, not \"turbo\""},
        {"clock=0", "line 1, column 7: clock is the E-clock in MHz, above 0 and at most 1000, not \"0\""},
        {"clock=2MHz", "line 1, column 7: clock is the E-clock in MHz, above 0 and at most 1000, not \"2MHz\""},
        {"clock=2\n# again\nclock=8", "line 3, column 1: clock is given twice"},
        {"image=missing.s19", "line 1, column 7: no file " + (dir_ / "missing.s19").string()},
        {"program=" + dir_.string(), "line 1, column 9: no file " + dir_.string()},  // a folder is no program
        {"mode=expanded\nmap=C000-BFFF=ram", "line 2, column 5: map \"C000-BFFF=ram\": the range ends before it starts"},
        {"mode=expanded\nmap=C000-DFFF=rom:none.bin", "line 2, column 5: no file " + (dir_ / "none.bin").string()},
        {"mode=expanded\nmap=C000-DFFF=ram\nmap=D000-E000=ram",
         "line 3, column 5: D000-E000=ram overlaps C000-DFFF=ram"},
        // The mode may come after the map; a board without the expanded bus cannot have one.
        {"map=C000-DFFF=ram\nmode=single",
         "line 1, column 5: map needs mode=expanded or mode=test: only they have the expanded bus"},
        {"wire=OC4-XIRQ", "line 1, column 6: the one wire a board has is OC5-XIRQ, not \"OC4-XIRQ\""},
        {"jumper=PB0=1", "line 1, column 8: jumper \"PB0=1\": PB0 is an output: only the program drives it"},
        {"jumper=PORTC=FF", "line 1, column 8: a jumper ties an input pin (such as PE0=1), not \"PORTC=FF\""},
        {"jumper=PE0", "line 1, column 8: jumper \"PE0\": expected PIN=0|1 or PORTx=HEX"},
        {"pullup=PORTC", "line 1, column 8: a resistor pulls an input pin (such as PD2), not \"PORTC\""},
        {"pulldown=XIRQ", "line 1, column 10: a resistor pulls an input pin (such as PD2), not \"XIRQ\""},
        {"device=lcd", "line 1, column 8: \"lcd\" is not NAME@BUS[:KEY=VALUE,...]"},
        {"device=lcd99x9@C000", "line 1, column 8: no device \"lcd99x9\""},
        {"device=hc595@spi", "line 1, column 8: hc595 needs latch="},
        {"device=script@spi:file=none.txt",
         "line 1, column 8: script: cannot read " + (dir_ / "none.txt").string() + ": No such file or directory"},
        // A part on another's outputs needs that part on an earlier line.
        {"device=lcd20x4@hc595:RS=QE,E=QF,D=QA-QD\ndevice=hc595@spi:latch=PA4",
         "line 1, column 8: lcd20x4@hc595: no hc595 attached before it (give its --device first)"},
        // A good start does not save a profile whose last line is wrong.
        {"description=ok\nconfig=0F\ndevice=lcd16x2@C000\nmode=single\nbogus=1", "line 5, column 1: unknown setting \"bogus\""},
        {std::string("mode=single\nclock=2\0", 21), "line 2, column 8: a NUL byte: this is no board profile"},
    };
    for (const auto& row : rows) EXPECT_EQ(refusal(row.text), row.error) << row.text;
}

// The lines of a board whose LCD hangs on a 74HC595: each device is checked on the devices of
// the lines before it.
TEST_F(BoardProfileTest, APartOnAnotherPartsOutputsFollowsIt) {
    BoardProfile b;
    std::string error;
    ASSERT_TRUE(parse_board_profile("device=hc595@spi:latch=PA4\ndevice=lcd20x4@hc595:RS=QE,E=QF,D=QA-QD\n", "", b, error))
        << error;
    // The device texts are kept word for word and in the order of their lines, which is the order
    // they depend on: the same two lines reversed are among the refused rows above.
    EXPECT_EQ(b.devices, (std::vector<std::string>{"hc595@spi:latch=PA4", "lcd20x4@hc595:RS=QE,E=QF,D=QA-QD"}));
}

TEST_F(BoardProfileTest, ABoardIsFoundByNameInTheDataFoldersOrByItsPath) {
    // Both folders hold a "one.board", so the result shows which folder wins. The faulty profile
    // and the text file are there for the errors and the list further down.
    const fs::path first = dir_ / "first", second = dir_ / "second";
    fs::create_directories(first / "boards");
    fs::create_directories(second / "boards");
    std::ofstream(first / "boards" / "one.board") << "description=the first folder's\n";
    std::ofstream(second / "boards" / "one.board") << "description=hidden by the first\n";
    std::ofstream(second / "boards" / "two.board") << "description=the second folder's\nclock=8\n";
    std::ofstream(second / "boards" / "broken.board") << "clock=fast\n";
    std::ofstream(second / "boards" / "notes.txt") << "not a board\n";
    // The order matters: the folders are searched from first to last, and the first match is
    // taken.
    const std::vector<std::string> dirs = {first.string(), second.string()};

    // One profile serves all the loads below, so that a failed load can be seen to leave the
    // previous good one in place.
    BoardProfile b;
    std::string error;
    ASSERT_TRUE(load_board("one", dirs, b, error)) << error;
    EXPECT_EQ(b.name, "one");
    EXPECT_EQ(b.description, "the first folder's");
    ASSERT_TRUE(load_board("two", dirs, b, error)) << error;
    EXPECT_EQ(b.clock, 8.0f);
    // A path is a file of the user's, whatever the data folders hold.
    const std::string own = write("mine.board", "description=my own\n");
    // The name comes from the file, without its folder and its ".board" ending.
    ASSERT_TRUE(load_board(own, dirs, b, error)) << error;
    EXPECT_EQ(b.name, "mine");
    EXPECT_EQ(b.description, "my own");

    // A bare name is looked up only in the data folders, so the message tells the user how to name
    // a file of their own.
    EXPECT_FALSE(load_board("three", dirs, b, error));
    EXPECT_EQ(error, "no board \"three\" (--board list names the bundled ones; a file of your own is named by its "
                     "path, such as ./three.board)");
    EXPECT_FALSE(load_board("broken", dirs, b, error));
    EXPECT_EQ(error, (second / "boards" / "broken.board").string() +
                         ": line 1, column 7: clock is the E-clock in MHz, above 0 and at most 1000, not \"fast\"");
    EXPECT_FALSE(load_board(in_dir("none.board"), dirs, b, error));
    // Only the start of the message is compared: rfind from position 0 can match nowhere else, and
    // the reason that follows is left open.
    EXPECT_EQ(error.rfind("cannot read " + in_dir("none.board") + ": ", 0), 0u) << error;
    EXPECT_EQ(b.name, "mine");  // left as the last good one

    // The list merges both folders in order of name. "one" appears once, with the description of
    // the folder that wins, "broken" stays in the list with its reason, and "notes.txt" is left
    // out. Names are padded to the longest, here the six letters of "broken", plus two blanks.
    EXPECT_EQ(board_list_text(dirs), "broken  (not usable: " + (second / "boards" / "broken.board").string() +
                                         ": line 1, column 7: clock is the E-clock in MHz, above 0 and at most "
                                         "1000, not \"fast\")\n"
                                         "one     the first folder's\n"
                                         "two     the second folder's\n");
}

// The boards the build puts beside its programs, as they are installed.
TEST(BundledBoards, EveryOneIsUsableAndDescribed) {
    const std::vector<std::string> dirs = {KORVU_BINARY_DIR};
    const auto boards = bundled_boards(dirs);
    std::vector<std::string> names;
    for (const auto& [name, description] : boards) {
        names.push_back(name);
        BoardProfile b;
        std::string error;
        // Expected rather than asserted, so that one faulty board does not hide the faults of
        // those after it.
        EXPECT_TRUE(load_board(name, dirs, b, error)) << error;
        EXPECT_FALSE(b.description.empty()) << name;
        EXPECT_LE(b.description.size(), 100u) << name;  // one line of the list
    }
    // The complete list in its order: adding, removing or renaming a bundled board means changing
    // it here too.
    EXPECT_EQ(names, (std::vector<std::string>{"bare", "cme11", "ct6811", "evb", "evbu"}));
    BoardProfile evb;
    std::string error;
    ASSERT_TRUE(load_board("evb", dirs, evb, error)) << error;
    EXPECT_TRUE(evb.oc5_xirq);
    // A profile that gives no mode counts as test mode here, so the comparison fails instead of
    // reading an empty optional.
    EXPECT_EQ(evb.mode.value_or(ChipMode::test), ChipMode::single);
    // Asserted because the next line takes the first image.
    ASSERT_EQ(evb.images.size(), 1u);
    EXPECT_EQ(fs::path(evb.images[0]).filename(), "buf34.s19");
}

}  // namespace
}  // namespace korvu::devices
