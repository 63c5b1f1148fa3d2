// The end-to-end harness itself: its way out of korvu tells an exit status of 0 from any other,
// so a test that leaves through it still checks how korvu ended.
#include "../tmux_harness.h"

namespace korvu::test {
namespace {

TEST(TmuxHarness, QuittingFromTheMainMenuTellsTheExitStatus) {
    if (!have_tmux()) GTEST_SKIP() << "tmux is not installed";
    for (int status : {0, 3}) {
        SCOPED_TRACE(status);
        TmuxPane tmux{"korvu_harness_" + std::to_string(status)};
        // A stand-in for the main menu that ends with `status` on the first key.
        tmux.start("echo Enter 1-6 from the above selections; stty -icanon; dd bs=1 count=1 2>/dev/null; (exit " +
                   std::to_string(status) + ")" + TmuxPane::then_report());
        ASSERT_TRUE(tmux.wait_for("Enter 1-6 from the above selections")) << tmux.pane();
        EXPECT_EQ(tmux.quit_from_main_menu(), status == 0) << tmux.pane();
    }
}

}  // namespace
}  // namespace korvu::test
