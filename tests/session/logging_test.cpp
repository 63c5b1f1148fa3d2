// The "Session Logging" dialog, the disk log korvu.log and the printer log.
#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "session/log_format.h"
#include "tests/instruments/vcd_reader.h"
#include "tests/session/session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;
namespace fs = std::filesystem;

struct Logging : SessionFixture {
    // Runs the dialog on the keys given, ended by END.
    void dialog(std::initializer_list<uint16_t> keys) {
        for (uint16_t k : keys) be.push_key(k);
        be.push_key(key::end);
        s->session_log();
    }
    void with_mouse() {
        be.mouse = true;
        ui.con.mouse_present = 1;
    }
    // A click on a 1-based screen cell; each comes a little after the one before, as a hand
    // clicks, so that one poll of the mouse never sees two.
    int64_t click_at = 0;
    void click(int row, int col, int button = 0) {
        click_at = std::max(click_at, be.vclock().now_ms()) + 100;
        be.push_click(row - 1, col - 1, button, click_at);
    }
};

TEST_F(Logging, KeysSetTheSwitches) {
    struct Case {
        const char* what;
        int printer, disk;  // before
        std::vector<uint16_t> keys;
        int want_printer, want_disk;
    };
    const Case cases[] = {
        {"END alone changes nothing", 0, 0, {}, 0, 0},
        {"left switches the printer on", 0, 0, {key::left}, 1, 0},
        {"down lands on the disk row in the Off column", 1, 0, {key::right, key::down}, 0, 0},
        {"down carries the On column to the disk row", 0, 0, {key::left, key::down}, 1, 1},
        {"right on the disk row switches it off", 0, 0, {key::left, key::down, key::right}, 1, 0},
        {"up carries the column back to the printer", 0, 0, {key::down, key::left, key::up}, 1, 1},
        {"the cursor starts in the printer's column", 1, 0, {key::down}, 1, 1},
        {"other keys do nothing", 0, 0, {key::of_char('x'), key::esc, key::home}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s->logs.printer = c.printer;
        s->close_disk_log();
        if (c.disk) {
            ASSERT_TRUE(s->open_disk_log());
        }
        for (uint16_t k : c.keys) be.push_key(k);
        be.push_key(key::end);
        s->session_log();
        EXPECT_EQ(s->logs.printer, c.want_printer);
        EXPECT_EQ(s->logs.disk_log, c.want_disk);
        EXPECT_EQ(fs::exists(dir / "korvu.log"), c.want_disk == 1);
        EXPECT_TRUE(be.script_empty());
        s->close_disk_log();
        fs::remove(dir / "korvu.log");
    }
    EXPECT_EQ(ui.wm.window_active, 0);  // every window closed again
}

TEST_F(Logging, MouseClicksOnTheBoxesAndEnd) {
    with_mouse();
    click(9, 65);  // disk file, On
    click(7, 72);  // printer, Off box (its bracket)
    click(7, 64);  // printer, On box (its bracket)
    click(7, 73);  // printer, Off
    click(5, 65);  // a click elsewhere does nothing
    click(13, 70); // [END]
    s->session_log();
    EXPECT_EQ(s->logs.printer, 0);
    EXPECT_EQ(s->logs.disk_log, 1);
    EXPECT_TRUE(be.script_empty());
}

TEST_F(Logging, DialogScreen) {
    with_mouse();
    s->logs.printer = 1;
    EXPECT_THROW(s->session_log(), platform::ScriptExhausted);  // waits for a key, drawn
    EXPECT_EQ(row_text(4).substr(54, 19), "< Session Logging >");
    EXPECT_EQ(row_text(7).substr(51, 23), "Printer     [X]     [ ]");
    EXPECT_EQ(row_text(9).substr(51, 23), "Disk file   [ ]     [X]");
    EXPECT_EQ(row_text(11).substr(51, 23), "Waveforms   [ ]     [X]");
    ui::test::expect_golden("session_logging", plat.screen());
}

// The row that the arrows work on is shown: its name in the highlight colour, as the screen
// stands whenever the dialog waits for a key.
TEST_F(Logging, TheRowWithTheFocusIsHighlighted) {
    const uint8_t hi = ui.colors.window_hi_lite, plain = ui.colors.window_character_colors;
    ASSERT_NE(hi, plain);
    std::vector<std::string> focus;  // "printer" or "disk", each change of what was shown
    be.on_present = [&](const platform::Screen& shown) {
        const auto row_is = [&](int row, uint8_t want) {
            for (int col = 52; col < 59; ++col)
                if (shown.at(row - 1, col - 1).attr != want) return false;
            return true;
        };
        std::string now;
        if (row_is(7, hi) && row_is(9, plain)) now = "printer";
        if (row_is(7, plain) && row_is(9, hi)) now = "disk";
        if (!now.empty() && (focus.empty() || focus.back() != now)) focus.push_back(now);
    };
    be.push_key(key::down, 100);
    be.push_key(key::left, 200);  // switches the disk log on: the focus stays
    be.push_key(key::up, 300);
    be.push_key(key::right, 400);
    be.push_key(key::end, 500);
    s->session_log();
    EXPECT_EQ(focus, (std::vector<std::string>{"printer", "disk", "printer"}));
}

TEST_F(Logging, OverwriteQuestionYesAndNo) {
    write_file("korvu.log", "an old log\n");
    be.push_key(key::down);
    be.push_key(key::left);
    be.push_key(key::end);
    be.push_key(key::of_char('y'));
    s->session_log();
    EXPECT_EQ(s->logs.disk_log, 1);
    EXPECT_TRUE(said("The previous log file has been deleted"));
    EXPECT_EQ(read_file("korvu.log"), "");

    s->log_step("E000  NOP   one\n");
    s->log_step("E001  NOP   two\n");
    dialog({key::down});  // the Off column carried down: disk logging off, file closed
    EXPECT_EQ(s->logs.disk_log, 0);
    EXPECT_EQ(read_file("korvu.log"), "E000  NOP   one\nE001  NOP   two\n");
    s->log_step("E002  NOP   not logged\n");

    // On again: asked again; N keeps the file untouched and logging off.
    messages.clear();
    be.push_key(key::down);
    be.push_key(key::left);
    be.push_key(key::end);
    be.push_key(key::of_char('n'));
    s->session_log();
    EXPECT_EQ(s->logs.disk_log, 0);
    EXPECT_FALSE(said("The previous log file has been deleted"));
    EXPECT_TRUE(said("KORVU.LOG is kept, disk logging stays off"));
    s->log_step("E003  NOP   not logged either\n");
    EXPECT_EQ(read_file("korvu.log"), "E000  NOP   one\nE001  NOP   two\n");
}

TEST_F(Logging, OverwriteQuestionByMouseAndItsScreen) {
    with_mouse();
    write_file("korvu.log", "old\n");
    EXPECT_THROW(s->open_disk_log(), platform::ScriptExhausted);
    EXPECT_EQ(row_text(12).substr(15, 31).find("< W A R N I N G >"), 7u);
    EXPECT_EQ(row_text(14).substr(18, 24), "KORVU.LOG already exists");
    EXPECT_EQ(row_text(16).substr(18, 23), "Ok to overwrite (Y/N)? ");
    EXPECT_EQ(int(plat.screen().at(15, 35).attr), int(colors.window_hi_lite));  // Y
    EXPECT_EQ(int(plat.screen().at(15, 37).attr), int(colors.window_hi_lite));  // N
}

TEST_F(Logging, OverwriteAnswersByMouse) {
    with_mouse();
    struct Case {
        int row, col, button;
        bool overwritten;
    };
    for (const Case& c : {Case{16, 36, 0, true}, Case{16, 38, 0, false}, Case{3, 3, 2, false}}) {
        SCOPED_TRACE(c.col);
        write_file("korvu.log", "old\n");
        click(16, 30);  // beside the answers: nothing
        click(c.row, c.col, c.button);
        EXPECT_EQ(s->open_disk_log(), c.overwritten);
        EXPECT_EQ(s->logs.disk_log, c.overwritten ? 1 : 0);
        EXPECT_EQ(read_file("korvu.log"), c.overwritten ? "" : "old\n");
        EXPECT_TRUE(be.script_empty());
        s->close_disk_log();
    }
}

TEST_F(Logging, ALogThatCannotBeCreatedLeavesLoggingOff) {
    fs::create_directories(dir / "korvu.log" / "inside");  // a folder of that name, not empty
    be.push_key(key::of_char('Y'));
    EXPECT_FALSE(s->open_disk_log());
    EXPECT_EQ(s->logs.disk_log, 0);
    EXPECT_TRUE(said("Error writing to 'KORVU.LOG': Directory not empty"));
    EXPECT_FALSE(said("The previous log file has been deleted"));
    s->log_step("E000  NOP\n");  // goes nowhere, and nothing breaks
}

// A log that loses lines (a full disk) says once that logging stopped and why, and stops.
TEST_F(Logging, ALogOnAFullDiskStopsAndSaysWhy) {
    s->logs.disk_log_file = DiskLog::create("/dev/full");
    ASSERT_TRUE(s->logs.disk_log_file);
    s->logs.disk_log = 1;
    const std::string line = "E000  NOP                      A=00 B=00 X=0000 Y=0000 PC=E001 SP=00FF CC=D0\n";
    for (int n = 0; n < 1000; ++n) s->log_step(line);  // more than the file's buffer holds
    s->flush_logs();
    s->log_step(line);
    s->flush_logs();
    EXPECT_EQ(s->logs.disk_log, 0);
    EXPECT_FALSE(s->logs.disk_log_file);
    const std::string why = "Disk logging stopped: KORVU.LOG: No space left on device";
    EXPECT_EQ(std::count_if(messages.begin(), messages.end(), [&](const Message& m) { return m.text == why; }), 1)
        << "said once";

    // A log whose last lines are only lost at the close (a run, nothing shown) says so too.
    s->show_instructions = false;
    s->logs.disk_log_file = DiskLog::create("/dev/full");
    s->logs.disk_log = 1;
    s->log_step(line);
    messages.clear();
    s->close_disk_log();
    EXPECT_TRUE(said(why));
}

// Sets PATH for the test and puts it back.
struct PathFor {
    std::string old;
    bool had;
    explicit PathFor(const std::string& path) {
        const char* p = std::getenv("PATH");
        had = p != nullptr;
        if (p) old = p;
        ::setenv("PATH", path.c_str(), 1);
    }
    ~PathFor() {
        if (had)
            ::setenv("PATH", old.c_str(), 1);
        else
            ::unsetenv("PATH");
    }
};

TEST_F(Logging, PrinterLogGoesToKorvuPrnWithoutLp) {
    PathFor path(dir.string());  // a folder without lp
    s->s19_name = "PROG.S19";
    dialog({key::left});
    ASSERT_EQ(s->logs.printer, 1);
    s->log_step("E000  NOP   one\n");
    s->log_step("E001  NOP   two\n");
    dialog({key::right});  // printer off: the job is closed
    EXPECT_EQ(s->logs.printer, 0);
    s->log_step("E002  NOP   not printed\n");
    EXPECT_EQ(read_file("korvu.prn"), printer_header("PROG.S19") + "E000  NOP   one\nE001  NOP   two\n");

    // On again: a new job, which starts a page of its own, appended to the file.
    dialog({key::left});
    s->log_step("E003  NOP   three\n");
    dialog({key::right});
    EXPECT_EQ(read_file("korvu.prn"), printer_header("PROG.S19") + "E000  NOP   one\nE001  NOP   two\n" +
                                          printer_header("PROG.S19") + "E003  NOP   three\n");
    EXPECT_FALSE(fs::exists(dir / "korvu.log"));
}

// korvu.prn cannot be made (a folder of that name here): told once with the file and the reason,
// and the printer log goes off instead of losing every line in silence.
TEST_F(Logging, APrinterFileThatCannotBeWrittenStopsThePrinterLogWithItsReason) {
    PathFor path(dir.string());  // a folder without lp
    fs::create_directory(dir / "korvu.prn");
    dialog({key::left});
    ASSERT_EQ(s->logs.printer, 1);
    messages.clear();
    s->log_step("E000  NOP   one\n");
    s->log_step("E001  NOP   two\n");
    EXPECT_EQ(s->logs.printer, 0);
    EXPECT_EQ(messages, (std::vector<Message>{{"Printer logging stopped: 'korvu.prn': Is a directory", -1}}));
}

}  // namespace
}  // namespace korvu::test

namespace korvu::test {
namespace {

// The program's store to PORTB ($FF), run from $E000 two steps.
void store_portb(Machine& m) {
    for (uint16_t at = 0xE000; uint8_t b : {0x86, 0xFF, 0xB7, 0x10, 0x04}) m.poke(at++, b);
    m.pc = 0xE000;
    m.step();
    m.step();
}

TEST_F(Logging, TheWaveformsGoToTheirFileFromOnUntilOff) {
    allocate();
    m.poke(0x1004, 0x00);
    dialog({key::down, key::down, key::left});  // the waveforms row, On
    ASSERT_EQ(s->logs.waveforms, 1);
    EXPECT_EQ(s->logs.disk_log, 0) << "the Off column carried down through the disk row";
    store_portb(m);  // PORTB's store at the dump's E-cycle 2
    dialog({key::right});  // the cursor back on the printer row: Off for it alone
    EXPECT_EQ(s->logs.waveforms, 1);
    dialog({key::up, key::right});  // up from the printer wraps to the waveforms: Off
    EXPECT_EQ(s->logs.waveforms, 0);
    const VcdDump d = read_vcd(read_file("korvu.vcd"));
    EXPECT_TRUE(d.in_order);
    EXPECT_EQ(d.of("PB7"), (std::vector<std::pair<int64_t, int>>{{0, 0}, {2 * 5, 1}}));
    EXPECT_EQ(d.end, 6 * 5);  // the end at the switch
    // Off, the session's wiring hears nothing for it: later changes go nowhere.
    const std::string closed = read_file("korvu.vcd");
    store_portb(m);
    EXPECT_EQ(read_file("korvu.vcd"), closed);
}

TEST_F(Logging, TheWaveformsEndWithTheSession) {
    allocate();
    dialog({key::down, key::down, key::left});
    ASSERT_EQ(s->logs.waveforms, 1);
    store_portb(m);
    s->release();  // the memory goes: the files close
    EXPECT_EQ(s->logs.waveforms, 0);
    const VcdDump d = read_vcd(read_file("korvu.vcd"));
    EXPECT_EQ(d.end, 6 * 5);
    EXPECT_EQ(d.at("PB0", d.end), 1);
}

TEST_F(Logging, AnOldWaveformFileIsReplacedOnlyAfterYes) {
    struct Case {
        uint16_t answer;
        int on;
        const char* said;
    };
    for (const Case& c : {Case{key::of_char('n'), 0, "KORVU.VCD is kept, the waveforms stay off"},
                          Case{key::esc, 0, "KORVU.VCD is kept, the waveforms stay off"},
                          Case{key::of_char('Y'), 1, nullptr}}) {
        SCOPED_TRACE(c.on);
        messages.clear();
        write_file("korvu.vcd", "an old dump\n");
        be.push_key(c.answer);
        EXPECT_EQ(s->open_waveform_log(), c.on == 1);
        EXPECT_EQ(s->logs.waveforms, c.on);
        if (c.said) {
            EXPECT_TRUE(said(c.said));
        }
        EXPECT_EQ(read_file("korvu.vcd") == "an old dump\n", c.on == 0);
        EXPECT_TRUE(be.script_empty());
        s->close_waveform_log();
    }
}

TEST_F(Logging, AWaveformFileThatCannotBeCreatedLeavesThemOff) {
    fs::create_directories(dir / "korvu.vcd");
    be.push_key(key::of_char('y'));
    EXPECT_FALSE(s->open_waveform_log());
    EXPECT_EQ(s->logs.waveforms, 0);
    EXPECT_TRUE(said("Error writing to 'KORVU.VCD': Is a directory"));
    EXPECT_TRUE(fs::is_directory(dir / "korvu.vcd"));
}

}  // namespace
}  // namespace korvu::test
