// korvu-trace from the outside: its options, output, messages and exit codes, by running the
// built binary.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Wraps an argument in single quotes so that the shell run by std::system passes it on unchanged.
// A quote inside closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. An empty argument becomes '' and so still counts as one.
std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Returns the whole file byte for byte. A file that cannot be opened gives an empty string and no
// error, so a caller that needs the data must check for it.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Splits at newlines and drops them. A newline at the very end adds no empty last line, so back()
// is the last line printed; empty text gives an empty vector, on which back() must not be called.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// An S1 record with its checksum.
std::string s1(uint16_t addr, const std::vector<uint8_t>& data) {
    // The count byte covers the two address bytes, the data and the checksum, hence size + 3. It
    // is a single byte, so a record holds at most 252 data bytes.
    std::vector<uint8_t> bytes = {uint8_t(data.size() + 3), uint8_t(addr >> 8), uint8_t(addr)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    // The checksum is the ones' complement of the low byte of the sum. For s1(0x0100, {0x01}) the
    // bytes 04 01 00 01 add up to 06, which gives F9 and the record S104010001F9.
    bytes.push_back(uint8_t(~sum));
    std::string s = "S1";
    char hex[3];
    for (uint8_t b : bytes) std::snprintf(hex, sizeof hex, "%02X", b), s += hex;
    return s + "\n";
}

// What one run left behind. The code stays -1 when the shell did not exit normally, which no
// expected exit code can match.
struct Outcome {
    int code = -1;
    std::string out, err;
};

class TraceCli : public ::testing::Test {
protected:
    // The process id and the test name keep the folders apart when several tests run at the same
    // time in separate processes.
    TraceCli() {
        dir_ = fs::temp_directory_path() /
               ("korvu_trace_" + std::to_string(getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    // The error_code overload is used because an exception leaving a destructor would end the
    // whole test program.
    ~TraceCli() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // Writes a program file into the test's folder and returns its path. The temporary stream is
    // destroyed at the end of its statement, so the file is flushed and closed before a run reads
    // it.
    std::string program(const std::string& name, const std::string& records) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << records;
        return p.string();
    }
    // Standard output goes to `out_path` when given.
    Outcome run(const std::vector<std::string>& args, const std::string& out_path = "") {
        std::string cmd = quote(KORVU_TRACE_BIN);
        for (const std::string& a : args) cmd += " " + quote(a);
        // Empties the capture file first. When standard output is sent to out_path the command
        // does not touch this file, and the result would otherwise show the output of an earlier
        // run.
        std::ofstream(dir_ / "out", std::ios::trunc);
        cmd += " >" + quote(out_path.empty() ? (dir_ / "out").string() : out_path) + " 2>" + quote((dir_ / "err").string());
        int status = std::system(cmd.c_str());
        Outcome r;
        // std::system returns a wait status, not an exit code; WEXITSTATUS means something only
        // after a normal exit.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir_ / "out");
        r.err = slurp(dir_ / "err");
        return r;
    }

    // Holds the program files and both capture files. Each run overwrites "out" and "err", so
    // run() copies them into the Outcome.
    fs::path dir_;
};

const fs::path shared = KORVU_SHARED_DIR;

// The conformance command line reproduces a reference trace line for line, with its dump.
TEST_F(TraceCli, ReproducesAConformanceTrace) {
    for (const char* name : {"01_ldst", "10_stack"}) {
        SCOPED_TRACE(name);
        fs::path base = shared / "conformance" / name;
        if (!fs::exists(base.string() + ".trace")) GTEST_SKIP() << "no conformance data";
        std::vector<std::string> data, mem;
        for (const std::string& l : lines_of(slurp(base.string() + ".trace"))) {
            // The dump lines also begin with '#', so they must be picked out before the test that
            // drops comment lines.
            if (l.rfind("# mem ", 0) == 0) mem.push_back(l);
            else if (!l.empty() && l[0] != '#') data.push_back(l);
        }
        ASSERT_GT(data.size(), 1u);
        // The first four characters of a trace line are the PC. The PC of the last reference line
        // becomes the --until address, so the run ends where the reference does.
        const std::string stop = data.back().substr(0, 4);
        Outcome r = run({"--set", "pc=E000", "--set", "sp=0000", "--set", "cc=D0", "--fill", "00",
                     "--until", stop, "--dump", "0000-01FF", base.string() + ".s19"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
        std::vector<std::string> got = lines_of(r.out), got_data, got_mem;
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.front(), "# pc a b x y sp ccr cycles");
        for (const std::string& l : got) {
            if (l.rfind("# mem ", 0) == 0) got_mem.push_back(l);
            else if (!l.empty() && l[0] != '#') got_data.push_back(l);
        }
        EXPECT_EQ(got_data, data);
        EXPECT_EQ(got_mem, mem);
        // The first data line is the state before anything has run, so there is one instruction
        // fewer than there are lines. The cycle total is the last column of the last line, taken
        // from behind its final space.
        EXPECT_EQ(got.back(), "# instructions " + std::to_string(data.size() - 1) + " cycles " +
                                  data.back().substr(data.back().rfind(' ') + 1));
    }
}

// --quiet leaves only the closing count. The run goes far beyond the 1000000 instructions that
// bound a run without --steps or --until, so this also shows that --until lifts that bound.
TEST_F(TraceCli, LoopBenchmarkCounts) {
    fs::path loop = shared / "bench" / "loop.s19";
    if (!fs::exists(loop)) GTEST_SKIP() << "no benchmark program";
    Outcome r = run({"--quiet", "--set", "pc=8000", "--until", "800E", loop.string()});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "# instructions 104858401 cycles 314576004\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(TraceCli, PowerOnStateStartsThroughTheResetVector) {
    // Reset vector -> $E000: NOP, NOP.
    std::string p = program("reset.s19", s1(0xFFFE, {0xE0, 0x00}) + s1(0xE000, {0x01, 0x01}));
    Outcome r = run({"--steps", "3", "--dump", "E000-E002", p});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "# pc a b x y sp ccr cycles\n"
              "FFFE 00 00 0000 0000 0000 50 0\n"
              "E000 00 00 0000 0000 0000 50 4\n"
              "E001 00 00 0000 0000 0000 50 6\n"
              "E002 00 00 0000 0000 0000 50 8\n"
              "# mem E000: 01 01 41\n"
              "# instructions 3 cycles 8\n");
}

TEST_F(TraceCli, SetFillAndStopRules) {
    std::string p = program("nops.s19", s1(0x0100, {0x01, 0x01, 0x01, 0x20, 0xFE}));
    // Covers both spellings, "--set a=12" and "--set=b=34", and either case for register names and
    // hex digits. The dump range includes both ends: two fill bytes, the five loaded at $0100 to
    // $0104, two more fill bytes.
    Outcome r = run({"--set", "pc=0100", "--set", "a=12", "--set=b=34", "--set", "X=5678",
                 "--set", "y=9abc", "--set", "sp=01FF", "--set", "cc=C5", "--fill", "E7",
                 "--until", "0103", "--dump", "00FE-0106", p});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out,
              "# pc a b x y sp ccr cycles\n"
              "0100 12 34 5678 9ABC 01FF C5 0\n"
              "0101 12 34 5678 9ABC 01FF C5 2\n"
              "0102 12 34 5678 9ABC 01FF C5 4\n"
              "0103 12 34 5678 9ABC 01FF C5 6\n"
              "# mem 00FE: E7 E7 01 01 01 20 FE E7 E7\n"
              "# instructions 3 cycles 6\n");

    // Stopping before the first instruction, and after none.
    r = run({"--set", "pc=0100", "--until", "0100", p});
    // The stop address is compared before an instruction is executed, so starting on it runs
    // nothing.
    EXPECT_EQ(lines_of(r.out).back(), "# instructions 0 cycles 0");
    r = run({"--set", "pc=0100", "--steps", "0", "--quiet", p});
    EXPECT_EQ(r.out, "# instructions 0 cycles 0\n");
    // --steps and --until together: whichever comes first.
    r = run({"--set", "pc=0100", "--steps", "2", "--until", "0103", "--quiet", p});
    // Two NOPs reach only $0102, so here the step limit ends the run before the address does.
    EXPECT_EQ(r.out, "# instructions 2 cycles 4\n");
    EXPECT_EQ(r.code, 0);

    // Without either the run is bounded: the BRA * at $0103 loops for ever.
    r = run({"--set", "pc=0103", "--quiet", p});
    EXPECT_EQ(r.code, 0);
    // One million branches of 3 cycles each. Reaching the bound is still a success, with exit code
    // 0, but it is mentioned on standard error.
    EXPECT_EQ(r.out, "# instructions 1000000 cycles 3000000\n");
    EXPECT_NE(r.err.find("1000000"), std::string::npos);
}

// An --until address the program never reaches ends the run at the default step limit with a
// status of its own; --steps replaces the limit, and reaching it is then the stop.
TEST_F(TraceCli, AnUntilAddressNeverReachedMeetsTheStepLimit) {
    std::string p = program("spin.s19", s1(0x0100, {0x01, 0x20, 0xFE}));  // NOP; BRA *
    Outcome r = run({"--set", "pc=0100", "--until", "0200", p});
    EXPECT_EQ(r.code, 5);
    EXPECT_EQ(lines_of(r.out).size(), 1u + 1u + 1000000u + 1u);  // header, start, steps, summary
    EXPECT_EQ(lines_of(r.out).back(), "# instructions 1000000 cycles 2999999");
    EXPECT_EQ(r.err, "korvu-trace: stopped after 1000000 steps, pc never reached $0200 (--steps sets the limit)\n");

    r = run({"--set", "pc=0100", "--until", "0200", "--steps", "10", "--quiet", p});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "# instructions 10 cycles 29\n");
    EXPECT_EQ(r.err, "");

    // An address reached is the stop, as before.
    r = run({"--set", "pc=0100", "--until", "0101", "--quiet", p});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "# instructions 1 cycles 2\n");
}

TEST_F(TraceCli, MachineMessagesGoToStandardErrorOneALine) {
    // At $0100: LDAA #$12; STAA TCNT; LDAA #$02; STAA PPROG; LDAA $B600 (refused: 9); NOP.
    // At $0200: a 96-cycle DEX loop, then LDAA #$23; STAA INIT; NOP.
    std::string p = program("msgs.s19", s1(0x0100, {0x86, 0x12, 0xB7, 0x10, 0x0E, 0x86, 0x02, 0xB7,
                                                     0x10, 0x3B, 0xB6, 0xB6, 0x00, 0x01}) +
                                             s1(0x0200, {0xCE, 0x00, 0x10, 0x09, 0x26, 0xFD, 0x86, 0x23,
                                                         0xB7, 0x10, 0x3D, 0x01}));
    // --quiet silences the trace, not the machine's messages. $010D is the NOP after the refused
    // read, so both messages have been given by the time the run stops.
    Outcome r = run({"--set", "pc=0100", "--until", "010D", "--quiet", p});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err,
              "TCNT is a R/O register, write ignored\n"
              "EELAT not clear, cannot read EEPROM\n");

    // After 64 cycles the INIT write is refused; its two-line message stays on one line.
    r = run({"--set", "pc=0200", "--until", "020B", "--quiet", p});
    EXPECT_EQ(r.code, 0);
    // The loop runs 16 times at 3 + 3 cycles, which is the 96. With LDX before it and LDAA after
    // it, 101 cycles have passed when the store to INIT begins.
    EXPECT_EQ(r.err,
              "Error: The CONFIG register cannot be written to after 64 clock cycles Press "
              "<RETURN> to continue\n");

    // The EEPROM read returns 9 to the program and the run goes on.
    r = run({"--set", "pc=0100", "--until", "010D", p});
    std::vector<std::string> out = lines_of(r.out);
    ASSERT_GE(out.size(), 3u);
    // The last line is the instruction count, so the one before it is the final state: PC 010D
    // with 09 in A. The size check above keeps this index in range.
    EXPECT_EQ(out[out.size() - 2].substr(0, 7), "010D 09");
}

TEST_F(TraceCli, ClockAndConfigChangeTheMachine) {
    // Program $B600 (LDAA #$02; STAA PPROG; STAB $B600; LDAA #$03; STAA PPROG), then stop. The
    // fill $00 keeps CSEL in OPTION clear and the byte programmable with $00.
    std::string p = program("eeprom.s19", s1(0x0100, {0x86, 0x02, 0xB7, 0x10, 0x3B, 0xF7, 0xB6,
                                                       0x00, 0x86, 0x03, 0xB7, 0x10, 0x3B, 0x01}));
    // B is 00 at the start, so STAB writes the $00 that the fill makes programmable. At the
    // default clock the missing CSEL does not matter; at 1.0 the same program reports a failed
    // write, yet still exits with 0.
    Outcome r = run({"--set", "pc=0100", "--until", "010D", "--quiet", "--fill", "00", p});
    EXPECT_EQ(r.err, "");
    r = run({"--set", "pc=0100", "--until", "010D", "--quiet", "--fill", "00", "--clock", "1.0", p});
    EXPECT_EQ(r.err, "CSEL bit NOT set, write failed\n");
    EXPECT_EQ(r.code, 0);

    // With CONFIG $FF the EEPROM sits at $F800: a store there only latches.
    std::string q = program("f800.s19", s1(0x0100, {0x86, 0x5A, 0xB7, 0xF8, 0x00, 0xB7, 0xB6, 0x00,
                                                     0x01}));
    // The program stores $5A at $F800 and then at $B600, in 2 + 4 + 4 = 10 cycles. By default the
    // EEPROM is at $B600, where a plain store does not change the byte, so the dump shows 00.
    r = run({"--set", "pc=0100", "--until", "0108", "--quiet", "--fill", "00", "--dump",
             "B600-B600", q});
    EXPECT_EQ(r.out, "# mem B600: 00\n# instructions 3 cycles 10\n");
    r = run({"--set", "pc=0100", "--until", "0108", "--quiet", "--fill", "00", "--config", "FF",
             "--dump", "F800-F800", q});
    EXPECT_EQ(r.out, "# mem F800: 00\n# instructions 3 cycles 10\n");
    // CONFIG $0C has the EEPROM enable bit clear, so the store to $B600 takes effect like any
    // other and the dump shows 5A.
    r = run({"--set", "pc=0100", "--until", "0108", "--quiet", "--fill", "00", "--config", "0C",
             "--dump", "B600-B600", q});
    EXPECT_EQ(r.out, "# mem B600: 5A\n# instructions 3 cycles 10\n");
}

TEST_F(TraceCli, ExitCodes) {
    std::string p = program("ok.s19", s1(0x0100, {0x01}));
    // The text is searched for within standard error, so a case fixes only the telling part of a
    // message and not all of its wording.
    struct Case { std::vector<std::string> args; int code; const char* err; };
    // Exit code 2 stands for a command line that is refused, 1 for a program file that cannot be
    // read. The bad values include ones a lenient parser would accept: 1FF is too wide for a byte,
    // 12345 for an address, 1e3 starts with a valid digit, and nan is a floating-point value to
    // strtod.
    const Case cases[] = {
        {{}, 2, "no program file"},
        {{"--bogus", p}, 2, "unknown option"},
        {{"-x", p}, 2, "unknown option"},
        {{p, p}, 2, "more than one"},
        {{"--until"}, 2, "needs a value"},
        {{"--set", "q=1", p}, 2, "bad value"},
        {{"--set", "a=100", p}, 2, "bad value"},
        {{"--set", "pc", p}, 2, "bad value"},
        {{"--fill", "1FF", p}, 2, "bad value"},
        {{"--until", "XYZ", p}, 2, "bad value"},
        {{"--until", "12345", p}, 2, "bad value"},
        {{"--steps", "-1", p}, 2, "bad value"},
        {{"--steps", "1e3", p}, 2, "bad value"},
        {{"--dump", "0200-0100", p}, 2, "bad value"},
        {{"--dump", "0200", p}, 2, "bad value"},
        {{"--clock", "0", p}, 2, "bad value"},
        {{"--clock", "abc", p}, 2, "bad value"},
        {{"--clock", "nan", p}, 2, "bad value"},
        {{"--config", "0E", p}, 2, "Config register invalid or uninitialized, please reset"},
        {{(fs::path(p).parent_path() / "missing.s19").string()}, 1, "missing.s19: No such file or directory"},
        {{fs::path(p).parent_path().string()}, 1, ": Is a directory"},
        {{"--set", "pc=0100", "--steps", "1", p}, 0, ""},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const std::string& a : c.args) joined += a + " ";
        // The arguments appear with any failure, which tells the cases of the table apart.
        SCOPED_TRACE(joined);
        Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code);
        if (*c.err) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        } else {
            EXPECT_EQ(r.err, "");
        }
        // A failing run must leave standard output empty, without even the column header, so that
        // a reader of the output never takes it for a trace.
        if (c.code != 0) {
            EXPECT_EQ(r.out, "");
        }
    }
    Outcome help = run({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("--until HEX"), std::string::npos);
}

// Classic mode runs an unknown opcode as a free no-op: the trace stops after it and names it.
// Exact mode traps through $FFF8 instead (here to an RTI at $0200, back to the opcode).
TEST_F(TraceCli, UnknownOpcodeStopsAClassicTraceAndTrapsInExactMode) {
    // The two bytes at $FFF8 are the trap vector, pointing to $0200. Only the exact run uses them.
    std::string p = program("bad.s19", s1(0x0100, {0x01, 0x41, 0x01}) + s1(0x0200, {0x3B}) + s1(0xFFF8, {0x02, 0x00}));
    Outcome classic = run({"--set", "pc=0100", "--set", "sp=01FF", "--steps", "5", p});
    EXPECT_EQ(classic.code, 3);
    EXPECT_EQ(classic.err, "korvu-trace: unknown opcode $41 at $0101\n");
    std::vector<std::string> lines = lines_of(classic.out);
    // A trace stopped by an unknown opcode ends without the closing "# instructions" line, so four
    // lines are all there is.
    ASSERT_EQ(lines.size(), 4u);  // header, start, NOP, the opcode
    EXPECT_EQ(lines[3], "0102 00 00 0000 0000 01FF 50 2");

    Outcome exact = run({"--exact", "--set", "pc=0100", "--set", "sp=01FF", "--set", "cc=00", "--steps", "3", p});
    EXPECT_EQ(exact.code, 0) << exact.err;
    EXPECT_EQ(exact.err, "");
    lines = lines_of(exact.out);
    ASSERT_EQ(lines.size(), 6u);
    // One NOP and the trap give 2 + 14 = 16 cycles, and the nine-byte frame moves SP from 01FF to
    // 01F6. RTI then takes 12 more and restores both SP and CCR.
    EXPECT_EQ(lines[3], "0200 00 00 0000 0000 01F6 10 16");  // the trap: frame, I, 14 cycles
    EXPECT_EQ(lines[4], "0101 00 00 0000 0000 01FF 00 28");  // RTI back to the opcode

    // A trace that stops there but could not be written is no complete trace.
    Outcome full = run({"--set", "pc=0100", "--set", "sp=01FF", "--steps", "5", p}, "/dev/full");
    // /dev/full can be opened but refuses every write. The output error decides the exit code, 1
    // instead of 3, while both messages are still printed.
    EXPECT_EQ(full.code, 1);
    EXPECT_EQ(full.err,
              "korvu-trace: unknown opcode $41 at $0101\n"
              "korvu-trace: cannot write standard output: No space left on device\n");
}

}  // namespace
