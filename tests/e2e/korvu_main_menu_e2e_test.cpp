// korvu started without arguments in a real terminal: the logo, the main menu, a session on
// the example program and back, and leaving from the menu with the terminal put back.
#include <filesystem>
#include <fstream>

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

}  // namespace
}  // namespace korvu::test
