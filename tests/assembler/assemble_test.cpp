// The assembler command on the simulator screen: its windows, prompt and messages, the replace
// question, "interp.asm", and the session's ways into it (Ctrl-A and the assembler entry).
#include <filesystem>
#include <string>

#include "assembler/assemble.h"
#include "platform/keys.h"
#include "tests/session/session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;
namespace fs = std::filesystem;

// Each test queues its keystrokes first and then runs the assembler, which takes them as if typed;
// the results are read from the screen, from memory and from "interp.asm". A script that runs dry
// throws ScriptExhausted, and some tests use this to stop at a prompt and look at the screen as it
// stands there. Here the machine is powered on and the windows are drawn before each test, while
// the session tests at the end start without that and enter the assembler by a key or by its start
// entry.
struct AssembleTest : SessionFixture {
    void SetUp() override {
        allocate();
        s->pwr_reset();
        ui.mwindow();
    }
    void type(const std::string& line) {
        be.push_text(line);
        be.push_key(key::enter);
    }
    void type_lines(std::initializer_list<const char*> lines) {
        for (const char* l : lines) type(l);
    }
};

TEST_F(AssembleTest, TheWindowsShowThePromptWithTheOriginAndTheLastMessage) {
    // After the two-byte ldaa the origin is $C002, so the branch counts from $C004: $C084 is 128
    // away, one more than a branch reaches. The refused line leaves the origin at $C002.
    type_lines({"org $c000", "ldaa #$41", "bra $c084"});
    EXPECT_THROW(assemble(m, ui), platform::ScriptExhausted);  // waits for the next line
    ui::test::expect_golden("assembler_lines", plat.screen());
    EXPECT_NE(row_text(17).find("$C002  > "), std::string::npos);
    EXPECT_NE(row_text(20).find("Branch too far"), std::string::npos);
    EXPECT_EQ(ui.help.help_id, 37);
}

TEST_F(AssembleTest, BeforeAnOriginThePromptHasNone) {
    // With no key queued, the run stops at its very first prompt.
    EXPECT_THROW(assemble(m, ui), platform::ScriptExhausted);
    EXPECT_NE(row_text(17).find(" ----  > "), std::string::npos);
    EXPECT_NE(row_text(20).find("KORVU: Interpretive Assembler ready, please set program ORG"), std::string::npos);
}

TEST_F(AssembleTest, TheLinesThatAssembledAreKeptIndentedInInterpAsm) {
    // "frob" and the blank line leave nothing in the file, and "x" ends the run. A line typed from
    // the first column gets a tab in front, while "  staa $1000" keeps its own two spaces.
    type_lines({"org $c000", "ldaa #$41", "frob", "   ", "  staa $1000", "fcc /Hi/", "x"});
    assemble(m, ui);
    EXPECT_EQ(read_file("interp.asm"), "\torg $c000\n\tldaa #$41\n  staa $1000\n\tfcc /Hi/\n");
    const uint8_t want[] = {0x86, 0x41, 0xB7, 0x10, 0x00, 'H', 'i'};
    for (std::size_t i = 0; i < sizeof want; ++i) EXPECT_EQ(m.peek(uint16_t(0xC000 + i)), want[i]) << i;
    EXPECT_TRUE(be.script_empty());
    EXPECT_EQ(ui.help.help_id, 0) << "the help topic is given back";
}

TEST_F(AssembleTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    write_file("interp.asm", "old\n");
    EXPECT_THROW(assemble(m, ui), platform::ScriptExhausted);
    ui::test::expect_golden("assembler_replace", plat.screen());
    EXPECT_EQ(ui.help.help_id, 36);

    for (uint16_t answer : {uint16_t('n'), key::esc}) {
        // Draws over the question that the previous run left behind, so that `before` is a screen
        // without it.
        ui.mwindow();
        const std::string before = platform::dump_screen(plat.screen());
        be.push_key(uint16_t('q'));  // beeps, and the question stays
        be.push_key(answer);
        const int bells = be.bells;
        assemble(m, ui);
        EXPECT_EQ(be.bells, bells + 2);
        EXPECT_EQ(read_file("interp.asm"), "old\n");
        EXPECT_EQ(platform::dump_screen(plat.screen()), before) << "nothing left on the screen";
    }

    // Both refusals left the old file in place, so the question comes up again before the first
    // line.
    be.push_key(key::enter);  // Enter means yes
    type_lines({"org 0", "nop", "X"});
    assemble(m, ui);
    EXPECT_EQ(read_file("interp.asm"), "\torg 0\n\tnop\n");
}

TEST_F(AssembleTest, EscEndsTheRunWithoutWritingTheFile) {
    write_file("interp.asm", "old\n");
    be.push_key(uint16_t('y'));
    type_lines({"org $c000", "inca"});
    be.push_key(key::esc);
    assemble(m, ui);
    EXPECT_EQ(read_file("interp.asm"), "old\n");
    EXPECT_EQ(m.peek(0xC000), 0x4C) << "what was assembled stays in memory";
}

TEST_F(AssembleTest, AFileThatCannotBeWrittenIsReportedBeforeAnythingIsTyped) {
    // A directory under that name makes the open fail whatever the user's permissions. No key is
    // queued, so a prompt would end the test with ScriptExhausted.
    fs::create_directory(dir / "interp.asm");
    const std::string before = platform::dump_screen(plat.screen());
    assemble(m, ui);
    EXPECT_TRUE(said("Error opening 'interp.asm': Is a directory"));
    EXPECT_EQ(platform::dump_screen(plat.screen()), before);
}

TEST_F(AssembleTest, AWriteThatFailsAtTheEndIsReportedAndLeavesNoTemporaryFile) {
    write_file("interp.asm", "old\n");
    be.push_key(uint16_t('y'));
    type_lines({"org $c000", "inca"});
    type("x");
    // Something takes the name while the assembler ends.
    be.on_present = [&](const platform::Screen& shown) {
        // This text is shown after the last line is taken but before the file is written, which is
        // the moment to get in between.
        if (platform::dump_text(shown).find("Assembler terminated") == std::string::npos) return;
        // Later frames may still show the text; the swap is done once.
        if (fs::is_directory(dir / "interp.asm")) return;
        // The old file is still there and has to go first, as a directory cannot be made over it.
        fs::remove(dir / "interp.asm");
        fs::create_directory(dir / "interp.asm");
    };
    assemble(m, ui);
    be.on_present = nullptr;
    EXPECT_TRUE(said("Error writing 'interp.asm': Is a directory"));
    EXPECT_TRUE(fs::is_directory(dir / "interp.asm"));
    int left = 0;
    for (const auto& entry : fs::directory_iterator(dir)) left += entry.path().filename() != "interp.asm";
    EXPECT_EQ(left, 0) << "no temporary file is left";
}

TEST_F(AssembleTest, TheLineEndsInsideTheWindow) {
    type("org $c000");
    // Three more than fit after the prompt: dropped with one beep, never a line of their own.
    be.push_text(std::string(58, '1') + "222");
    be.push_key(key::enter);
    type("x");
    const int bells = be.bells;
    std::string at_full;
    be.on_present = [&](const platform::Screen& shown) {
        // The row of the line, once it holds all it takes.
        const std::string text = platform::dump_text(shown);
        const std::size_t at = text.find(std::string(58, '1'));
        if (!at_full.empty() || at == std::string::npos) return;
        // When no newline comes before the match, npos + 1 wraps to 0, the start of the first row.
        const std::size_t from = text.rfind('\n', at) + 1;
        at_full = text.substr(from, text.find('\n', at) - from);
    };
    assemble(m, ui);
    be.on_present = nullptr;
    EXPECT_TRUE(be.script_empty());
    EXPECT_GE(be.bells - bells, 1);
    EXPECT_FALSE(said("Too many characters entered!"));
    ASSERT_FALSE(at_full.empty());
    // This holds for the whole row, prompt included: the origin $C000 has no '2' in it.
    EXPECT_EQ(at_full.find('2'), std::string::npos) << "the characters past the field are not shown: " << at_full;
    EXPECT_EQ(read_file("interp.asm").find("222"), std::string::npos);
}

// The bytes show in the global data window as soon as the assembler ends.
TEST_F(AssembleTest, TheGlobalDataWindowShowsTheAssembledBytes) {
    ui.b_address = 0xC000;
    ui.block_enabled = true;
    // Draws the window with the bytes from before the run; the test does not draw it again, so the
    // new ones can only come from assemble().
    ui.block_display();
    type_lines({"org $c000", "fcb $12,$34", "x"});
    assemble(m, ui);
    EXPECT_NE(row_text(21).find("C000> 12 34"), std::string::npos);
}

struct AssemblerSession : SessionFixture {};

TEST_F(AssemblerSession, CtrlAInASessionRunsTheAssembler) {
    allocate();
    ui.mwindow();
    // The scan code 30 is in the high byte and the character 1 in the low one, 0x1E01 together.
    be.push_key(uint16_t(30 << 8 | 1));  // Ctrl-A
    for (const char* l : {"org $c100", "ldx #$1234", "x"}) {
        be.push_text(l);
        be.push_key(key::enter);
    }
    // read_key() takes only the Ctrl-A; the three lines stay queued for the assembler that the
    // command starts.
    EXPECT_TRUE(s->command(ui.con.read_key()));
    // ldx #$1234 assembles to CE 12 34, so the last byte is at $C102.
    EXPECT_EQ(m.peek(0xC100), 0xCE);
    EXPECT_EQ(m.peek(0xC102), 0x34);
}

TEST_F(AssemblerSession, TheAssemblerEntryStartsFromPowerOnAtFFFE) {
    for (const char* l : {"org $c000", "nop", "x"}) {
        be.push_text(l);
        be.push_key(key::enter);
    }
    ASSERT_TRUE(s->begin(SimEntry::assembler));
    EXPECT_EQ(m.peek(0xC000), 0x01);
    // Assembling at $C000 does not move the program counter.
    EXPECT_EQ(m.pc, 0xFFFE);
    EXPECT_EQ(m.peek(uint16_t(m.reg_base + reg::INIT)), 0x01);
    EXPECT_EQ(m.peek(uint16_t(m.reg_base + reg::CONFIG)), m.config_register);
    EXPECT_EQ(m.peek(0xB600), 0xFF) << "the EEPROM erased";
    EXPECT_EQ(m.peek(0xB7FF), 0xFF);
    EXPECT_EQ(read_file("interp.asm"), "\torg $c000\n\tnop\n");

    // Moved away first, or the check below would pass even if reset() left the counter alone.
    m.pc = 0xC000;
    be.push_key(key::enter);  // F3 resets to the start address
    s->reset();
    EXPECT_EQ(m.pc, 0xFFFE);
}

}  // namespace
}  // namespace korvu::test
