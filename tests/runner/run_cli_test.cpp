// korvu-run from the outside: its options, stops, serial line, checks, JSON report, trace and exit
// statuses, by running the built binary on the example programs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "runner/run_options.h"
#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

using nlohmann::json;

TEST_F(RunCli, ExitStatuses) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;  // a part of standard error
    };
    const std::vector<Case> cases = {
        {{hello, "--until", "done", "--expect-sci", "Hello from the 68HC11\\r\\n"}, 0, ""},
        {{file("missing.s19")}, 1, "missing.s19: No such file or directory"},
        {{hello, "--sci-in", file("none")}, 1, "cannot read"},
        {{hello, "--expect-sci", "@" + file("none")}, 1, "cannot read"},
        {{hello, "--bogus"}, 2, "unknown option --bogus"},
        {{hello, "--steps", "ten"}, 2, "bad value for --steps: ten"},
        {{hello, "--steps"}, 2, "--steps needs a value"},
        {{"--until", "done"}, 2, "no program file given"},
        {{hello, hello}, 2, "more than one program file"},
        {{hello, "--json", "-"}, 2, "needs --sci-out"},
        {{hello, "--until", "nowhere"}, 2, "no label nowhere in the listing"},
        {{hello, "--set", "q=1"}, 2, "bad value for --set"},
        {{hello, "--poke", "0100=1FF"}, 2, "bad value for --poke"},
        {{hello, "--poke", "FFFF=01,02"}, 2, "bad value for --poke"},
        {{hello, "--expect-sci", "\\q"}, 2, "bad value for --expect-sci"},
        {{hello, "--config", "12"}, 2, "CONFIG 12"},
        {{hello, "--clock", "0"}, 2, "bad value for --clock"},
        {{hello, "--until", "done", "--expect", "a=01"}, 4, "expected a \"01\", found \"00\""},
        {{hello, "--until", "done", "--expect-sci", "Hello"}, 4, "expected sci \"Hello\""},
        {{hello, "--until", "0000", "--cycles", "100000"}, 5, "the cycles limit came before the stop"},
        {{hello, "--until-wai", "--steps", "5000"}, 5, "the steps limit came before the stop"},
        {{hello}, 5, "stopped after 20000000 cycles"},  // it never ends
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

TEST_F(RunCli, ReportHoldsTheStopRegistersSerialOutputAndEachExpectation) {
    json j = report({hello, "--until", "done", "--sci-out", file("sci.txt"), "--expect", "x=1000", "--expect", "y=0000",
                     "--expect-mem", "E02C=48,65", "--expect-sci", "@" + file("want.txt", hello_text)},
                    4);
    EXPECT_EQ(slurp(dir_ / "sci.txt"), hello_text);
    EXPECT_EQ(j["stop"], "until");
    EXPECT_EQ(j["status"], 4);
    EXPECT_EQ(j["registers"]["pc"], "E023");
    EXPECT_EQ(j["registers"]["sp"], "00FF");
    EXPECT_EQ(j["sci"], hello_text);
    EXPECT_GT(j["cycles"].get<int64_t>(), 24 * 2080);
    EXPECT_GT(j["instructions"].get<int64_t>(), 0);
    ASSERT_EQ(j["expectations"].size(), 4u);
    const json& e = j["expectations"];
    EXPECT_EQ(e[0], json({{"what", "x"}, {"expected", "1000"}, {"found", "1000"}, {"ok", true}}));
    EXPECT_EQ(e[1]["found"], "E043");
    EXPECT_EQ(e[1]["ok"], false);
    EXPECT_EQ(e[2], json({{"what", "E02C"}, {"expected", "48,65"}, {"found", "48,65"}, {"ok", true}}));
    EXPECT_EQ(e[3]["ok"], true);

    // The report on standard output once the serial output goes elsewhere.
    Outcome r = run({hello, "--until", "done", "--json", "-", "--sci-out", file("sci2.txt")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(json::parse(r.out)["sci"], hello_text);
}

TEST_F(RunCli, LabelAndAddressStopAlike) {
    json by_label = report({hello, "--until", "done"}, 0);
    for (const char* at : {"E023", "$E023", "0xe023"}) {
        json by_address = report({hello, "--until", at}, 0);
        EXPECT_EQ(by_address["cycles"], by_label["cycles"]) << at;
        EXPECT_EQ(by_address["registers"]["pc"], "E023");
    }
}

// A program poked into RAM: LDAA $0200, INCA, STAA $0201, LDX $0300, WAI.
TEST_F(RunCli, StartingStateOptionsAndTheWaiStop) {
    json j = report({hello, "--start", "0100", "--poke", "0100=B6,02,00,4C,B7,02,01,FE,03,00,3E", "--poke", "0200=41",
                     "--fill", "00", "--set", "b=07", "--set", "d=1234", "--set", "y=BEEF", "--until-wai",
                     "--expect", "a=42", "--expect", "b=34", "--expect", "y=beef", "--expect", "x=0000",
                     "--expect-mem", "0201=42", "--config", "0C", "--clock", "8"},
                    0);
    EXPECT_EQ(j["stop"], "wai");
    EXPECT_EQ(j["instructions"], 5);
    EXPECT_EQ(j["cycles"], 4 + 2 + 4 + 5 + 14);
    for (const json& e : j["expectations"]) EXPECT_TRUE(e["ok"].get<bool>()) << e.dump();

    // Without --fill, memory no program wrote holds $41.
    json k = report({hello, "--start", "0100", "--poke", "0100=FE,03,00", "--steps", "1", "--expect", "x=4141"}, 0);
    EXPECT_EQ(k["stop"], "steps");
}

TEST_F(RunCli, StepsAndCyclesAreTheStopWithoutOne) {
    json s = report({hello, "--steps", "10"}, 0);
    EXPECT_EQ(s["stop"], "steps");
    EXPECT_EQ(s["instructions"], 10);
    json c = report({hello, "--cycles", "1000"}, 0);
    EXPECT_EQ(c["stop"], "cycles");
    EXPECT_GE(c["cycles"].get<int64_t>(), 1000);
    EXPECT_LT(c["cycles"].get<int64_t>(), 1007);
}

TEST_F(RunCli, TraceHasOneLinePerInstruction) {
    json j = report({hello, "--steps", "4", "--trace", file("trace.jsonl")}, 0);
    std::istringstream lines(slurp(dir_ / "trace.jsonl"));
    std::vector<json> trace;
    for (std::string line; std::getline(lines, line);) trace.push_back(json::parse(line));
    ASSERT_EQ(trace.size(), 4u);
    EXPECT_EQ(trace[0]["addr"], "FFFE");
    EXPECT_EQ(trace[0]["text"], "Vector to $E000");
    EXPECT_EQ(trace[1]["addr"], "E000");
    EXPECT_EQ(trace[1]["text"], "LDS       #$00FF");
    EXPECT_EQ(trace[1]["registers"]["sp"], "00FF");
    EXPECT_EQ(trace[3]["registers"]["a"], "30");
    EXPECT_EQ(trace[3]["cycles"], j["cycles"]);
}

TEST_F(RunCli, SerialInputFromAFileOrStandardInput) {
    Outcome f = run({echo, "--until", "done", "--sci-in", file("in.txt", "hey\rthere\x04ignored")});
    EXPECT_EQ(f.code, 0) << f.err;
    EXPECT_EQ(f.out, "hey\r\nthere");
    Outcome s = run({echo, "--until", "done", "--sci-in", "-", "--expect-sci", "ok\\r\\n"}, "ok\r\x04");
    EXPECT_EQ(s.code, 0) << s.err;
    EXPECT_EQ(s.out, "ok\r\n");
    // The input runs out before the end: the limit.
    Outcome e = run({echo, "--until", "done", "--sci-in", file("short.txt", "no end"), "--cycles", "200000"});
    EXPECT_EQ(e.code, 5);
    EXPECT_EQ(e.out, "no end");
}

TEST(RunOptions, EscapesOfTheExpectedText) {
    struct Case { const char* in; bool ok; std::string out; };
    const Case cases[] = {
        {"a\\r\\n", true, "a\r\n"}, {"\\t\\\\", true, "\t\\"}, {"\\x41\\x0d", true, "A\r"},
        {"\\x4", false, ""},        {"end\\", false, ""},      {"\\e", false, ""},
    };
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(korvu::run::unescape(c.in, out), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.in;
        }
    }
}

}  // namespace
}  // namespace korvu::test
