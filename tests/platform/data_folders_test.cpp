// KORVU's data folders: the installed share/korvu/ found from the program's own folder, the
// build tree beside it, and KORVU_DATA_DIR in place of both.
#include "platform/data_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "ui/config.h"
#include "ui/help_panel.h"

namespace korvu::platform {
namespace {

TEST(DataFolders, FromTheProgramsFolderOrTheOverride) {
    struct Case {
        const char* exe_dir;
        const char* override_dir;
        std::vector<std::string> folders;
    } cases[] = {
        {"/usr/bin", nullptr, {"/usr/share/korvu", "/usr/bin"}},
        {"/opt/moved/bin", "", {"/opt/moved/share/korvu", "/opt/moved/bin"}},  // empty: not set
        {"/home/u/korvu/build", nullptr, {"/home/u/korvu/share/korvu", "/home/u/korvu/build"}},
        {".", nullptr, {"../share/korvu", "."}},
        {"", nullptr, {"../share/korvu", "."}},
        {"/usr/bin", "/srv/korvu-data", {"/srv/korvu-data"}},  // the override alone
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.exe_dir) + " / " + (c.override_dir ? c.override_dir : "(unset)"));
        EXPECT_EQ(data_folders(c.exe_dir, c.override_dir), c.folders);
    }
}

TEST(DataFolders, ExecutableDirIsThisTestsFolder) {
    EXPECT_EQ(std::filesystem::path(executable_dir()),
              std::filesystem::canonical("/proc/self/exe").parent_path());
}

// An installed tree: bin/ and share/korvu/ with the help file and the default configuration.
// The user's folder comes first; the installed files after it, the build tree's last.
TEST(DataFolders, UserFolderThenInstalledThenBuildTree) {
    namespace fs = std::filesystem;
    const fs::path root = fs::temp_directory_path() / ("korvu_data_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path bin = root / "prefix" / "bin", share = root / "prefix" / "share" / "korvu";
    const fs::path user = root / "user";
    for (const fs::path& d : {bin, share, user}) fs::create_directories(d);
    ASSERT_TRUE(write_config((share / "KORVU.CFG").string(), default_config()));
    ASSERT_TRUE(write_config((bin / "KORVU.CFG").string(), default_config()));
    std::ofstream(bin / "korvu.hlp") << "build tree's";
    const auto folders = data_folders(bin.string(), nullptr);

    EXPECT_EQ(find_config(user.string(), folders), (share / "KORVU.CFG").string());
    EXPECT_EQ(ui::HelpPanel::find(user.string(), folders), (bin / "korvu.hlp").string());
    std::ofstream(share / "KORVU.HLP") << "installed";
    EXPECT_EQ(ui::HelpPanel::find(user.string(), folders), (share / "KORVU.HLP").string());
    ASSERT_TRUE(write_config((user / "korvu.cfg").string(), default_config()));
    EXPECT_EQ(find_config(user.string(), folders), (user / "korvu.cfg").string());
    // KORVU_DATA_DIR names the only data folder: the installed files are not looked at.
    EXPECT_FALSE(ui::HelpPanel::find(user.string(), data_folders(bin.string(), user.string().c_str())));
    fs::remove_all(root);
}

}  // namespace
}  // namespace korvu::platform
