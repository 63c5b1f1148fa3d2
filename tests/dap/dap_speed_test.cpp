// korvu-dap's launch attribute "speed": a run paced to the clock a slice at a time, the server
// saying how long to wait for input before the next; refused values; and at max no wait at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "dap/server.h"

namespace korvu::dap {
namespace {

using nlohmann::json;

const std::string blink = (std::filesystem::path(KORVU_SOURCE_DIR) / "examples/blink.s19").string();

struct DapSpeed : ::testing::Test {
    platform::VirtualClock clock;
    std::vector<json> sent;
    Server server{[this](const std::string& bytes) { sent.push_back(json::parse(bytes.substr(bytes.find("\r\n\r\n") + 4))); },
                  &clock};
    int seq = 1;

    json request(const std::string& command, json arguments = json::object()) {
        const std::string body = json{{"seq", seq++}, {"type", "request"}, {"command", command}, {"arguments", arguments}}.dump();
        sent.clear();
        server.receive("Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body);
        for (const json& m : sent)
            if (m["type"] == "response") return m;
        return json();
    }
    // Launched and started: the run is going.
    void launch(json speed) {
        request("initialize", {{"adapterID", "korvu"}});
        json args = {{"program", blink}};
        if (!speed.is_null()) args["speed"] = speed;
        const json r = request("launch", args);
        ASSERT_TRUE(r["success"].get<bool>()) << r.dump();
        request("configurationDone");
    }
};

TEST_F(DapSpeed, APacedRunGoesASliceThenWaitsUntilItIsDue) {
    launch(0.5);
    // The first slice ran: 10 ms of the run at 1 MHz of E-cycles (to the end of the instruction
    // that reaches it), then a wait of that time, rounded up.
    EXPECT_TRUE(server.running());
    const int64_t wait = server.wait_ms();
    EXPECT_GE(wait, 10);
    EXPECT_LE(wait, 11);
    const int64_t before = clock.now_ms();
    // work() before its time does nothing; after the wait, the next slice.
    server.work();
    EXPECT_EQ(server.wait_ms(), wait);
    for (int i = 0; i < 100; ++i) {
        clock.sleep_ms(server.wait_ms());
        server.work();
    }
    EXPECT_NEAR(double(clock.now_ms() - before), 1000.0, 1.0);  // a slice ends on an instruction's end
    EXPECT_TRUE(server.running()) << "a slice's end is no stop";
    request("pause");  // taken at the next slice
    clock.sleep_ms(server.wait_ms());
    server.work();
    EXPECT_FALSE(server.running());
    EXPECT_EQ(server.wait_ms(), 0);
}

TEST_F(DapSpeed, AtMaxTheServerNeverWaits) {
    launch("max");
    EXPECT_TRUE(server.running());
    EXPECT_EQ(server.wait_ms(), 0);
}

TEST_F(DapSpeed, WithoutASpeedTheRunIsAtMax) {
    launch(json());
    EXPECT_TRUE(server.running());
    EXPECT_EQ(server.wait_ms(), 0);
}

TEST_F(DapSpeed, ASpeedThatIsNoneIsRefusedWithTheValue) {
    request("initialize", {{"adapterID", "korvu"}});
    for (const json& bad : {json(0), json(-1), json(1001), json("fast"), json("0"), json(true), json::array()}) {
        SCOPED_TRACE(bad.dump());
        const json r = request("launch", {{"program", blink}, {"speed", bad}});
        EXPECT_FALSE(r["success"].get<bool>());
        EXPECT_NE(r["message"].get<std::string>().find("\"speed\" is \"max\" or a number above 0"), std::string::npos)
            << r.dump();
        EXPECT_NE(r["message"].get<std::string>().find(bad.dump()), std::string::npos);
    }
    EXPECT_TRUE(request("launch", {{"program", blink}, {"speed", "0.25"}})["success"].get<bool>());
}

}  // namespace
}  // namespace korvu::dap
