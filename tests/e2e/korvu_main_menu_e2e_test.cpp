// korvu started without arguments in a real terminal: the logo, the main menu, a session on
// the example program and back, and leaving from the menu with the terminal put back.
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "../tmux_harness.h"
#include "session/session_file.h"

namespace korvu::test {
namespace {

namespace fs = std::filesystem;

TEST(KorvuMainMenuE2e, SessionFromTheMainMenuAndLeave) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    TmuxPane tmux{"korvu_menu_e2e"};
    ExampleFolder folder{"korvu-menu-e2e", {"demo.s19", "demo.lst"}};
    const fs::path dir = folder.dir;

    tmux.start("cd " + dir.string() + " && " + KORVU_BIN + TmuxPane::then_report());
    ASSERT_TRUE(tmux.wait_for("Press a key to start KORVU")) << tmux.pane();
    tmux.keys("Space");
    ASSERT_TRUE(tmux.wait_for("KORVU Main Menu")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("Enter 1-6 from the above selections >")) << tmux.pane();
    tmux.keys("1");
    ASSERT_TRUE(tmux.wait_for("Enter the name of the 'S19' file to simulate")) << tmux.pane();
    tmux.keys("demo Enter");
    ASSERT_TRUE(tmux.wait_for("Enter starting address, or press [RETURN] for $FFFE >")) << tmux.pane();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
    EXPECT_TRUE(tmux.leave_korvu()) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("icanon echo")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("KORVU: Thank you for using the KORVU 68HC11 simulator")) << tmux.pane();
}

// A session file cut short names itself on the panel; the main menu follows, not the end.
TEST(KorvuMainMenuE2e, ADamagedSessionFileOnTheCommandLineLeadsToTheMainMenu) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    TmuxPane tmux{"korvu_menu_e2e_sav"};
    ExampleFolder folder{"korvu-menu-e2e-sav", {"demo.s19", "demo.lst"}};
    SessionState st;
    st.base_name = "demo";
    st.start_text = "FFFE";
    st.ram.assign(session_ram_bytes, 0);
    st.registers.assign(session_register_bytes, 0);
    st.eeprom.assign(session_eeprom_bytes, 0xFF);
    std::ofstream(folder.dir / "trunc.sav", std::ios::binary) << format_session(st).substr(0, 1500);

    tmux.start("cd " + folder.dir.string() + " && " + KORVU_BIN + " -r trunc.sav" + TmuxPane::then_report());
    ASSERT_TRUE(tmux.wait_for("The session file cannot be restored:")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("'trunc.sav'")) << tmux.pane();
    EXPECT_TRUE(tmux.wait_for("Ram read sync error: the file ends too early")) << tmux.pane();
    tmux.keys("Enter");
    ASSERT_TRUE(tmux.wait_for("KORVU Main Menu")) << tmux.pane();
    EXPECT_TRUE(tmux.quit_from_main_menu()) << tmux.pane();
}

// What is no regular file is refused at once with the file and the reason: a link to /dev/zero
// is not read until memory runs out, and a FIFO nobody writes to does not hang the start.
TEST(KorvuMainMenuE2e, ASessionFileThatIsNoFileIsRefusedAtOnce) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    ExampleFolder folder{"korvu-menu-e2e-nofile", {"demo.s19", "demo.lst"}};
    fs::create_symlink("/dev/zero", folder.dir / "zero.sav");
    ASSERT_EQ(::mkfifo((folder.dir / "fifo.sav").c_str(), 0600), 0);
    for (const char* name : {"zero.sav", "fifo.sav"}) {
        SCOPED_TRACE(name);
        TmuxPane tmux{std::string("korvu_menu_e2e_nofile_") + name[0]};  // a server of its own each time
        tmux.start("cd " + folder.dir.string() + " && " + KORVU_BIN + " -r " + name + TmuxPane::then_report());
        ASSERT_TRUE(tmux.wait_for("The session file cannot be restored:")) << tmux.pane();
        EXPECT_TRUE(tmux.wait_for(std::string("'") + name + "'")) << tmux.pane();
        EXPECT_TRUE(tmux.wait_for("not a regular file")) << tmux.pane();
        tmux.keys("Enter");
        ASSERT_TRUE(tmux.wait_for("KORVU Main Menu")) << tmux.pane();
        EXPECT_TRUE(tmux.quit_from_main_menu()) << tmux.pane();
    }
}

// A stimulus file the session names is read by the same rules as korvu-run's: /dev/zero, a FIFO
// and a file over 16 MiB are each refused with a message, and the session goes on.
TEST(KorvuMainMenuE2e, AStimulusTheSessionCannotTakeIsNamedAndTheSessionGoesOn) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    ExampleFolder folder{"korvu-menu-e2e-stim", {"demo.s19", "demo.lst"}};
    ASSERT_EQ(::mkfifo((folder.dir / "quiet.stim").c_str(), 0600), 0);
    std::ofstream(folder.dir / "big.stim", std::ios::binary) << std::string((16 << 20) + 1, '\n');
    struct Case {
        std::string stimulus, reason;
    };
    int k = 0;
    for (const Case& c : {Case{"/dev/zero", "not a regular file"}, Case{"quiet.stim", "not a regular file"},
                          Case{"big.stim", "larger than 16 MiB"}}) {
        SCOPED_TRACE(c.stimulus);
        ++k;
        SessionState st;
        st.base_name = "demo";
        st.start_text = "FFFE";
        st.ram.assign(session_ram_bytes, 0);
        st.registers.assign(session_register_bytes, 0);
        st.eeprom.assign(session_eeprom_bytes, 0xFF);
        st.pins.stimulus = c.stimulus;
        std::ofstream(folder.dir / "pins.sav", std::ios::binary) << format_session(st);
        TmuxPane tmux{"korvu_menu_e2e_stim" + std::to_string(k)};  // a server of its own each time
        tmux.start("cd " + folder.dir.string() + " && " + KORVU_BIN + " -r pins.sav" + TmuxPane::then_report());
        EXPECT_TRUE(tmux.wait_for("'" + c.stimulus + "': " + c.reason)) << tmux.pane();
        ASSERT_TRUE(tmux.wait_for("< Instruction Window >")) << tmux.pane();
        EXPECT_TRUE(tmux.leave_korvu()) << tmux.pane();
        EXPECT_TRUE(tmux.wait_for("icanon echo")) << tmux.pane();
    }
}

}  // namespace
}  // namespace korvu::test
