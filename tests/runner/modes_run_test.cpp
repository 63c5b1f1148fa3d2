// The mode pins in korvu-run: a board program loaded through the bootstrap mode's loader over
// the SCI, the loader's break and 1200-baud answers, and the expanded bus's memory from --map.
#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

using json = nlohmann::json;

const std::string boot_hello = runner_program("boot_hello");
const std::string cop_feed = runner_program("cop_feed");

TEST_F(RunCli, ABootstrapProgramComesOverTheSciAndRuns) {
    // The loader echoes the 256 bytes of the program's first page (its code, then the memory
    // fill up to the SWI pseudo-vector's JMP at $00F4), then the program greets and its SWI,
    // through $BFF6 and the pseudo-vector, adds "!".
    json j = report({boot_hello, "--mode", "bootstrap", "--until", "done", "--sci-out", file("sci")}, 0);
    EXPECT_EQ(j["mode"], "exact");
    EXPECT_EQ(j["chip_mode"], "bootstrap");
    EXPECT_EQ(j["stop"], "until");
    const std::string sci = slurp(file("sci"));
    ASSERT_EQ(sci.size(), 256u + 34u);
    EXPECT_EQ(sci.substr(0, 6), std::string("\x8E\x01\xFF\xCE\x00\x20", 6));
    EXPECT_EQ(sci.substr(0xF4, 3), std::string("\x7E\x00\x1B", 3));
    EXPECT_EQ(sci.substr(256), "Hello from the bootstrap loader\r\n!");
    // The program's first instruction runs once 257 frames (the $FF and 256 bytes) are in.
    json first = report({boot_hello, "--mode", "bootstrap", "--until", "0000", "--sci-out", file("sci")}, 0);
    EXPECT_GE(first["cycles"].get<int64_t>(), 257 * 2560);
    EXPECT_LT(first["cycles"].get<int64_t>(), 257 * 2560 + 3000);
}

TEST_F(RunCli, TheLoadersFirstCharacterChoosesWhatItDoes) {
    // A program with nothing in its first page sends no download: the line's first character
    // decides. A break ($00) jumps to the EEPROM; any character but $FF switches to 1200 baud.
    json brk = report({cop_feed, "--mode", "bootstrap", "--sci-in", file("brk", std::string(1, '\0')), "--until", "B600"}, 0);
    EXPECT_EQ(brk["stop"], "until");
    json slow = report({cop_feed, "--mode", "bootstrap", "--sci-in", file("e0", "\xE0"), "--cycles", "20000",
                        "--expect-mem", "102B=33"},
                       0);
    EXPECT_TRUE(slow["expectations"][0]["ok"]);
}

TEST_F(RunCli, TheExpandedBusHasTheMemoryMapGives) {
    // With ROMON clear (CONFIG $0D) $D000-$FFFF is on the bus: the program runs from a ROM image
    // mapped there. It reads unmapped $8034 (the lines keep $34), writes and reads external RAM
    // at $4000, and writes its own ROM, which keeps its byte.
    const std::string code = std::string(
        "\xB6\x80\x34"    // E000 LDAA $8034
        "\x97\x00"        //      STAA $00
        "\x86\x5A"        //      LDAA #$5A
        "\xB7\x40\x00"    //      STAA $4000
        "\xB6\x40\x00"    //      LDAA $4000
        "\x97\x01"        //      STAA $01
        "\x7F\xE0\x00"    //      CLR  $E000
        "\xB6\xE0\x00"    //      LDAA $E000
        "\x97\x02"        //      STAA $02
        "\x20\xFE",       // done BRA *
        25);
    std::string rom = code + std::string(0x2000 - 2 - code.size(), '\xFF') + std::string("\xE0\x00", 2);
    const std::string image = file("rom.bin", rom);
    const std::string empty = file("empty.s19", "S9030000FC\n");
    json j = report({empty, "--mode", "expanded", "--config", "0D", "--map", "4000-40FF=ram", "--map",
                     "E000-FFFF=rom:" + image, "--until", "E017", "--expect-mem", "0000=34,5A,B6"},
                    0);
    EXPECT_EQ(j["chip_mode"], "expanded");
    // A ROM larger than its range, overlapping ranges, and --map outside the expanded modes.
    Outcome big = run({empty, "--mode", "expanded", "--map", "F000-FFFF=rom:" + image});
    EXPECT_EQ(big.code, 1);
    EXPECT_EQ(big.err, "korvu-run: " + image + " is longer than its range $F000-$FFFF (4096 bytes)\n");
    Outcome overlap = run({empty, "--mode", "test", "--map", "4000-40FF=ram", "--map", "4080-4100=ram"});
    EXPECT_EQ(overlap.code, 1);
    EXPECT_EQ(overlap.err, "korvu-run: 4000-40FF=ram and 4080-4100=ram overlap\n");
    Outcome single = run({empty, "--exact", "--map", "4000-40FF=ram"});
    EXPECT_EQ(single.code, 2);
    EXPECT_NE(single.err.find("--map needs --mode expanded or --mode test"), std::string::npos);
    for (const char* bad : {"4000=ram", "4000-3000=ram", "4000-40FF=flash", "4000-40FF=rom:", "G000-FFFF=ram"}) {
        SCOPED_TRACE(bad);
        Outcome r = run({empty, "--mode", "expanded", "--map", bad});
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(std::string("bad value for --map: ") + bad), std::string::npos) << r.err;
    }
    Outcome mode = run({empty, "--mode", "special"});
    EXPECT_EQ(mode.code, 2);
}

}  // namespace
}  // namespace korvu::test
