// A whole session on the headless backend: screen, machine, configuration and session, run in
// a fresh directory of its own (the session reads and writes files in the working directory).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "ui/config.h"
#include "cpu/machine.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "session/session.h"
#include "ui/sim_screen.h"
#include "../ui/ui_fixture.h"

namespace korvu::test {

struct Message {
    std::string text;
    int kind;  // -1 status message, else the error panel type
    bool operator==(const Message&) const = default;
};

struct SessionFixture : ::testing::Test {
    platform::HeadlessBackend be;
    platform::Platform plat{be};
    ui::Colors colors = ui::test::test_colors();
    ui::SimScreen ui{plat, colors};
    Machine m{ui};
    Config config = default_config();
    std::unique_ptr<Session> s;
    std::vector<Message> messages;
    std::filesystem::path dir, old_dir;
    std::string old_path = std::getenv("PATH") ? std::getenv("PATH") : "";

    SessionFixture() {
        be.mouse = false;
        ui.end.exit = [](int status) { throw ui::ProgramEnded{status}; };
        ui.observe = [this](std::string_view t, int kind) { messages.push_back({std::string(t), kind}); };
        old_dir = std::filesystem::current_path();
        dir = std::filesystem::temp_directory_path() /
              ("korvu-session-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        std::filesystem::current_path(dir);
        s = std::make_unique<Session>(m, ui, config);
    }
    ~SessionFixture() override {
        s.reset();
        ::setenv("PATH", old_path.c_str(), 1);  // tests may hide the printer spooler
        std::filesystem::current_path(old_dir);
        std::filesystem::remove_all(dir);
    }

    // Allocates simulated memory as a session does.
    void allocate() {
        if (!m.allocated()) m.mm(0, 0, 2);
    }
    // The example program and its listing, loaded as a session loads them, on the simulator
    // screen with its code window.
    void load_demo() {
        copy_example("demo");
        load_program("demo.s19");
    }
    // An example program and its listing into the working folder, as "<name>.s19" and ".lst".
    void copy_example(const std::string& name) {
        for (const char* ext : {".s19", ".lst"})
            std::filesystem::copy_file(std::string(KORVU_SOURCE_DIR) + "/examples/" + name + ext,
                                       dir / (name + ext), std::filesystem::copy_options::overwrite_existing);
    }
    // A program of the working folder and its listing, loaded as a session loads them.
    void load_program(const std::string& name) {
        allocate();
        s->s19_name = name;
        s->pwr_reset();
        ui.mwindow();
        m.restore = true;
        s->load_graphs();
        m.restore = false;
    }
    void write_file(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    std::string read_file(const std::string& name) {
        std::ifstream in(dir / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    bool said(std::string_view text) const {
        for (const auto& msg : messages)
            if (msg.text == text) return true;
        return false;
    }
    std::string row_text(int row1) {
        std::string line;
        for (int c = 0; c < platform::kCols; ++c) line += char(plat.screen().visible(row1 - 1, c).ch);
        return line;
    }
};

}  // namespace korvu::test
