// korvu-dap launched on a source (.asm): assembled in memory, breakpoints on its own lines and
// labels; a source with errors gets an error response, each error an output event at its line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/dap/dap_client.h"

namespace korvu::test {
namespace {

namespace fs = std::filesystem;

// Gives each test a folder of its own for the sources it writes, made before the test body and
// removed with all its files afterwards.
class DapSource : public ::testing::Test {
protected:
    DapSource() {
        // The process id and the test's name together keep tests that run at the same time, in one
        // process or several, out of each other's files.
        dir_ = fs::temp_directory_path() / ("korvu_dap_source_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    ~DapSource() override {
        // With an error code remove_all reports a failure there and does not throw, which in a
        // destructor would end the whole test program.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string write(const std::string& name, const std::string& text) {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the path goes to the adapter. Binary mode keeps the newlines as
        // written.
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }
    fs::path dir_;
};

// The numbers at the right are the source lines the tests expect. The last two lines put START in
// the reset vector at $FFFE, and DONE branches to itself, so the program never ends.
const char* const kProgram =
    "* counts down from 3\n"          // 1
    "        ORG     $C000\n"         // 2
    "START   LDAA    #3\n"            // 3
    "LOOP    DECA\n"                  // 4
    "        BNE     LOOP\n"          // 5
    "DONE    BRA     DONE\n"          // 6
    "        ORG     $FFFE\n"         // 7
    "        FDB     START\n";        // 8

TEST_F(DapSource, BreakpointsOnTheSourcesLinesAndLabels) {
    const std::string src = write("count.asm", kProgram);
    DapClient c;
    c.request("initialize", {{"adapterID", "korvu"}, {"linesStartAt1", true}});
    json r = c.request("launch", {{"program", src}});
    ASSERT_TRUE(r["success"].get<bool>()) << r.dump();
    c.event("initialized");
    r = c.request("setBreakpoints", {{"source", {{"path", src}}}, {"breakpoints", {{{"line", 5}}}}});
    ASSERT_TRUE(r["body"]["breakpoints"][0]["verified"].get<bool>()) << r.dump();
    r = c.request("setFunctionBreakpoints", {{"breakpoints", {{{"name", "DONE"}}}}});
    ASSERT_TRUE(r["body"]["breakpoints"][0]["verified"].get<bool>()) << r.dump();
    c.request("configurationDone");
    for (int pass = 0; pass < 3; ++pass) {
        c.event("stopped");
        r = c.request("stackTrace", {{"threadId", 1}});
        EXPECT_EQ(r["body"]["stackFrames"][0]["line"], 5);
        EXPECT_EQ(r["body"]["stackFrames"][0]["source"]["path"], src);
        c.request("continue", {{"threadId", 1}});
    }
    c.event("stopped");
    r = c.request("stackTrace", {{"threadId", 1}});
    EXPECT_EQ(r["body"]["stackFrames"][0]["line"], 6);
    EXPECT_EQ(r["body"]["stackFrames"][0]["name"], "DONE");
    EXPECT_FALSE(fs::exists(dir_ / "count.s19"));  // assembled in memory only
}

TEST_F(DapSource, AssemblyErrorsAreOutputAtTheirLinesAndFailTheLaunch) {
    const std::string src = write("bad.asm", " ORG $C000\n LDAA #NOWHERE\n BOGUS\n");
    DapClient c;
    c.request("initialize", {{"adapterID", "korvu"}});
    json r = c.request("launch", {{"program", src}});
    EXPECT_FALSE(r["success"].get<bool>());
    EXPECT_EQ(r["message"], "the source " + src + " has 2 errors");
    std::vector<json> errors;
    for (const json& m : c.seen())
        if (m.value("event", "") == "output" && m["body"].value("category", "") == "stderr") errors.push_back(m["body"]);
    ASSERT_EQ(errors.size(), 2u);
    // Column 8 counts from 1: a space, LDAA in 2 to 5, a space, # in 7, then the name.
    EXPECT_EQ(errors[0]["output"], src + ":2:8: error: undefined symbol 'NOWHERE'\n");
    EXPECT_EQ(errors[0]["source"]["path"], src);
    EXPECT_EQ(errors[0]["line"], 2);
    EXPECT_EQ(errors[0]["column"], 8);
    EXPECT_EQ(errors[1]["line"], 3);
    // The adapter goes on: a launch of a good program then works.
    r = c.request("launch", {{"program", write("good.asm", kProgram)}});
    EXPECT_TRUE(r["success"].get<bool>()) << r.dump();
}

}  // namespace
}  // namespace korvu::test
