// korvu-run's devices: --device attaches parts to the SPI in the chip-exact mode, the JSON
// report lists every byte the SPI exchanged and each device's outputs, and the faults of each.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

const std::string spi595 = (fs::path(KORVU_SOURCE_DIR) / "examples/spi595.s19").string();

using DevicesRun = RunCli;

TEST_F(DevicesRun, TheReportListsTheBytesExchangedAndTheOutputsOfTheDevices) {
    const nlohmann::json j =
        report({spi595, "--exact", "--device", "hc595@spi:latch=PA4", "--device", "script@spi:file=" +
                file("answers.txt", "C1 C2\n"), "--until", "E02B", "--sci-out", file("sci.out")}, 0);
    ASSERT_EQ(j["spi"].size(), 3u);
    const char* sent[] = {"01", "18", "A5"};
    const char* answered[] = {"C1", "C2", "FF"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(j["spi"][i]["mosi"], sent[i]);
        EXPECT_EQ(j["spi"][i]["miso"], answered[i]);
        EXPECT_EQ(j["spi"][i]["chip"], "master");
        EXPECT_EQ(j["spi"][i]["end"].get<int64_t>() - j["spi"][i]["start"].get<int64_t>(), 16);
    }
    EXPECT_EQ(j["spi_frames"], 3);
    ASSERT_EQ(j["devices"].size(), 2u);
    EXPECT_EQ(j["devices"][0]["name"], "hc595");
    EXPECT_EQ(j["devices"][0]["outputs"], "A5");
    EXPECT_EQ(j["devices"][1]["name"], "script");
}

// examples/lcd.s greets on an LCD on the bus, waiting on its busy flag before each byte.
TEST_F(DevicesRun, AnLcdOnTheBusShowsItsLinesInTheReport) {
    const std::string lcd = (fs::path(KORVU_SOURCE_DIR) / "examples/lcd.s19").string();
    const nlohmann::json j =
        report({lcd, "--exact", "--device", "lcd16x2@C000", "--until", "done", "--sci-out", file("sci.out")}, 0);
    ASSERT_EQ(j["devices"].size(), 1u);
    EXPECT_EQ(j["devices"][0]["name"], "lcd16x2");
    EXPECT_EQ(j["devices"][0]["lines"], nlohmann::json::array({"Hello, KORVU!   ", "LCD on the bus  "}));
    // It waited out the 10 ms of the display's reset and the clear's 1.52 ms, at 2 MHz.
    EXPECT_GT(j["cycles"].get<int64_t>(), 20'000 + 3'040);
}

TEST_F(DevicesRun, TheClassicModeHasNoSpiInItsReport) {
    // SPIF never comes: the program waits for it until the steps run out.
    const nlohmann::json j = report({spi595, "--steps", "50", "--sci-out", file("sci.out")}, 0);
    EXPECT_FALSE(j.contains("spi"));
    EXPECT_FALSE(j.contains("devices"));
}

TEST_F(DevicesRun, ADeviceThatCannotBeAttachedIsRefused) {
    struct Row {
        std::vector<std::string> args;
        int code;
        std::string error;
    };
    const Row rows[] = {
        {{"--exact", "--device", "hc595"}, 2, "korvu-run: bad value for --device: hc595\n"},
        {{"--exact", "--device", "hc595@spi"}, 2, "korvu-run: --device hc595@spi: hc595 needs latch=\n"},
        {{"--exact", "--device", "lcd@spi"}, 2, "korvu-run: --device lcd@spi: no device \"lcd\"\n"},
        {{"--exact", "--device", "script@spi:file=" + (dir_ / "none").string()}, 1,
         "korvu-run: --device script@spi:file=" + (dir_ / "none").string() + ": script: cannot read " +
             (dir_ / "none").string() + ": No such file or directory\n"},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = {spi595, "--until", "E02B"};
        args.insert(args.end(), row.args.begin(), row.args.end());
        const Outcome r = run(args);
        EXPECT_EQ(r.code, row.code) << row.error;
        EXPECT_EQ(r.err.substr(0, r.err.find('\n') + 1), row.error);  // the usage may follow
    }
}

}  // namespace
}  // namespace korvu::test
