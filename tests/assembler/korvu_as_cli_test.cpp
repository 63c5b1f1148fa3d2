// korvu-as from the outside: the files it writes (or leaves alone), its messages and its exit
// statuses, by running the built binary.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

// Drives korvu-as through the fixture's run(); the tests judge it by exit code, error text and the
// files left behind.
class AsCli : public RunCli {
protected:
    // Passing KORVU_AS_BIN selects the assembler; the last test calls run() without it to reach
    // korvu-run instead.
    Outcome as(const std::vector<std::string>& args) { return run(args, "", "", KORVU_AS_BIN); }
};

TEST_F(AsCli, WritesTheSRecordsBesideTheSourceAndTheListingOnRequest) {
    const std::string src = file("prog.asm", " ORG $C000\nSTART LDAA #1\n END START\n");
    Outcome r = as({src});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The count 05 covers two address bytes, two data bytes and the checksum. The checksum is the
    // complement of the sum's low byte: 05+C0+00+86+01 = 14C, which gives B3. The S9 record
    // carries START, the operand of END.
    EXPECT_EQ(slurp(file("prog.s19")), "S105C0008601B3\nS903C0003C\n");
    EXPECT_FALSE(fs::exists(file("prog.lst")));

    // The listing takes its name from the -o file, not from the source, and with -l the symbol
    // table of -s goes to the end of the listing.
    r = as({"-l", "-s", "-o", file("out.s19"), src});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string lst = slurp(file("out.lst"));
    EXPECT_NE(lst.find("0002 c000 86 01" + std::string(14, ' ') + "START LDAA #1\n"), std::string::npos) << lst;
    EXPECT_NE(lst.find("\nSymbol table\n  c000  START\n"), std::string::npos) << lst;
    // The same time as the program's, so that the listing is not taken as out of date.
    EXPECT_EQ(fs::last_write_time(file("out.lst")), fs::last_write_time(file("out.s19")));

    // Without -l there is no listing to append to, so the symbols go to a .sym file of their own.
    r = as({"-s", src});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(slurp(file("prog.sym")), "Symbol table\n  c000  START\n");
}

TEST_F(AsCli, ErrorsWriteNothingAndSayWhere) {
    const std::string src = file("bad.asm", " NOP\n LDAA #FOO\n BOGUS\n");
    // An earlier output with known text shows whether a failed run touches it.
    std::ofstream(file("bad.s19")) << "old";
    Outcome r = as({"-l", src});
    EXPECT_EQ(r.code, 1);
    // The undefined symbol does not end the run: the unknown mnemonic on the next line is reported
    // too, before the total.
    EXPECT_EQ(r.err, src + ":2:8: error: undefined symbol 'FOO'\n" + src + ":3:2: error: unknown mnemonic 'BOGUS'\nkorvu-as: 2 errors\n");
    EXPECT_EQ(slurp(file("bad.s19")), "old");
    EXPECT_FALSE(fs::exists(file("bad.lst")));
}

TEST_F(AsCli, ShowsTheFirstHundredErrorsThenTheirCount) {
    std::string text;
    for (int i = 0; i < 150; ++i) text += " BOGUS\n";
    Outcome r = as({file("many.asm", text)});
    EXPECT_EQ(r.code, 1);
    // 100 messages and the closing count make 101 lines.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 101);
    EXPECT_NE(r.err.find(":100:2: error: unknown mnemonic 'BOGUS'\n"), std::string::npos);
    EXPECT_EQ(r.err.find(":101:2:"), std::string::npos);
    EXPECT_NE(r.err.find("korvu-as: 150 errors (the first 100 shown)\n"), std::string::npos) << r.err;
}

TEST_F(AsCli, DefinesAndIncludeFolders) {
    fs::create_directories(file("inc"));
    file("inc/values.inc", "VALUE EQU $42\n");
    const std::string src = file("d.asm", " INCLUDE values.inc\n#IFDEF BIG\n FCB VALUE,LEVEL\n#ENDIF\n");
    // Both spellings of -D are used, joined and separate. A value may be an expression: 2*3
    // becomes the 06 after VALUE's 42.
    ASSERT_EQ(as({"-I", file("inc"), "-DBIG", "-D", "LEVEL=2*3", src}).code, 0);
    EXPECT_EQ(slurp(file("d.s19")), "S10500004206B2\nS9030000FC\n");
    // Without -I the file is out of reach, since it lies in inc and not beside the source.
    Outcome r = as({src});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("include file 'values.inc' not found"), std::string::npos) << r.err;
}

TEST_F(AsCli, ExitStatuses) {
    const std::string src = file("ok.asm", " NOP\n");
    struct Case {
        // The err text is only a part of the expected message, so the rows need not spell out the
        // temporary folder's path.
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    // Status 1 stands for a file that cannot be read or written, 2 for a faulty command line.
    const std::vector<Case> cases = {
        {{src}, 0, ""},
        {{file("missing.asm")}, 1, "missing.asm: error: cannot read the source file"},
        {{src, "-o", file("no/such/dir/x.s19")}, 1, "korvu-as: cannot write"},
        {{}, 2, "korvu-as: no source file"},
        {{src, src}, 2, "one source file only"},
        {{"--bogus", src}, 2, "unknown option --bogus"},
        {{"-o"}, 2, "-o needs a value"},
        {{"-D", "1X", src}, 2, "-D 1X: not a symbol name"},
        {{"-D", "X=$G", src}, 2, "-D X=$G: bad value"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        Outcome r = as(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
}

// korvu-run takes a source as its program: assembled in memory, its labels at hand for --until.
TEST_F(AsCli, KorvuRunAssemblesASourceFirst) {
    // LDAA takes C000-C001, DECA C002 and BNE C003-C004, so DONE is C005. A counts from 3 down to
    // 0 before the loop is left, and the word at $FFFE is the reset vector.
    const std::string src = file("count.asm",
                                 "        ORG     $C000\n"
                                 "START   LDAA    #3\n"
                                 "LOOP    DECA\n"
                                 "        BNE     LOOP\n"
                                 "DONE    STAA    $10\n"
                                 "        BRA     DONE\n"
                                 "        ORG     $FFFE\n"
                                 "        FDB     START\n");
    Outcome r = run({src, "--until", "DONE", "--expect", "a=00", "--expect", "pc=C005"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_FALSE(fs::exists(file("count.s19")));  // nothing written beside it

    const std::string bad = file("bad.asm", " ORG $C000\n LDAA #NOWHERE\n");
    r = run({bad, "--until", "C000"});
    // korvu-run has its own status for a source that does not assemble, but prints the assembler's
    // messages unchanged.
    EXPECT_EQ(r.code, 6);
    EXPECT_EQ(r.err, bad + ":2:8: error: undefined symbol 'NOWHERE'\nkorvu-as: 1 error\n");
}

}  // namespace
}  // namespace korvu::test
