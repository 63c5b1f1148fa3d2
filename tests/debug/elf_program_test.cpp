// The debugger core on an ELF program with its line table and no listing: source lines,
// labels, the entry point as the start, breakpoints on lines and steps by line.
#include <gtest/gtest.h>

#include "debug/debug_host.h"
#include "debug/launch.h"
#include "tests/loader/elf_build.h"

namespace korvu::debug {
namespace {

class ElfCore : public ::testing::Test {
protected:
    test::ElfFolder folder;
    DebugHost host;
    Machine m{host};
    Debugger d{m};

    ElfCore() { host.debugger = &d; }
    void launch_sample() {
        const std::string elf = folder.build("sample", test::elf_sample_source);
        ASSERT_FALSE(elf.empty());
        LaunchSettings s;
        s.files.program = elf;
        std::string error;
        ASSERT_TRUE(launch(d, s, error)) << error;
    }
};

TEST_F(ElfCore, SourceLinesAndLabelsComeFromTheElfAlone) {
    launch_sample();
    EXPECT_EQ(m.pc, 0xE000);  // the entry point, no vector fetch
    EXPECT_EQ(d.program.source_path(), folder.path("sample.s"));
    EXPECT_FALSE(d.program.source_is_listing());
    EXPECT_EQ(d.program.source_line(12), "twice:  asla");
    struct Case {
        uint16_t address;
        int line;
    };
    for (const Case& c : {Case{0xE000, 4}, Case{0xE005, 6}, Case{0xE00C, 12}, Case{0xE00D, 13}, Case{0xE00E, 0}})
        EXPECT_EQ(d.program.line_of(c.address), c.line) << std::hex << c.address;
    // A breakpoint on the blank line and the comment moves to the next line with code.
    const auto at = d.program.code_at_or_after(10);
    ASSERT_TRUE(at);
    EXPECT_EQ(at->line, 12);
    EXPECT_EQ(at->address, 0xE00C);
    EXPECT_EQ(d.program.labels().find("twice"), 0xE00C);
    EXPECT_EQ(d.program.labels().find("regs"), 0x1000);  // any case
    EXPECT_EQ(address_of(d.program, "loop"), 0xE005);
}

TEST_F(ElfCore, StepsByLineOverAndIntoTheSubroutineAndStopsAtALineBreakpoint) {
    launch_sample();
    auto step = [&](Goal g) {
        EXPECT_EQ(d.finish(g), Stop::step);
        return d.program.line_of(m.pc);
    };
    EXPECT_EQ(step(Goal::line), 5);
    EXPECT_EQ(step(Goal::line), 6);
    EXPECT_EQ(step(Goal::line), 7);        // bsr twice, as a whole
    EXPECT_EQ(step(Goal::line), 8);
    EXPECT_EQ(step(Goal::line), 6);        // bne loop
    EXPECT_EQ(step(Goal::line_into), 12);  // into twice
    d.set_breakpoints(by_source, {d.program.code_at_or_after(9)->address});
    EXPECT_EQ(d.finish(Goal::run), Stop::breakpoint);
    EXPECT_EQ(d.program.line_of(m.pc), 9);
    EXPECT_EQ(m.b, 0);  // the loop ran out
}

}  // namespace
}  // namespace korvu::debug
