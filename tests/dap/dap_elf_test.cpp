// korvu-dap on an ELF program with its line table and no listing: a breakpoint on a source
// line, the stack by source line, and a step by line.
#include <gtest/gtest.h>

#include "tests/dap/dap_client.h"
#include "tests/loader/elf_build.h"

namespace korvu::test {
namespace {

TEST(DapElf, BreakpointsStackAndLineStepsOnTheElfsSource) {
    ElfFolder f;
    const std::string elf = f.build("sample", elf_sample_source);
    ASSERT_FALSE(elf.empty());
    const std::string source = f.path("sample.s");
    DapClient c;
    c.request("initialize", {{"adapterID", "korvu"}, {"linesStartAt1", true}});
    json r = c.request("launch", {{"program", elf}});
    ASSERT_TRUE(r["success"].get<bool>()) << r.dump();
    c.event("initialized");
    r = c.request("setBreakpoints", {{"source", {{"path", source}}}, {"breakpoints", {{{"line", 11}}}}});
    ASSERT_EQ(r["body"]["breakpoints"].size(), 1u);
    EXPECT_TRUE(r["body"]["breakpoints"][0]["verified"].get<bool>());
    EXPECT_EQ(r["body"]["breakpoints"][0]["line"], 12);  // the comment's breakpoint moves to code
    c.request("configurationDone");
    EXPECT_EQ(c.event("stopped")["body"]["reason"], "breakpoint");
    r = c.request("stackTrace", {{"threadId", 1}});
    const json& frames = r["body"]["stackFrames"];
    ASSERT_EQ(frames.size(), 2u);  // twice, called from the loop
    EXPECT_EQ(frames[0]["line"], 12);
    EXPECT_EQ(frames[0]["source"]["path"], source);
    EXPECT_EQ(frames[1]["line"], 6);
    c.request("next", {{"threadId", 1}});
    c.event("stopped");
    EXPECT_EQ(c.request("stackTrace", {{"threadId", 1}})["body"]["stackFrames"][0]["line"], 13);
}

}  // namespace
}  // namespace korvu::test
