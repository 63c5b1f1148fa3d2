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

// The EEPROM starts erased ($FF) as the chip's does, and as a session starts it, wherever CONFIG
// places it; --fill holds for it as for every other address. The program's own EEPROM bytes
// load over it. One step of LDAA from the address in question.
TEST_F(RunCli, EepromStartsErasedUnderTheProgram) {
    // LDAA $B600 at $0100, and $5A at $B600.
    const std::string own = file("own.s19", "S1060100B6B6008C\nS104B6005AEB\nS9030000FC\n");
    struct Case {
        std::vector<std::string> args;
        const char* a;  // what LDAA read
    };
    const std::vector<Case> cases = {
        {{hello, "--poke", "0100=B6,B6,00"}, "FF"},
        {{hello, "--poke", "0100=B6,B7,FF"}, "FF"},  // its last byte
        {{hello, "--poke", "0100=B6,B6,00", "--fill", "00", "--expect-mem", "0200=00,00"}, "00"},
        {{hello, "--poke", "0100=B6,B6,00", "--config", "0D"}, "FF"},
        {{hello, "--poke", "0100=B6,F8,00", "--config", "FF"}, "FF"},
        {{hello, "--poke", "0100=B6,B6,00", "--config", "FF"}, "41"},  // no EEPROM there now
        {{hello, "--poke", "0100=B6,B6,00", "--config", "0C"}, "41"},  // none at all
        {{own, "--fill", "00", "--expect-mem", "B600=5A,00"}, "5A"},
        {{own, "--expect-mem", "B600=5A,FF"}, "5A"},
        {{own, "--poke", "B600=12"}, "12"},  // a poke is written after the erase
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        std::string line;
        for (const std::string& a : args) line += a + " ";
        SCOPED_TRACE(line);
        args.insert(args.end(), {"--start", "0100", "--steps", "1"});
        json j = report(args, 0);
        EXPECT_EQ(j["registers"]["a"], std::string(c.a));
        for (const json& e : j["expectations"]) EXPECT_TRUE(e["ok"].get<bool>()) << e.dump();
    }
}

// Classic mode: an unknown opcode ends the run with status 3 and is named; a run must never pass
// by sliding through memory that holds no program.
TEST_F(RunCli, ClassicStopsAtAnUnknownOpcode) {
    json j = report({hello, "--start", "0100", "--poke", "0100=01,01", "--until", "0200"}, 3);
    EXPECT_EQ(j["mode"], "classic");
    EXPECT_EQ(j["stop"], "unknown opcode");
    EXPECT_EQ(j["registers"]["pc"], "0103");
    EXPECT_EQ(j["messages"].back(), "unknown opcode $41 at $0102");
    // Said once on standard error.
    Outcome r = run({hello, "--start", "0100", "--poke", "0100=01,01", "--until", "0200"});
    std::size_t said = 0;
    for (std::size_t at = 0; (at = r.err.find("unknown opcode $41 at $0102", at)) != std::string::npos; ++at) ++said;
    EXPECT_EQ(said, 1u) << r.err;
    // TEST and the holes of the prebyte pages stop it as well, where they are.
    for (auto [poke, named] : {std::pair{"0100=01,00", "unknown opcode $00 at $0101"},
                               {"0100=01,18,00", "unknown opcode $18 $00 at $0101"},
                               {"0100=01,1A,00", "unknown opcode $1A $00 at $0101"}}) {
        json k = report({hello, "--start", "0100", "--poke", poke, "--until", "0200"}, 3);
        EXPECT_EQ(k["stop"], "unknown opcode") << poke;
        EXPECT_EQ(k["messages"].back(), named) << poke;
    }
}

// Exact mode: WAI stacks and waits (--until-wai stops after it); a WAI that nothing can end
// halts the run; a pin pulled low at a cycle brings its interrupt in once I is clear.
TEST_F(RunCli, ExactModeWaiAndPins) {
    // CLI; WAI; NOP; at $0200 the IRQ handler INC $50; RTI; the vector at $FFF2.
    const std::vector<std::string> program = {hello,    "--exact",   "--start", "0100", "--set",        "sp=01FF",
                                              "--poke", "0100=0E,3E,01", "--poke", "0200=7C,00,50,3B", "--poke", "FFF2=02,00"};
    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> args = program;
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    json w = report(with({"--until-wai"}), 0);
    EXPECT_EQ(w["mode"], "exact");
    EXPECT_EQ(w["stop"], "wai");
    EXPECT_EQ(w["registers"]["sp"], "01F6");
    EXPECT_EQ(w["registers"]["pc"], "0102");

    json i = report(with({"--irq-at", "5000", "--until", "0103", "--expect-mem", "0050=42"}), 0);
    EXPECT_GE(i["cycles"].get<int64_t>(), 5000);
    EXPECT_LT(i["cycles"].get<int64_t>(), 5000 + 40);

    json h = report({hello, "--exact", "--start", "0100", "--set", "cc=50", "--set", "sp=01FF", "--poke", "0100=3E",
                     "--until", "0200"},
                    5);
    EXPECT_EQ(h["stop"], "halted");
    EXPECT_EQ(h["messages"][0], "KORVU: WAI with I and X set, no interrupt can end the wait");

    Outcome r = run({hello, "--irq-at", "10"});
    EXPECT_EQ(r.code, 2);
    EXPECT_NE(r.err.find("need --exact"), std::string::npos);
}

// Motorola's BUFFALO 3.4 monitor in exact mode, answering a session typed over the serial line as
// on an EVB. It waits for a carriage return after its banner; NUL bytes only pace the typing.
const fs::path buffalo_dir = fs::path(KORVU_SHARED_DIR) / "programs/buffalo";

std::string buffalo_session(const std::vector<std::string>& lines) {
    const std::string pause(300, '\0');  // about 0.3 s at 9600 baud
    std::string s = pause + "\r" + pause;
    for (const std::string& line : lines) s += line + pause + pause;
    return s;
}

TEST_F(RunCli, BuffaloAnswersAScriptedSessionInExactMode) {
    const std::string rom = (buffalo_dir / "buf34.s19").string();
    if (!fs::exists(rom)) GTEST_SKIP() << "no BUFFALO image";
    const std::string in = file("typed", buffalo_session({
                                              "MM 0100\r", "86\r",  // LDAA #$05; INCA; NOP; SWI at $0100
                                              "MM 0101\r", "05\r", "MM 0102\r", "4C\r", "MM 0103\r", "01\r",
                                              "MM 0104\r", "3F\r", "MD 0100 0104\r",
                                              "ASM 0110\r", "LDAA #55\r", "SWI\r", ".",
                                              "G 0110\r",           // returns through SWI
                                              "BR 0103\r", "G 0100\r",  // stops at the breakpoint
                                              "RM\r", "\r", "HELP\r",
                                          }));
    json j = report({rom, "--exact", "--sci-in", in, "--sci-out", file("screen"), "--cycles", "60000000",
                     "--expect-mem", "0110=86,55,3F"},
                    0);
    const std::string screen = slurp(dir_ / "screen");
    EXPECT_EQ(j["mode"], "exact");
    using namespace std::string_literals;  // the monitor sends a NUL after each line break
    for (const std::string& shown : {
             "BUFFALO 3.4 (ext) - Bit User Fast Friendly Aid to Logical Operation"s,
             ">MM 0100\r\n\r\n\0"s "0100 41 86"s,
             ">MD 0100 0104\r\n\r\n\0"s "0100 86 05 4C 01 3F"s,
             "0110 ILLOP           >LDAA #55"s,
             "0112 ILLOP           >SWI"s,
             ">G 0110\r\n\r\n\0P-0112 Y-4141 X-4141 A-55 B-41 C-D0 S-0014"s,
             ">BR 0103\r\n\r\n\0"s "0103 0000 0000 0000"s,
             ">G 0100\r\n\r\n\0P-0103 Y-4141 X-4141 A-06 B-41 C-D0 S-0014"s,  // after the INCA
             "T [<n>]  Trace n instructions"s,
         })
        EXPECT_NE(screen.find(shown), std::string::npos) << shown << "\n" << screen;
    EXPECT_EQ(j["messages"], json::array());
}

// BUFFALO's T runs one user instruction: it sets OC5 to pull its pin, which the EVB wires to
// XIRQ, low in the first cycle of that instruction, counted from its own code. The shared image
// was assembled with direct addressing where the source forces extended in that path (its
// conversion turned ASM11's '>' into '*'), which shortens it by 7 E-cycles: on the chip, as here,
// T then runs several instructions. Assembled as the source means, T runs one.
TEST_F(RunCli, BuffaloTracesOneInstructionOnAnEvb) {
    const fs::path source = buffalo_dir / "buf34.s";
    if (!fs::exists(source)) GTEST_SKIP() << "no BUFFALO source";
    std::ifstream in(source);
    std::string fixed;
    bool restack = false;
    for (std::string line; std::getline(in, line);) {
        if (line == "RESTACK:") restack = true;
        if (restack) {
            if (line.find("rti") != std::string::npos) restack = false;
            for (std::size_t at; (at = line.find('*')) != std::string::npos;) line.erase(at, 1);
            if (line == "        lds SP") line = "        lds 0+SP";  // SP alone names the register
        }
        fixed += line + "\n";
    }
    const std::string s = file("buf34.s", fixed), o = file("buf34.o"), elf = file("buf34.elf"), rom = file("evb.s19");
    const std::string build = "m68hc11-as -m68hc11 -o " + quote(o) + " " + quote(s) + " && m68hc11-ld -m m68hc11elf -Ttext 0xE000 -e _start -o " +
                              quote(elf) + " " + quote(o) + " && m68hc11-objcopy -O srec " + quote(elf) + " " + quote(rom);
    ASSERT_EQ(std::system(build.c_str()), 0) << build;

    const std::string typed = file("typed", buffalo_session({"RM P\r", "0100\r", "T\r", "T 2\r"}));
    auto trace = [&](const std::string& image, int code) {
        Outcome r = run({image, "--exact", "--board", "evb", "--poke", "0100=86,05,4C,01,3F", "--sci-in", typed,
                         "--sci-out", file("screen"), "--cycles", "8000000"});
        EXPECT_EQ(r.code, code) << r.err;
        return slurp(dir_ / "screen");
    };
    const std::string screen = trace(rom, 0);
    EXPECT_NE(screen.find("LDAA #$05            P-0102 Y-4141 X-4141 A-05 B-41 C-90 S-0014"), std::string::npos)
        << screen;
    EXPECT_NE(screen.find("INCA                 P-0103 Y-4141 X-4141 A-06"), std::string::npos) << screen;
    EXPECT_NE(screen.find("NOP                  P-0104 Y-4141 X-4141 A-06"), std::string::npos) << screen;
    // The shared image: the first T already runs past the NOP into the SWI, and the monitor, lost,
    // ends in its STOP (status 5: halted where nothing can wake it).
    EXPECT_EQ(trace((buffalo_dir / "buf34.s19").string(), 5).find("P-0102"), std::string::npos);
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
