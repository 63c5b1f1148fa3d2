// The session's A on a program with its source beside it: korvu-as assembles the source, the
// session offers to load what it made, and a breakpoint at a label moves with the label.
#include <filesystem>

#include "assembler/source_assembler.h"
#include "assembler/source_listing.h"
#include "platform/keys.h"
#include "tests/session/session_fixture.h"

namespace korvu::test {
namespace {

namespace key = platform::key;

struct AssembleSourceTest : SessionFixture {
    // The program "prog" made from `text` as korvu-as makes it: source, S-records, listing.
    void make(const std::string& text) {
        write_file("prog.asm", text);
        const assembler::SourceResult r = assembler::assemble_file((dir / "prog.asm").string());
        ASSERT_TRUE(r.ok());
        write_file("prog.s19", assembler::srecords(r.image, 0));
        write_file("prog.lst", r.listing);
        std::filesystem::last_write_time(dir / "prog.lst", std::filesystem::last_write_time(dir / "prog.s19"));
    }
    void begin() {
        config.assembler = "korvu-as";
        config.asm_path = KORVU_AS_BIN;
        be.push_key(key::enter);  // the start-address prompt
        ASSERT_TRUE(s->begin(SimEntry::program, "prog.s19"));
        messages.clear();
    }
};

constexpr const char* kBefore =
    "        ORG     $C000\n"
    "START   LDAA    #1\n"
    "LOOP    INCA\n"
    "        BRA     LOOP\n"
    "        ORG     $FFFE\n"
    "        FDB     START\n";

TEST_F(AssembleSourceTest, AssemblesTheSourceAndLoadsItWithItsBreakpointsMovedByLabel) {
    make(kBefore);
    begin();
    ASSERT_EQ(s->listing.find_label("LOOP")->address, 0xC002);
    s->points.breakpoints[0] = 0xC002;  // LOOP
    s->points.breakpoints[1] = 0xC003;  // LOOP+1
    // Two more bytes before LOOP.
    write_file("prog.asm",
               "        ORG     $C000\n"
               "START   LDAA    #1\n"
               "        LDAB    #2\n"
               "LOOP    INCA\n"
               "        BRA     LOOP\n"
               "        ORG     $FFFE\n"
               "        FDB     START\n");
    be.push_after_child(key::of_char(' '));  // "Press a key to return to KORVU"
    be.push_text("y");                        // load the new program
    be.push_key(key::enter);                  // through the reset vector
    s->command(key::of_char('A'));
    EXPECT_EQ(be.awaited, std::vector<std::string>{"Press a key to return to KORVU"});
    EXPECT_EQ(m.peek(0xC002), 0xC6) << "the new program is loaded";
    EXPECT_EQ(s->listing.find_label("LOOP")->address, 0xC004);
    EXPECT_EQ(s->points.breakpoints[0], 0xC004);
    EXPECT_EQ(s->points.breakpoints[1], 0xC005);
    EXPECT_EQ(m.pc, 0xFFFE);  // through the reset vector, as Enter at the prompt says
}

TEST_F(AssembleSourceTest, ASourceWithErrorsLoadsNothing) {
    make(kBefore);
    begin();
    write_file("prog.asm", "        ORG     $C000\nSTART   LDAA    #NOWHERE\n");
    const std::string before = read_file("prog.s19");
    be.push_after_child(key::of_char(' '));
    s->command(key::of_char('A'));
    EXPECT_EQ(read_file("prog.s19"), before);
    EXPECT_EQ(m.peek(0xC000), 0x86);
    EXPECT_TRUE(said("korvu-as: the source has errors (exit status 1)"));
}

TEST_F(AssembleSourceTest, DecliningTheLoadKeepsTheProgramRunning) {
    make(kBefore);
    begin();
    write_file("prog.asm", "        ORG     $C000\nSTART   LDAB    #7\n");
    be.push_after_child(key::of_char(' '));
    be.push_text("n");
    s->command(key::of_char('A'));
    EXPECT_EQ(m.peek(0xC000), 0x86) << "the old program stays in memory";
    EXPECT_NE(read_file("prog.s19").find("C6"), std::string::npos) << "the new one was written";
}

}  // namespace
}  // namespace korvu::test
