/*
 * Feeds argument lists to parse_cmd_line and checks the CmdLine that comes back: its switches, its
 * values and, when the program is to end at once, its status and exact output. An error gives
 * status 2 with error set, while help and version give status 0 without it. The board tests add a
 * second stage: take_board changes a parsed CmdLine in place, using a board file written to a
 * temporary directory. That stage runs only when parsing has not already asked to exit.
 */
#include "app/cmdline.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <vector>

namespace korvu {
namespace {

// Puts a program path in front as argv[0], the same path the unrecognised-option messages begin
// with. The list is taken by value, so a caller's table row stays as it was. No null pointer
// follows the last argument, so the parser has to stop by the count.
CmdLine run(std::vector<const char*> args) {
    args.insert(args.begin(), "/usr/bin/korvu");
    return parse_cmd_line(int(args.size()), args.data());
}

// The word "stray" belongs to no option, and the parse still goes on to -b, -s and -R without an
// error.
TEST(CmdLine, EachOptionSetsItsSwitchInEitherCase) {
    CmdLine c = run({"-a", "-C", "-g", "-I", "-l", "-M", "-p", "-Q", "stray", "-b", "e000", "-s", "prog", "-R", "old.sav"});
    EXPECT_FALSE(c.exit);
    EXPECT_TRUE(c.run_assembler && c.do_config_menu && c.disable_graphics && c.disable_interrupt_screens &&
                c.no_logo && c.disable_mouse && c.pe_mode && c.quiet_mode);
    EXPECT_TRUE(c.begin_address_set);
    // The address is read as hexadecimal, and start_add_text keeps it as typed, in lower case.
    EXPECT_EQ(c.begin_address, 0xE000);
    EXPECT_EQ(c.start_add_text, "e000");
    EXPECT_TRUE(c.load_S19_file);
    EXPECT_EQ(c.S19_filename, "prog");
    EXPECT_TRUE(c.load_SAV_file);
    EXPECT_EQ(c.restore_filename, "old.sav");

    CmdLine none = run({});
    EXPECT_FALSE(none.exit || none.load_S19_file || none.quiet_mode);
}

TEST(CmdLine, ErrorsEndWithStatus2AndTheirMessage) {
    // The unknown letter is echoed in upper case, so -k gives <-K>. In the second row -z ends the
    // parse before -? can ask for help. A word that starts with a dash is not taken as a value,
    // which is why "-s -l" and "-b -s x" count as values left out. 12345 fails by its length, e0g0
    // by its g.
    const std::pair<std::vector<const char*>, std::string> cases[] = {
        {{"-k"}, "/usr/bin/korvu, Error: Unrecognised command line option <-K>\n"},
        {{"-l", "-z", "-?"}, "/usr/bin/korvu, Error: Unrecognised command line option <-Z>\n"},
        {{"-s"}, "Error:\n\tA filename must be specified with the -s option\n\n"},
        {{"-s", "-l"}, "Error:\n\tA filename must be specified with the -s option\n\n"},
        {{"-r"}, "Error:\n\tA filename must be specified with the -r option\n\n"},
        {{"-b"}, "Error:\n\tA starting address must be specified with the -b option\n\n"},
        {{"-b", "-s", "x"}, "Error:\n\tA starting address must be specified with the -b option\n\n"},
        {{"-b", "12345"}, "Error:\n\tThe starting address <12345> must be 1 to 4 hexadecimal digits\n\n"},
        {{"-b", "e0g0"}, "Error:\n\tThe starting address <e0g0> must be 1 to 4 hexadecimal digits\n\n"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        CmdLine c = run(args);
        EXPECT_TRUE(c.exit);
        EXPECT_TRUE(c.error);
        EXPECT_EQ(c.exit_status, 2);
        EXPECT_EQ(c.output, message);
    }
}

TEST(CmdLine, TheModePinsAndTheExpandedBusMap) {
    // The $ before an address is optional, and repeated --map options add up in the order given.
    CmdLine c = run({"--mode", "expanded", "--map", "4000-7FFF=ram", "--map", "$E000-FFFF=rom:monitor.bin"});
    EXPECT_FALSE(c.exit);
    EXPECT_TRUE(c.exact_mode) << "the modes are the chip-exact mode's";
    EXPECT_EQ(c.chip_mode, ChipMode::expanded);
    EXPECT_EQ(c.external, (std::vector<ExternalRange>{{0x4000, 0x7FFF, false, ""}, {0xE000, 0xFFFF, true, "monitor.bin"}}));
    EXPECT_EQ(run({"--mode", "bootstrap"}).chip_mode, ChipMode::bootstrap);
    // The rows fail at different depths: no value, an unknown mode, a map without an end address,
    // a range that runs backwards. The last map is well formed but has no mode with a bus to put
    // it on.
    const std::pair<std::vector<const char*>, std::string> errors[] = {
        {{"--mode"}, "Error:\n\tA value must be given with the --mode option\n\n"},
        {{"--mode", "normal"}, "Error:\n\tThe mode <normal> must be single, expanded, bootstrap or test\n\n"},
        {{"--mode", "test", "--map", "4000=ram"}, "Error:\n\tThe memory map <4000=ram>: not ADDR-ADDR=ram or ADDR-ADDR=rom:FILE\n\n"},
        {{"--mode", "test", "--map", "8000-4000=ram"}, "Error:\n\tThe memory map <8000-4000=ram>: the range ends before it starts\n\n"},
        {{"--map", "4000-7FFF=ram"}, "Error:\n\t--map needs --mode expanded or --mode test: only they have the expanded bus\n\n"},
    };
    for (const auto& [args, message] : errors) {
        SCOPED_TRACE(message);
        CmdLine e = run(args);
        EXPECT_TRUE(e.exit && e.error);
        EXPECT_EQ(e.exit_status, 2);
        EXPECT_EQ(e.output, message);
    }
}

TEST(CmdLine, TheSpeedOfARunIsMaxOrANumberAboveZero) {
    // 0.0 is the stored form of "max", so a typed 0 has to be refused below instead of quietly
    // meaning full speed.
    EXPECT_EQ(run({}).speed, 0.0) << "as fast as the host can unless asked";
    EXPECT_EQ(run({"--speed", "1"}).speed, 1.0);
    EXPECT_EQ(run({"--speed", "0.5", "-x"}).speed, 0.5);
    EXPECT_EQ(run({"--speed", "max"}).speed, 0.0);
    // 1001 lies just above the limit of 1000; the other values are zero, negative and not a
    // number.
    for (const char* bad : {"0", "-2", "slow", "1001"}) {
        SCOPED_TRACE(bad);
        CmdLine e = run({"--speed", bad});
        EXPECT_TRUE(e.exit && e.error);
        EXPECT_EQ(e.exit_status, 2);
        EXPECT_EQ(e.output, std::string("Error:\n\tThe speed <") + bad + "> must be max, or a number above 0 and at most 1000\n\n");
    }
    EXPECT_EQ(run({"--speed"}).output, "Error:\n\tA value must be given with the --speed option\n\n");
}

TEST(CmdLine, UsageEndsWithStatus0) {
    // The -k that follows would be an unrecognised option, so status 0 shows that parsing stops at
    // the help request. "?anything" shows that text after the question mark does not matter.
    for (const char* arg : {"-?", "?", "?anything", "--help"}) {
        CmdLine c = run({"-l", arg, "-k"});
        EXPECT_TRUE(c.exit);
        EXPECT_FALSE(c.error);
        EXPECT_EQ(c.exit_status, 0);
        EXPECT_EQ(c.output, display_usage());
        EXPECT_TRUE(c.help);  // korvu adds where its files are found
    }
    std::string usage = display_usage();
    // The 32 characters are two newlines, the 27 of the title, two more newlines and a tab.
    EXPECT_EQ(usage.substr(0, 32), "\n\nKORVU command line options:\n\n\t");
    EXPECT_NE(usage.find("\t-b <addr>\tbegins simulation at the specified address <addr>\n"), std::string::npos);
    EXPECT_NE(usage.find("\t-g\t\tdisables sixel graphics (the logo is shown in text)\n"), std::string::npos);
    EXPECT_EQ(usage.find("EGA"), std::string::npos);
    EXPECT_TRUE(usage.ends_with("\n\t-?, ?, --help\tdisplays this help screen\n\t--version\tdisplays the version of KORVU\n"));
    // The heading accounts for 4 newlines and the text after it for 21, so adding or removing a
    // line of help means changing this number too.
    EXPECT_EQ(std::count(usage.begin(), usage.end(), '\n'), 4 + 21);
    EXPECT_NE(usage.find("\t--logo-png <file>\twrites the logo as a 640 x 480 PNG"), std::string::npos);
    EXPECT_NE(usage.find("\t-x\t\tchip-exact mode"), std::string::npos);
}

TEST(CmdLine, VersionEndsWithStatus0) {
    CmdLine c = run({"-l", "--version"});
    EXPECT_TRUE(c.exit);
    EXPECT_FALSE(c.error);
    EXPECT_EQ(c.exit_status, 0);
    EXPECT_EQ(c.output, std::string("korvu ") + KORVU_VERSION + "\n");
    EXPECT_FALSE(c.help);
}

// -x selects the chip-exact mode; -e the EVB board, which is a chip: exact mode too.
TEST(CmdLine, ExactModeAndTheEvbBoard) {
    CmdLine x = run({"-x"}), e = run({"-e"}), none = run({"-l"});
    EXPECT_TRUE(x.exact_mode);
    EXPECT_FALSE(x.board_evb);
    EXPECT_TRUE(e.exact_mode);
    EXPECT_TRUE(e.board_evb);
    EXPECT_FALSE(none.exact_mode || none.board_evb || x.exit || e.exit);
}

// A name that already has an extension keeps it, in its own case. Only the last part of the path
// counts: the dot in "v1.2" is a directory's, so prog still gets its .SAV.
TEST(CmdLine, FilesGetTheirDefaultExtension) {
    EXPECT_EQ(command_line_file("prog", ".S19"), "prog.S19");
    EXPECT_EQ(command_line_file("prog.s19", ".S19"), "prog.s19");
    EXPECT_EQ(command_line_file("../v1.2/prog", ".SAV"), "../v1.2/prog.SAV");
}

// --board and --device: the board's settings under the command line's, each device tried, and
// the board's program started when nothing else is asked for.
class CmdLineBoard : public ::testing::Test {
protected:
    // The process id in the name keeps test programs running at the same time out of each other's
    // files. The image sits one level above boards because the board file names it as
    // ../monitor.s19.
    void SetUp() override {
        dir_ = std::filesystem::temp_directory_path() / ("korvu_cmdline_board_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir_ / "boards");
        std::ofstream(dir_ / "monitor.s19") << "S1051000AABB94\n";
        std::ofstream(dir_ / "boards" / "kit.board") << "config=FF\nmode=expanded\nclock=4\nimage=../monitor.s19\n"
                                                        "map=8000-FFFF=ram\nwire=OC5-XIRQ\njumper=PE0=1\n"
                                                        "device=lcd16x2@B5F0\n";
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    // Parses, then applies the board, with the temporary directory as the one place given to
    // search. The check is an EXPECT because gtest's ASSERT macros cannot be used in a function
    // that returns a value.
    CmdLine taken(std::vector<const char*> args) {
        CmdLine c = run(std::move(args));
        EXPECT_FALSE(c.exit) << c.output;
        take_board(c, {dir_.string()});
        return c;
    }
    std::filesystem::path dir_;
};

TEST_F(CmdLineBoard, TheBoardComesFirstAndTheCommandLineAfterIt) {
    // --device and --map stand on both sides of --board here, yet the board's own entries come
    // first in both lists. Neither -x nor -e is given: the board alone turns on both switches.
    const CmdLine c = taken({"--device", "button@pins:pin=PA0", "--board", "kit", "--map", "4000-5FFF=ram"});
    ASSERT_FALSE(c.exit) << c.output;
    EXPECT_TRUE(c.exact_mode && c.board_evb);
    EXPECT_EQ(c.board_named, "kit");
    EXPECT_EQ(c.chip_mode, ChipMode::expanded);
    EXPECT_EQ(c.board_config, 0xFF);
    EXPECT_EQ(c.board_clock, 4.0f);
    ASSERT_EQ(c.external.size(), 2u);
    EXPECT_EQ(c.external[0].first, 0x8000);  // the board's map, then the command line's
    EXPECT_EQ(c.external[1].first, 0x4000);
    EXPECT_EQ(c.devices, (std::vector<std::string>{"lcd16x2@B5F0", "button@pins:pin=PA0"}));
    ASSERT_EQ(c.board_pins.size(), 1u);
    EXPECT_EQ(c.board_pins[0].value, 1);
    // No program named: the board's last image is the program.
    EXPECT_TRUE(c.load_S19_file);
    // The image is resolved from the board file's directory: boards/../monitor.s19 comes out as
    // monitor.s19 directly under dir_.
    EXPECT_EQ(c.S19_filename, (dir_ / "monitor.s19").string());
    // A program, a session file or the assembler asked for: that is what starts.
    EXPECT_EQ(taken({"--board", "kit", "-s", "mine"}).S19_filename, "mine");
    EXPECT_FALSE(taken({"--board", "kit", "-r", "old.sav"}).load_S19_file);
    // --mode replaces the board's; a board file is named by its whole path.
    const std::string file = (dir_ / "boards" / "kit.board").string();
    // The board's map still stands in test mode, which has the expanded bus; with single the same
    // board is refused, as the error table below shows.
    const CmdLine single = taken({"--board", file.c_str(), "--mode", "test"});
    EXPECT_EQ(single.chip_mode, ChipMode::test);
    EXPECT_EQ(single.board_named, file);
}

TEST_F(CmdLineBoard, ABoardOrDeviceThatCannotBeIsAnError) {
    // "lcd" fails on its form, having no @BUS, while "hc595@spi" is well formed but lacks a
    // setting that device needs.
    const struct {
        std::vector<const char*> args;
        std::string output;
    } rows[] = {
        {{"--board"}, "Error:\n\tA value must be given with the --board option\n\n"},
        {{"--board", "kit", "--board", "kit"}, "Error:\n\tOnly one --board may be given\n\n"},
        {{"--board", "none"}, "Error:\n\tThe board <none>: no board \"none\" (--board list names the bundled ones; a "
                              "file of your own is named by its path, such as ./none.board)\n\n"},
        {{"--device", "lcd"}, "Error:\n\tThe device <lcd>: \"lcd\" is not NAME@BUS[:KEY=VALUE,...]\n\n"},
        {{"--device", "hc595@spi"}, "Error:\n\tThe device <hc595@spi>: hc595 needs latch=\n\n"},
        // The board's mode was single-chip, given on the command line: no bus for its map.
        {{"--board", "kit", "--mode", "single"},
         "Error:\n\t--map needs --mode expanded or --mode test: only they have the expanded bus\n\n"},
    };
    for (const auto& row : rows) {
        CmdLine c = run(row.args);
        // A parse that has failed keeps its own message; otherwise take_board has to produce the
        // expected one.
        if (!c.exit) take_board(c, {dir_.string()});
        EXPECT_TRUE(c.exit && c.error) << row.output;
        EXPECT_EQ(c.exit_status, 2);
        EXPECT_EQ(c.output, row.output);
    }
}

}  // namespace
}  // namespace korvu
