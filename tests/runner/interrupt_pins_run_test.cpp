// A stimulus file drives the IRQ and XIRQ pins of a chip-exact korvu-run at their cycles:
// irq_count counts the entries that end its waits, level-sensitive or (OPTION's IRQE, poked into
// the byte it writes there) once per falling edge. A classic run refuses such a file, naming the
// file and the line.
#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

using json = nlohmann::json;

const std::string irq_count = runner_program("irq_count");
// IRQ low for 2000 cycles, a short XIRQ pulse, IRQ low again for 200 cycles.
const char* pulses =
    "# IRQ and XIRQ pulses for irq_count\n"
    "1000 IRQ 0\n"
    "3000 IRQ 1\n"
    "4000 XIRQ 0\n"
    "4010 XIRQ 1\n"
    "5000 irq 0\n"
    "5200 IRQ 1\n";

class InterruptPinsRun : public RunCli {
protected:
    // The program's counts at the stop: IRQ entries, XIRQ entries, passes of its wait loop.
    std::vector<int> counts(const json& j) {
        std::vector<int> out;
        const std::string found = j["expectations"][0]["found"];
        for (std::size_t at = 0; at < found.size(); at += 3) out.push_back(std::stoi(found.substr(at, 2), nullptr, 16));
        return out;
    }
};

TEST_F(InterruptPinsRun, TheStimulusPullsIrqAndXirqAtTheirCycles) {
    const std::string stim = file("pulses.stim", pulses);
    struct Case {
        const char* name;
        const char* option;  // the byte the program writes to OPTION
        int irqs_at_least, irqs_at_most;
    };
    const Case cases[] = {
        // Level: while the pin is low the handler's RTI is followed by the next entry (32 cycles
        // a round): about 2000 / 32 and 200 / 32 of them.
        {"level", "10", 60, 72},
        // IRQE: one entry per fall, however long the pin stays low.
        {"edge", "30", 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json j = report({irq_count, "--exact", "--stimulus", stim, "--poke", std::string("E023=") + c.option,
                         "--cycles", "8000", "--expect-mem", "0000=00,00,00"},
                        4);
        const std::vector<int> n = counts(j);
        ASSERT_EQ(n.size(), 3u);
        EXPECT_GE(n[0], c.irqs_at_least);
        EXPECT_LE(n[0], c.irqs_at_most);
        EXPECT_EQ(n[1], 1) << "the XIRQ pulse is shorter than its handler";
        EXPECT_EQ(n[2], 3) << "each pulse ended one wait";
        EXPECT_EQ(j["pins"]["IRQ"], 1);
        EXPECT_EQ(j["pins"]["XIRQ"], 1);
        EXPECT_EQ(j["stop"], "cycles");
        EXPECT_EQ(j["cycles"], 8000) << "the last wait ends at the limit, not a slice of waiting past it";
    }
    // Without a stimulus nothing ends the first wait.
    json quiet = report({irq_count, "--exact", "--cycles", "8000", "--expect-mem", "0000=00,00,00"}, 0);
    EXPECT_EQ(counts(quiet), (std::vector<int>{0, 0, 0}));
    // The pin left low at the stop shows in the report.
    json low = report({irq_count, "--exact", "--stimulus", file("low.stim", "100 XIRQ 0\n"), "--cycles", "500"}, 0);
    EXPECT_EQ(low["pins"]["XIRQ"], 0);
}

// STOP halts the clocks: no E-cycle passes, so a pin change planned for later never comes and the
// run ends as halted (status 5) instead of waiting for it for ever; a pin low already ends it.
TEST_F(InterruptPinsRun, AStopEndsOnlyOnAPinLowAlready) {
    struct Case {
        std::vector<std::string> pins;
        int code;
        const char* stop;
    };
    const Case cases[] = {
        {{"--stimulus", "later.stim"}, 5, "halted"},
        {{"--irq-at", "1000"}, 5, "halted"},
        {{"--stimulus", "now.stim"}, 0, "cycles"},
        {{"--pin", "IRQ=0"}, 0, "cycles"},
    };
    file("later.stim", "1000 IRQ 0\n");
    file("now.stim", "0 IRQ 0\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pins[1]);
        // LDAA #$40; TAP (S and I clear: the reset set them); STOP; BRA to the STOP
        std::vector<std::string> args = {irq_count, "--exact", "--start", "E100", "--poke", "E100=86,40,06,CF,20,FD",
                                         "--cycles", "3000"};
        for (const std::string& a : c.pins) args.push_back(a.find(".stim") != std::string::npos ? file(a) : a);
        json j = report(args, c.code);
        EXPECT_EQ(j["stop"], c.stop);
    }
}

TEST_F(InterruptPinsRun, AClassicRunOrABadValueRefusesTheFileNamingTheLine) {
    struct Case {
        const char* text;
        bool exact;
        std::string error;
    };
    const Case cases[] = {
        {"0 PA0 1\n1000 IRQ 0\n", false, "line 2: IRQ needs the chip-exact mode"},
        {"10 XIRQ 0\n", false, "line 1: XIRQ needs the chip-exact mode"},
        {"10 IRQ low\n", true, "line 1: IRQ takes 0 or 1, not \"low\""},
        {"10 XIRQ 0\n5 XIRQ 1\n", true, "line 2: cycle counts must not go down"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string stim = file("bad.stim", c.text);
        std::vector<std::string> args = {irq_count, "--stimulus", stim, "--cycles", "100"};
        if (c.exact) args.push_back("--exact");
        Outcome r = run(args);
        EXPECT_EQ(r.code, 2);
        EXPECT_NE(r.err.find(stim + ": " + c.error), std::string::npos) << r.err;
    }
}

}  // namespace
}  // namespace korvu::test
