// korvu-run's serial line and long runs: the transmitter finishes at a stop, a chat script
// drives a command-line program, the messages of a long interrupt-driven run stay bounded, and
// the stops name labels the listing defines on lines of their own.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

using nlohmann::json;

const std::string wai_hello = runner_program("wai_hello");
const std::string prompt = runner_program("prompt");
const std::string buffalo = std::string(KORVU_SHARED_DIR) + "/programs/buffalo/buf34.s19";

// wai_hello writes "HELLO\n" and executes WAI while the transmitter still holds "O\n".
TEST_F(RunCli, AtAStopTheTransmitterSendsWhatItHolds) {
    for (const char* stop : {"--until-wai", "--until=sleep"}) {
        SCOPED_TRACE(stop);
        json j = report({wai_hello, stop, "--sci-out", file("sci.txt"), "--expect-sci", "HELLO\\n"}, 0);
        EXPECT_EQ(slurp(dir_ / "sci.txt"), "HELLO\n");
        EXPECT_EQ(j["sci"], "HELLO\n");
        // Two frames of 10 bits at 9600 baud (E = 2 MHz: 2080 cycles each), the first one begun.
        EXPECT_GT(j["drain_cycles"].get<int64_t>(), 2080);
        EXPECT_LE(j["drain_cycles"].get<int64_t>(), 2 * 2080);
        EXPECT_EQ(j["registers"]["pc"], std::string(stop) == "--until-wai" ? "E024" : "E023");
    }
    // Nothing held: nothing to wait for.
    json k = report({hello, "--until", "done", "--sci-out", file("sci2.txt")}, 0);
    EXPECT_EQ(k["drain_cycles"], 0);
}

// The script waits for each prompt before it answers, so no byte is sent while the program is
// busy talking (a file given to --sci-in at the baud rate would overrun it).
TEST_F(RunCli, AChatScriptDrivesAPromptingProgram) {
    const std::string chat = file("chat.txt",
                                  "# the prompt, a line, its answer, and q to end\n"
                                  "expect 200000 > \n"
                                  "send abc\\r\n"
                                  "expect ok 3\\r\\n\n"
                                  "expect > \n"
                                  "wait 5000\n"
                                  "send hello world\\r\n"
                                  "expect 100000 ok +\r\n"  // a CRLF script file
                                  "expect > \n"
                                  "send q\\r\n");
    json j = report({prompt, "--sci-script", chat, "--until", "done", "--sci-out", file("sci.txt")}, 0);
    EXPECT_EQ(j["stop"], "until");
    EXPECT_EQ(slurp(dir_ / "sci.txt"), "> abc\r\nok 3\r\n> hello world\r\nok +\r\n> q\r\n");
    EXPECT_EQ(j["script_line"], 10);
    ASSERT_EQ(j["expectations"].size(), 1u);
    EXPECT_EQ(j["expectations"][0]["what"], "script");
    EXPECT_EQ(j["expectations"][0]["ok"], true);

    // Without a stop the end of the script ends the run.
    json e = report({prompt, "--sci-script", file("short.txt", "expect > \nsend x\\r\nexpect ok 1\n"), "--sci-out",
                     "/dev/null"},
                    0);
    EXPECT_EQ(e["stop"], "script");
    EXPECT_EQ(e["script_line"], 3);
    EXPECT_EQ(e["sci"], "> x\r\nok 1\r");  // and the byte the transmitter held

    // The same bytes from a file, back to back at the baud rate, are lost while it answers.
    Outcome file_in = run({prompt, "--sci-in", file("in.txt", "abc\rq\r"), "--until", "done", "--cycles", "400000"});
    EXPECT_EQ(file_in.code, 5) << file_in.err;
}

TEST_F(RunCli, AScriptThatFailsSaysWhichLine) {
    struct Case {
        std::string script;
        std::vector<std::string> more;
        int code;
        std::string err;
        int line;  // script_line of the report
    };
    const std::vector<Case> cases = {
        // The answer never comes: the time limit of the expect.
        {"expect > \nsend ab\\r\n# wrong\nexpect 50000 ok 3\n", {}, 4,
         "line 4: \"ok 3\" did not come within 50000 cycles; since the last expect: \"ab\\r\\nok 2\\r\\n> \"", 4},
        // The run's limit comes first.
        {"expect > \nexpect never\n", {"--cycles", "100000"}, 5, "the cycles limit came before the end of the script", 2},
        // The stop comes while lines are left.
        {"expect > \nsend q\\r\nexpect nothing\n", {"--until", "done"}, 4,
         "expected script \"every line carried out\", found \"line 3: expect nothing\"", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<std::string> args = {prompt, "--sci-script", file("s.txt", c.script), "--sci-out", "/dev/null",
                                         "--json", file("r.json")};
        args.insert(args.end(), c.more.begin(), c.more.end());
        Outcome r = run(args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(json::parse(slurp(dir_ / "r.json"))["script_line"], c.line);
    }
}

// The report says why a script failed: the line, what it waited for, what came instead.
TEST_F(RunCli, TheReportSaysWhyAScriptFailed) {
    struct Case {
        std::string script;
        std::vector<std::string> more;
        json expectation;
    };
    const std::vector<Case> cases = {
        {"expect > \nsend ab\\r\n# wrong\nexpect 50000 ok 3\n", {},
         {{"what", "script"}, {"line", "expect 50000 ok 3"}, {"expected", "ok 3"}, {"found", "ab\r\nok 2\r\n> "}, {"ok", false}}},
        {"expect > \nexpect never\n", {"--cycles", "100000"},
         {{"what", "script"}, {"line", "expect never"}, {"expected", "never"}, {"found", ""}, {"ok", false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<std::string> args = {prompt, "--sci-script", file("s.txt", c.script), "--sci-out", "/dev/null",
                                         "--json", file("r.json")};
        args.insert(args.end(), c.more.begin(), c.more.end());
        Outcome r = run(args);
        const json j = json::parse(slurp(dir_ / "r.json"));
        ASSERT_EQ(j["expectations"].size(), 1u) << j.dump();
        EXPECT_EQ(j["expectations"][0], c.expectation);
        EXPECT_EQ(r.err.find("expected script"), std::string::npos) << "said once: " << r.err;
    }
}

TEST_F(RunCli, ScriptsItCannotTakeAreBadOptions) {
    struct Case {
        std::string script;
        std::string err;
    };
    const std::vector<Case> cases = {
        {"send ok\nsay hello\n", "line 2: unknown command say"},
        {"\n  # indented comment\nexpect\n", "line 3: expect needs a text"},
        {"expect 0 x\n", "line 1: the time limit is 1 cycle or more"},
        {"wait soon\n", "line 1: wait needs a number of cycles"},
        {"send \\q\n", "line 1: bad escape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Outcome r = run({prompt, "--sci-script", file("s.txt", c.script)});
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    Outcome both = run({prompt, "--sci-script", file("ok.txt", "send x\n"), "--sci-in", file("in.txt", "y")});
    EXPECT_EQ(both.code, 2);
    EXPECT_NE(both.err.find("--sci-script and --sci-in both feed the serial receiver"), std::string::npos) << both.err;
}

// The monitor signs on, waits for a carriage return and enters MAIN, a label alone on its line.
TEST_F(RunCli, TheScriptBringsBuffaloToItsMainLoop) {
    const std::string chat = file("b.txt", "expect 2000000 Logical Operation\nwait 10000\nsend \\r\n");
    json j = report({buffalo, "--fill", "00", "--sci-script", chat, "--until", "MAIN", "--sci-out", "/dev/null"}, 0);
    EXPECT_EQ(j["stop"], "until");
    EXPECT_EQ(j["registers"]["pc"], "E0C9");
}

// The address sanitizer keeps memory of its own (shadow, quarantine) in every process.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

// BUFFALO's MM writes each EEPROM byte by a byte erase and a program step, then plainly (PPROG
// 0) to see whether it took; the chip ignores that write, so no byte's erase is refused.
TEST_F(RunCli, TheMonitorWritesTheEepromWithoutWarnings) {
    const std::string chat = file("mm.txt",
                                  "expect 2000000 Logical Operation\nwait 10000\nsend \\r\nexpect \\x00>\n"
                                  "send MM B600\\r\nexpect 200000 B600 00 \nsend 12 \nexpect 400000 12 00 \n"
                                  "send 34 \nexpect 400000 34 00 \nsend 56\\r\nexpect 400000 \\x00>\n");
    json j = report({buffalo, "--fill", "00", "--sci-script", chat, "--sci-out", "/dev/null", "--expect-mem",
                     "B600=12,34,56,00"},
                    0);
    EXPECT_EQ(j["messages"], json::array());
}

// Peak memory of a process: the kernel's high-water mark, sampled from /proc while it runs and
// taken from its resource usage at the end.
long peak_kilobytes(const std::vector<std::string>& argv, const std::string& err_path) {
    pid_t pid = fork();
    if (pid == 0) {
        std::freopen("/dev/null", "w", stdout);
        std::freopen(err_path.c_str(), "w", stderr);
        // The address sanitizer's quarantine of freed memory would count as growth.
        const char* asan = std::getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", ((asan ? std::string(asan) + ":" : "") + "quarantine_size_mb=1").c_str(), 1);
        std::vector<char*> a;
        for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
        a.push_back(nullptr);
        execv(a[0], a.data());
        _exit(127);
    }
    long peak = 0;
    for (;;) {
        std::ifstream status("/proc/" + std::to_string(pid) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("VmHWM:", 0) == 0) peak = std::max(peak, std::stol(line.substr(6)));
        int st = 0;
        rusage usage{};
        pid_t done = wait4(pid, &st, WNOHANG, &usage);
        if (done == pid) return std::max(peak, usage.ru_maxrss);
        usleep(20000);
    }
}

// demo.s19 takes an output-compare interrupt every 1000 cycles and an RTI one every 8192: each
// one a message. 400 M cycles are 400,000 of them.
TEST_F(RunCli, ALongInterruptDrivenRunStaysInBoundedMemory) {
    const std::string err = (dir_ / "err.txt").string();
    long short_kb = peak_kilobytes({KORVU_RUN_BIN, "--cycles", "40000000", "--sci-out", "/dev/null", demo}, err);
    long kb = peak_kilobytes({KORVU_RUN_BIN, "--cycles", "400000000", "--sci-out", "/dev/null", "--json",
                              file("r.json"), demo},
                             err);
    // Ten times as long a run takes no more memory; and (without the sanitizers' own) little.
    // Keeping every message cost some 70 MB more on the longer run; the sanitizer's quarantine
    // of freed blocks alone grows by 4 MB or so, hence the margin.
    EXPECT_LT(kb - short_kb, 16 * 1024) << short_kb << " KB, then " << kb << " KB";
    if (!sanitized) {
        EXPECT_LT(kb, 64 * 1024);
    }
    std::string text = slurp(err);
    EXPECT_LT(std::count(text.begin(), text.end(), '\n'), 110);
    EXPECT_NE(text.find("TOC 2 interrupt executing ... and "), std::string::npos) << text;
    json j = json::parse(slurp(dir_ / "r.json"));
    EXPECT_EQ(j["messages"].size(), 100u);
    uint64_t counted = 0;
    for (const json& c : j["message_counts"]) counted += c["count"].get<uint64_t>();
    EXPECT_GT(counted, 400000u);
    EXPECT_EQ(j["messages_not_shown"].get<uint64_t>(), counted - 100);
    // The count on standard error is the one in the report, written with thousands separators.
    for (const json& c : j["message_counts"]) {
        uint64_t shown = 0;
        for (const json& m : j["messages"]) shown += m == c["text"];
        std::string n = std::to_string(c["count"].get<uint64_t>() - shown), grouped;
        for (std::size_t i = 0; i < n.size(); ++i) grouped += (i && (n.size() - i) % 3 == 0 ? "," : "") + n.substr(i, 1);
        EXPECT_NE(text.find(c["text"].get<std::string>() + " ... and " + grouped + " more like it"), std::string::npos)
            << text;
    }
}

TEST_F(RunCli, StopsByLabelAndWhatIsWrongWithOne) {
    // A label alone on its line names the instruction after it.
    json j = report({wai_hello, "--until", "sleep"}, 0);
    EXPECT_EQ(j["registers"]["pc"], "E023");

    // The listing of an edited program (lds became ldx): its code is nowhere in memory.
    const std::string edited = file("edited.s19", slurp(hello));
    std::string listing = slurp(fs::path(KORVU_SOURCE_DIR) / "examples/hello.lst");
    std::size_t at = listing.find("8E 00 FF");
    ASSERT_NE(at, std::string::npos);
    listing.replace(at, 2, "CE");
    file("edited.lst", listing);
    struct Case {
        std::string program, until, err;
    };
    const std::vector<Case> cases = {
        {hello, "$1E023", "--until $1E023: not an address from $0000 to $FFFF"},
        {hello, "0x", "--until 0x: not an address"},
        {hello, "1E023", "no label 1E023 in the listing, and not an address from 0000 to FFFF"},
        {hello, "nowhere", "no label nowhere in the listing"},
        {edited, "done", "no label done in the listing where it fits the program: the listing is out of sync with it"},
        {demo.substr(0, demo.size() - 4) + "-none.s19", "x", ""},  // no program: unreadable first
    };
    fs::copy_file(demo, dir_ / "nolisting.s19");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.until);
        Outcome r = run({c.program, "--until", c.until});
        if (c.err.empty()) {
            EXPECT_EQ(r.code, 1) << r.err;
            continue;
        }
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    Outcome none = run({(dir_ / "nolisting.s19").string(), "--until", "start"});
    EXPECT_EQ(none.code, 2);
    EXPECT_NE(none.err.find("no listing beside the program for the label start"), std::string::npos) << none.err;
}

}  // namespace
}  // namespace korvu::test
