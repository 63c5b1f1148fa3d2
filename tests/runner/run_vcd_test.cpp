// korvu-run --vcd: the dump read back by the tools that open it (vcd2fst and fst2vcd from
// GTKWave, sigrok-cli with its UART decoder), the serial lines byte for byte, a PWM's duty
// cycle at several clocks, watched bytes and the options' faults.
#include <cstdio>
#include <memory>

#include "tests/instruments/vcd_reader.h"
#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

// What sigrok's UART decoder reads on `channel` of the dump at `baud`.
std::string sigrok_uart(const std::string& vcd, const std::string& channel, int baud) {
    const std::string cmd = "sigrok-cli -I vcd -i " + quote(vcd) + " -P uart:rx=" + channel +
                            ":baudrate=" + std::to_string(baud) + " -A uart=rx-data 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> p(popen(cmd.c_str(), "r"), pclose);
    std::string bytes, line;
    char buf[256];
    while (p && fgets(buf, sizeof buf, p.get())) {
        line = buf;
        unsigned v = 0;
        if (std::sscanf(line.c_str(), "uart-1: %2x", &v) == 1) bytes.push_back(char(v));
        else ADD_FAILURE() << cmd << ": " << line;
    }
    return bytes;
}

// The SCI of the examples: E / (16 x 13) at 2 MHz.
constexpr int example_baud = 9615;

TEST_F(RunCli, SigrokReadsTheSerialOutputBackFromTxdByteForByte) {
    // Stopped while the last bytes are still in the transmitter: they are sent at the stop, on
    // the line as in the output. In the chip-exact mode port D's PD1 carries them too.
    for (const bool exact : {false, true}) {
        SCOPED_TRACE(exact ? "exact" : "classic");
        const std::string vcd = file("hello.vcd"), sci = file("sci.txt");
        std::vector<std::string> args = {hello, "--until", "flush", "--sci-out", sci, "--vcd", vcd};
        if (exact) args.push_back("--exact");
        Outcome r = run(args);
        ASSERT_EQ(r.code, 0) << r.err;
        ASSERT_EQ(slurp(sci), hello_text);
        EXPECT_EQ(sigrok_uart(vcd, "TxD", example_baud), hello_text);
        if (exact) EXPECT_EQ(sigrok_uart(vcd, "PD1", example_baud), hello_text);
        else EXPECT_EQ(sigrok_uart(vcd, "PD1", example_baud), "") << "PD1 is the port's latch";
    }
}

TEST_F(RunCli, TheReceiverLineIsInTheDumpAsTheBytesCame) {
    const std::string vcd = file("echo.vcd"), sci = file("sci.txt");
    Outcome r = run({echo, "--sci-in", file("in.txt", std::string("Hi\r\x04", 4)), "--until", "done", "--sci-out", sci,
                     "--vcd", vcd, "--cycles", "2000000"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sigrok_uart(vcd, "RxD", example_baud), std::string("Hi\r\x04", 4));
    EXPECT_EQ(sigrok_uart(vcd, "TxD", example_baud), "Hi\r\n");
    EXPECT_EQ(slurp(sci), "Hi\r\n");
}

TEST_F(RunCli, AnInterruptPinPulledLowIsLowUntilTheCpuTakesIt) {
    // irq_count enables IRQ and counts the interrupts; each pull is low from its cycle until
    // the entry, a few cycles on, the pins idle high otherwise.
    const std::string vcd = file("irq.vcd");
    Outcome r = run({runner_program("irq_count"), "--exact", "--irq-at", "5000", "--irq-at", "9000", "--xirq-at", "12000",
                     "--cycles", "20000", "--vcd", vcd, "--sci-out", file("sci")});
    ASSERT_EQ(r.code, 0) << r.err;
    const VcdDump d = read_vcd(slurp(vcd));
    struct Pin {
        const char* name;
        std::vector<int64_t> pulls;
    };
    for (const Pin& p : {Pin{"IRQ", {5000, 9000}}, Pin{"XIRQ", {12000}}}) {
        SCOPED_TRACE(p.name);
        const auto& levels = d.of(p.name);
        ASSERT_EQ(levels.size(), 1 + 2 * p.pulls.size());
        EXPECT_EQ(levels[0], (std::pair<int64_t, int>{0, 1}));
        for (std::size_t k = 0; k < p.pulls.size(); ++k) {
            const auto& low = levels[1 + 2 * k];
            const auto& high = levels[2 + 2 * k];
            EXPECT_EQ(low.second, 0);
            EXPECT_EQ(high.second, 1);
            EXPECT_GE(low.first, p.pulls[k] * 5);
            EXPECT_LT(low.first, (p.pulls[k] + 10) * 5) << "pulled at its cycle, a wait's cycle or so";
            EXPECT_LT(high.first - low.first, 50 * 5) << "let go when the CPU takes it";
            EXPECT_GT(high.first, low.first);
        }
    }
}

TEST_F(RunCli, GtkwavesConverterTakesTheDumpWithItsTimesWhole) {
    const std::string vcd = file("hello.vcd"), fst = file("hello.fst"), back = file("back.vcd");
    ASSERT_EQ(run({hello, "--until", "done", "--sci-out", file("sci"), "--vcd", vcd}).code, 0);
    const std::string convert = "vcd2fst " + quote(vcd) + " " + quote(fst) + " >/dev/null 2>&1 && fst2vcd " + quote(fst) +
                                " >" + quote(back) + " 2>/dev/null";
    ASSERT_EQ(std::system(convert.c_str()), 0) << convert;
    const VcdDump ours = read_vcd(slurp(vcd));
    const std::string text = slurp(back);
    // fst2vcd writes the timescale on a line of its own, without the space.
    EXPECT_NE(text.find("$timescale\n\t100ns\n$end"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("\n#" + std::to_string(ours.end) + "\n"), std::string::npos) << "the end time kept";
    // The serial line came through whole.
    std::size_t zeros = 0;
    for (const auto& [t, level] : ours.of("TxD")) zeros += level == 0;
    EXPECT_GE(zeros, hello_text.size());  // a start bit at least per byte
}

// A PWM of the timer alone: OC1 sets PA6 every 1000 E-cycles, OC2 clears it 300 later.
constexpr const char* pwm_source =
    "REGS  EQU $1000\n"
    "      ORG $E000\n"
    "START LDS #$00FF\n"
    "      LDX #REGS\n"
    "      LDAA #$40\n"
    "      STAA $0C,X      ; OC1M: OC1 drives PA6\n"
    "      STAA $0D,X      ; OC1D: high\n"
    "      LDAA #$80\n"
    "      STAA $20,X      ; TCTL1: OC2 clears PA6\n"
    "      LDD #1000\n"
    "      STD $16,X       ; TOC1\n"
    "      ADDD #300\n"
    "      STD $18,X       ; TOC2\n"
    "      LDAA #$80\n"
    "      STAA $23,X      ; OC1F cleared\n"
    "WAIT  BRCLR $23,X $80 WAIT\n"
    "      LDAA #$80\n"
    "      STAA $23,X\n"
    "      LDD $16,X       ; the match just past\n"
    "      ADDD #300\n"
    "      STD $18,X       ; clears 300 after it\n"
    "      ADDD #700\n"
    "      STD $16,X       ; the next period\n"
    "      BRA WAIT\n"
    "      ORG $FFFE\n"
    "      FDB START\n"
    "      END START\n";

TEST_F(RunCli, APwmsDutyCycleIsMeasuredFromTheDump) {
    struct Clock {
        const char* mhz;
        const char* timescale;
        int64_t per_cycle;
    };
    const std::string program = file("pwm.asm", pwm_source);
    for (const Clock& c : {Clock{"2", "100 ns", 5}, Clock{"1", "1 us", 1}, Clock{"3", "1 ps", 333333}}) {
        SCOPED_TRACE(c.mhz);
        const std::string vcd = file("pwm.vcd");
        const nlohmann::json j = report({program, "--cycles", "20500", "--clock", c.mhz, "--vcd", vcd}, 0);
        const VcdDump d = read_vcd(slurp(vcd));
        ASSERT_TRUE(d.in_order);
        EXPECT_EQ(d.timescale, c.timescale);
        EXPECT_EQ(d.end, j["cycles"].get<int64_t>() * c.per_cycle);
        EXPECT_EQ(d.ids.at("OC2"), d.ids.at("PA6"));
        std::vector<int64_t> rises, falls;
        for (const auto& [t, level] : d.of("PA6")) {
            ASSERT_EQ(t % c.per_cycle, 0);
            if (t > 0) (level ? rises : falls).push_back(t / c.per_cycle);
        }
        // PA6 starts high (the fill): the periods are from rise to rise.
        ASSERT_GE(rises.size(), 19u);
        int64_t high = 0, period = 0;
        for (std::size_t i = 0; i + 1 < rises.size(); ++i) {
            const auto fall = std::upper_bound(falls.begin(), falls.end(), rises[i]);
            ASSERT_NE(fall, falls.end());
            ASSERT_LT(*fall, rises[i + 1]) << "one fall a period";
            high += *fall - rises[i];
            period += rises[i + 1] - rises[i];
            EXPECT_EQ(rises[i + 1] - rises[i], 1000) << i;
        }
        EXPECT_EQ(high * 100 / period, 30) << "the duty cycle in per cent";
    }
}

TEST_F(RunCli, AWatchedByteShowsEveryValueAWriteLeftAndTheWritesStillCount) {
    const std::string program = file("count.asm",
                                      "      ORG $E000\n"
                                      "START CLRA\n"
                                      "LOOP  INCA\n"
                                      "      STAA $40\n"
                                      "      CMPA #5\n"
                                      "      BNE LOOP\n"
                                      "DONE  BRA DONE\n"
                                      "      ORG $FFFE\n"
                                      "      FDB START\n"
                                      "      END START\n");
    const std::string vcd = file("count.vcd");
    Outcome r = run({program, "--until", "DONE", "--vcd", vcd, "--vcd-mem", "40:count", "--vcd-mem", "$41",
                     "--expect-mem", "0040=05"});
    ASSERT_EQ(r.code, 0) << r.err;
    const VcdDump d = read_vcd(slurp(vcd));
    // The byte at each time one of its bits changed, put together again.
    std::vector<int64_t> times;
    for (int bit = 0; bit < 8; ++bit)
        for (const auto& [t, level] : d.of("count [" + std::to_string(bit) + "]")) times.push_back(t);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    std::vector<int> values;
    for (int64_t t : times) {
        int v = 0;
        for (int bit = 0; bit < 8; ++bit) v |= d.at("count [" + std::to_string(bit) + "]", t) << bit;
        values.push_back(v);
    }
    EXPECT_EQ(values, (std::vector<int>{0x41, 1, 2, 3, 4, 5}));  // the fill, then each store
    EXPECT_EQ(d.of("mem_0041 [0]").size(), 1u) << "never written";
}

TEST_F(RunCli, DumpOptionsItCannotTakeAreRefusedWithTheReason) {
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string message;
    };
    const std::string vcd = file("x.vcd");
    const Case cases[] = {
        {{"--vcd-mem", "40"}, 2, "--vcd-mem needs --vcd"},
        {{"--vcd", vcd, "--vcd-mem", "40:a-b"}, 2, "bad value for --vcd-mem: 40:a-b: a name is letters, digits and _"},
        {{"--vcd", vcd, "--vcd-mem", "10000"}, 2, "bad value for --vcd-mem: 10000: not an address"},
        {{"--vcd", "-"}, 2, "bad value for --vcd: -"},
        {{"--vcd", vcd, "--json", vcd}, 2, "name the same file"},
        {{"--vcd", file("none") + "/x.vcd"}, 1, "cannot write"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {hello, "--until", "done", "--sci-out", file("sci")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        Outcome r = run(args);
        EXPECT_EQ(r.code, c.code) << c.message << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace korvu::test
