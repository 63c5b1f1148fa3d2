// The editor and assembler launcher and the shell escape, with small scripts as the programs.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/ui/test_folder.h"
#include "tests/ui/ui_fixture.h"
#include "ui/launcher.h"

namespace korvu::ui::test {
namespace {

namespace key = platform::key;
namespace fs = std::filesystem;

// Texts that the code under test reports through ui.observe gather in `said`, so an empty list
// proves that nothing was reported. The mouse is marked absent, so these tests are driven by
// queued keys alone.
struct LauncherTest : UiFixture {
    TestFolder folder{"launch", false};
    // An alias of folder.path, not a copy. It stands after `folder` because members are
    // initialised in the order they are declared.
    const fs::path& dir = folder.path;
    std::vector<std::string> said;
    // Read before a test can change SHELL. getenv gives null for an unset variable, and a
    // std::string must not be built from null, hence the test first.
    std::string old_shell = std::getenv("SHELL") ? std::getenv("SHELL") : "";
    LauncherTest() {
        ui.observe = [this](std::string_view t, int) { said.emplace_back(t); };
        ui.con.mouse_present = 0;
    }
    // The environment belongs to the whole process, so a SHELL set by one test would otherwise
    // still be there for the next.
    ~LauncherTest() override { ::setenv("SHELL", old_shell.c_str(), 1); }
    // A program that writes its arguments, one in brackets each, to "args", and exits `status`.
    std::string program(int status = 0) {
        const fs::path p = dir / "prog";
        // The temporary stream closes at the end of this statement, so the script is complete
        // before it is made executable and run. "$@" keeps each argument whole, so the brackets
        // show where one ends. The redirection creates "args" even when there are no arguments,
        // which is how args() tells an empty list from a program that never ran.
        std::ofstream(p) << "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > " << (dir / "args").string()
                         << "\nexit " << status << "\n";
        ::chmod(p.c_str(), 0755);
        return p.string();
    }
    std::string args() {
        std::ifstream in(dir / "args");
        if (!in) return "(not run)";
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The key that answers "Press a key to return to KORVU" after a program ran.
    void then_a_key() { be.push_after_child(key::of_char(' ')); }
    std::vector<std::string> prompts(std::size_t n) { return std::vector<std::string>(n, "Press a key to return to KORVU"); }
    // row1 counts from 1 as on the screen, while at() counts from 0: shown_row(11) reads row index
    // 10.
    std::string shown_row(int row1) {
        std::string s;
        for (int c = 0; c < 80; ++c) s += char(be.shown.at(row1 - 1, c).ch);
        return s;
    }
};

TEST_F(LauncherTest, OptionsBecomeOneArgumentAWord) {
    struct Case {
        const char* options;
        const char* args;
    };
    // Quotes of either kind hold a word together and are dropped. The semicolon is an ordinary
    // character: "a;rm x" gives the two arguments "a;rm" and "x", not two commands.
    const Case cases[] = {
        {"", ""},  // no options: no argument at all, not an empty one
        {"demo.s", "[demo.s]"},
        {"-a -l  demo.s", "[-a][-l][demo.s]"},
        {"\"two words.s\" -o 'x y'", "[two words.s][-o][x y]"},
        {"a;rm x", "[a;rm][x]"},
    };
    const std::string prog = program();
    for (const Case& c : cases) {
        // Without this, a program that failed to start would leave the previous case's arguments
        // to be read.
        fs::remove(dir / "args");
        be.push_text(c.options);
        be.push_key(key::enter);
        then_a_key();
        EXPECT_EQ(do_spawn(ui, prog, "asm"), 0) << c.options;
        EXPECT_EQ(args(), c.args) << c.options;
    }
    // One suspend, one resume and one wait for a key for each of the five cases; these totals
    // change with the table.
    EXPECT_EQ(be.suspended, 5);
    EXPECT_EQ(be.resumed, 5);
    EXPECT_EQ(be.awaited, prompts(5));
    EXPECT_TRUE(be.script_empty());
    EXPECT_TRUE(said.empty());
}

TEST_F(LauncherTest, EscStartsNothing) {
    const std::string prog = program();
    be.push_text("demo.s");
    be.push_key(key::esc);
    EXPECT_EQ(do_spawn(ui, prog, "asm"), -1);
    // The script exists but has written nothing, and the terminal was not handed over either.
    EXPECT_EQ(args(), "(not run)");
    EXPECT_EQ(be.suspended, 0);
}

// Options that name files with their paths run past the underline: they scroll along it, and
// the frame at column 70 stays.
TEST_F(LauncherTest, LongOptionsAreTakenWholeAndStayOnTheUnderline) {
    const std::string prog = program();
    // 80 characters in all (15 + 17 + 40 + 8), more than fit between the prompt at column 12 and
    // the frame at column 70.
    const std::string options = "-a=listing.lst ../projects/hc11/" + std::string(40, 's') + "/blink.s";
    be.push_text(options);
    be.push_key(key::enter);
    then_a_key();
    bool frame_kept = true, asked = false;
    // Looks at the screens presented during the call and skips those without the prompt, since the
    // frame is only expected while it is up.
    be.on_present = [&](const platform::Screen& s) {
        if (s.visible(12, 11).ch != 'O') return;  // "Options > " on row 13
        asked = true;
        frame_kept &= s.visible(12, 69).ch == 179;
    };
    EXPECT_EQ(do_spawn(ui, prog, "asm"), 0);
    be.on_present = nullptr;
    // frame_kept starts out true, so it would also hold if the prompt had never been seen.
    EXPECT_TRUE(asked);
    EXPECT_TRUE(frame_kept);
    EXPECT_EQ(args(), "[-a=listing.lst][../projects/hc11/" + std::string(40, 's') + "/blink.s]");
    EXPECT_TRUE(said.empty());
}

TEST_F(LauncherTest, TheOptionsPromptHasAHelpTopicOfItsOwn) {
    ui.help.set_help_id(26);
    // No topic has this number, so a prompt that never appears fails the check for 58.
    int while_asked = -1;
    be.on_present = [&](const platform::Screen& s) {
        if (s.visible(12, 11).ch == 'O') while_asked = ui.help.help_id;
    };
    be.push_key(key::esc);
    EXPECT_EQ(do_spawn(ui, program(), "asm"), -1);
    // The callback holds references to locals of this test, so it must not outlive them.
    be.on_present = nullptr;
    EXPECT_EQ(while_asked, 58);
    EXPECT_EQ(ui.help.help_id, 26) << "given back";
}

TEST_F(LauncherTest, ExitStatusIsReported) {
    const std::string prog = program(4);
    be.push_key(key::enter);
    then_a_key();
    EXPECT_EQ(do_spawn(ui, prog, "myasm"), 4);
    EXPECT_EQ(be.awaited, prompts(1)) << "its messages stay up until a key";
    // Only a status other than 0 is reported; the runs above that exit with 0 leave `said` empty.
    EXPECT_EQ(said, std::vector<std::string>{"myasm ended with exit status 4"});
    EXPECT_EQ(screen().at(11, 20).ch, ' ') << "left cleared for the caller";
}

TEST_F(LauncherTest, ProgramThatCannotStart) {
    struct Case {
        std::string path;
        const char* text;
    };
    const fs::path plain = dir / "plain";
    // A file created by a stream has no execute permission, so this one is found but cannot be
    // run, and gets another text than a missing one.
    std::ofstream(plain) << "not a program\n";
    const Case cases[] = {
        {(dir / "missing").string(), "Error: Path or filename not found"},
        {"korvu-no-such-editor", "Error: Path or filename not found"},
        {plain.string(), "Error: Invalid Argument, please check program name"},
    };
    for (const Case& c : cases) {
        be.push_key(key::enter);  // no options
        be.push_key(key::enter);  // "Press <RETURN> to continue"
        // The count runs on over the whole loop, so each case compares with its value just before.
        const int bells = be.bells;
        EXPECT_EQ(do_spawn(ui, c.path, "ed"), -1) << c.path;
        EXPECT_EQ(shown_row(11).substr(19, std::string(c.text).size()), c.text) << c.path;
        EXPECT_EQ(shown_row(13).substr(19, 26), "Press <RETURN> to continue");
        EXPECT_EQ(be.bells, bells + 1);
    }
    EXPECT_TRUE(be.awaited.empty()) << "a program that never ran left nothing to read";
    // These error codes are hard to provoke with a real program, so the mapping is called
    // directly.
    EXPECT_EQ(spawn_error_text(ENOMEM), "Error: Program too big to fit in memory");
    EXPECT_EQ(spawn_error_text(E2BIG), "Error: Internal error: #3");
    EXPECT_EQ(spawn_error_text(ENOEXEC), "Error: Internal format error");
}

TEST_F(LauncherTest, OptionsDialogGolden) {
    ui.con.textattr(0x03);
    ui.con.clrscr();
    be.push_text("-l demo");
    // No Enter is queued, so the prompt runs out of keys and throws. be.shown then still holds the
    // dialog with the typed options in it.
    try {
        do_spawn(ui, program(), "asm");
    } catch (const platform::ScriptExhausted&) {
    }
    expect_golden("launcher_options", be.shown);
}

TEST_F(LauncherTest, ConfiguredProgramsAndTheirAbsence) {
    Config config;
    // A default Config names neither program, so both calls return -1, each with its own message
    // and one beep.
    EXPECT_EQ(spawn_assembler(ui, config), -1);
    EXPECT_EQ(spawn_editor(ui, config), -1);
    EXPECT_EQ(said, (std::vector<std::string>{"No assembler specified, use option 5 to define it!",
                                              "No editor specified, use option 5 to define the editor!"}));
    EXPECT_EQ(be.bells, 2);

    config.assembler = "asm";
    config.asm_path = program();
    be.push_text("x.s");
    be.push_key(key::enter);
    then_a_key();
    // The session's screen comes back as it was.
    ui.con.textattr(0x03);
    ui.con.clrscr();
    // A marker cell in a colour of its own, to show that the earlier contents return and not just
    // a cleared screen.
    screen().put(0, 0, 'K', 0x1E);
    EXPECT_EQ(spawn_assembler_keeping_screen(ui, config), 0);
    EXPECT_EQ(args(), "[x.s]");
    EXPECT_EQ(screen().at(0, 0), (Cell{'K', 0x1E}));
    EXPECT_EQ(screen().at(11, 20).attr, 0x03);
}

TEST_F(LauncherTest, ShellIsTheUsersShellAndTheScreenComesBack) {
    const fs::path sh = dir / "myshell";
    // The file this script writes is the evidence that SHELL was what ran.
    std::ofstream(sh) << "#!/bin/sh\necho ran > " << (dir / "shell-ran").string() << "\n";
    ::chmod(sh.c_str(), 0755);
    ::setenv("SHELL", sh.c_str(), 1);
    ui.con.textattr(0x03);
    ui.con.clrscr();
    screen().put(5, 5, 'S', 0x1E);
    then_a_key();
    os_shell(ui);
    EXPECT_EQ(be.awaited, prompts(1));
    EXPECT_TRUE(be.script_empty());
    EXPECT_TRUE(fs::exists(dir / "shell-ran"));
    EXPECT_EQ(screen().at(5, 5), (Cell{'S', 0x1E}));
    EXPECT_EQ(be.suspended, 1);
    EXPECT_EQ(be.resumed, 1);
    EXPECT_TRUE(said.empty());

    // A shell that cannot be started is a warning, and the screen still comes back.
    ::setenv("SHELL", (dir / "noshell").c_str(), 1);
    // An ordinary key, not then_a_key(): no program runs, so the key answers the warning.
    // be.awaited therefore stays at the one prompt from the first half.
    be.push_key(key::of_char('y'));
    os_shell(ui);
    EXPECT_EQ(said, std::vector<std::string>{"Shell: couldn't run " + (dir / "noshell").string()});
    EXPECT_EQ(be.awaited, prompts(1));
    EXPECT_EQ(screen().at(5, 5), (Cell{'S', 0x1E}));
}

}  // namespace
}  // namespace korvu::ui::test
