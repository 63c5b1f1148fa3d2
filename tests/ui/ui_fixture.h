// A simulator screen on the headless backend, with golden screen comparison.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/headless.h"
#include "platform/platform.h"
#include "ui/sim_screen.h"

namespace korvu::ui::test {

// Colours that tell every role apart in an attribute dump.
inline Colors test_colors() {
    Colors c;
    c.window_character_colors = 0x1E;
    c.window_frame = 0x1F;
    c.window_hi_lite = 0x4F;
    c.char_colors = 0x07;
    c.frame_colors = 0x0B;
    c.hi_lite = 0x70;
    return c;
}

struct UiFixture : ::testing::Test {
    platform::HeadlessBackend be;
    platform::Platform plat{be};
    Colors colors = test_colors();
    SimScreen ui{plat, colors};
    std::vector<std::string> ended;  // what the end of the program did, in order

    UiFixture() {
        ui.end.release_memory = [this] { ended.push_back("release"); };
        ui.end.close_files = [this] { ended.push_back("close"); };
        ui.end.status_report = [this] {
            ended.push_back("report");
            return std::string("status\n");
        };
        ui.end.restore_system = [this] { ended.push_back("restore"); };
        ui.end.exit = [](int status) { throw ProgramEnded{status}; };
    }

    platform::Screen& screen() { return plat.screen(); }
    void con_attr(uint8_t a) { ui.con.attr = a; }
    // One screen row (1-based) as its 80 PC characters.
    std::string row_text(int row1) {
        std::string line;
        for (int c = 0; c < platform::kCols; ++c) line += char(screen().visible(row1 - 1, c).ch);
        return line;
    }
};

// Compares the screen with tests/golden/<name>.txt; KORVU_UPDATE_GOLDEN=1 rewrites it.
inline void expect_golden(const std::string& name, const platform::Screen& s) {
    const std::string path = std::string(KORVU_SOURCE_DIR) + "/tests/golden/" + name + ".txt";
    const std::string now = platform::dump_screen(s);
    if (const char* u = std::getenv("KORVU_UPDATE_GOLDEN"); u && *u == '1') {
        std::ofstream(path, std::ios::binary) << now;
        return;
    }
    std::ifstream in(path, std::ios::binary);
    ASSERT_TRUE(in) << "missing golden file " << path << " (run with KORVU_UPDATE_GOLDEN=1)";
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(want.str(), now) << "screen differs from " << path;
}

}  // namespace korvu::ui::test
