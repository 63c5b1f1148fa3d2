// The atomic writer: a link is written through, a device, FIFO or folder is never replaced by a
// regular file, and what a killed writer left is cleared away; korvu-mkhlp shows it from outside.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace korvu {
namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class AtomicFile : public ::testing::Test {
protected:
    AtomicFile() : dir_(fs::temp_directory_path() / ("korvu_atomic_" + std::to_string(getpid()) + "_" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~AtomicFile() override { fs::remove_all(dir_); }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    mode_t kind(const std::string& name) const {
        struct stat st;
        return ::lstat(path(name).c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
    }
    fs::path dir_;
};

TEST_F(AtomicFile, ALinkIsWrittenThroughAndKept) {
    fs::create_directories(dir_ / "sub");
    std::ofstream(dir_ / "sub" / "target.sav") << "old";
    fs::create_symlink("sub/target.sav", dir_ / "korvu.sav");    // relative to the link's folder
    fs::create_symlink(dir_ / "korvu.sav", dir_ / "second.sav");  // a link to the link
    std::string error;
    ASSERT_TRUE(write_file_atomically(path("second.sav"), "new", &error)) << error;
    EXPECT_EQ(kind("korvu.sav"), S_IFLNK);
    EXPECT_EQ(kind("second.sav"), S_IFLNK);
    EXPECT_EQ(slurp(dir_ / "sub" / "target.sav"), "new");
    // A dangling link makes its target.
    fs::create_symlink("made.txt", dir_ / "dangling");
    ASSERT_TRUE(write_file_atomically(path("dangling"), "made", &error)) << error;
    EXPECT_EQ(kind("dangling"), S_IFLNK);
    EXPECT_EQ(slurp(dir_ / "made.txt"), "made");
    // A loop of links is an error, not a hang.
    fs::create_symlink("loop2", dir_ / "loop1");
    fs::create_symlink("loop1", dir_ / "loop2");
    EXPECT_FALSE(write_file_atomically(path("loop1"), "x", &error));
    EXPECT_EQ(error, std::strerror(ELOOP));
}

TEST_F(AtomicFile, OnlyRegularFilesAreReplaced) {
    std::string error;
    fs::create_directories(dir_ / "folder");
    EXPECT_FALSE(write_file_atomically(path("folder"), "x", &error));
    EXPECT_EQ(error, std::strerror(EISDIR));
    EXPECT_EQ(kind("folder"), S_IFDIR);

    ASSERT_EQ(::mkfifo(path("fifo").c_str(), 0600), 0);
    EXPECT_FALSE(write_file_atomically(path("fifo"), "x", &error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_EQ(kind("fifo"), S_IFIFO);
    // Where writing into it is meant, a reader gets the bytes.
    std::string got;
    std::thread reader([&] { got = slurp(path("fifo")); });
    EXPECT_TRUE(write_file_atomically(path("fifo"), "into the pipe", &error, SpecialFile::write_into)) << error;
    reader.join();
    EXPECT_EQ(got, "into the pipe");
    EXPECT_EQ(kind("fifo"), S_IFIFO);

    // A device of our own (as root): a full one fails, and stays a device.
    if (::mknod(path("full").c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) GTEST_SKIP() << "no mknod here";
    EXPECT_FALSE(write_file_atomically(path("full"), "x", &error));
    EXPECT_FALSE(write_file_atomically(path("full"), "x", &error, SpecialFile::write_into));
    EXPECT_EQ(error, std::strerror(ENOSPC));
    EXPECT_EQ(kind("full"), S_IFCHR);
}

TEST_F(AtomicFile, TemporariesOfAKilledWriterGoAndThePermissionsStay) {
    std::ofstream(dir_ / "korvu.sav") << "old";
    fs::permissions(dir_ / "korvu.sav", fs::perms::owner_read | fs::perms::owner_write);
    const char* stale = "korvu.sav.korvu-tmp.Ab12Cd";
    const char* kept[] = {"korvu.sav.korvu-tmp.toolong", "korvu.sav.backup", "other.sav.korvu-tmp.Ab12Cd"};
    std::ofstream(dir_ / stale) << "a complete file never renamed";
    for (const char* k : kept) std::ofstream(dir_ / k) << "keep";
    std::string error;
    ASSERT_TRUE(write_file_atomically(path("korvu.sav"), "new", &error)) << error;
    EXPECT_FALSE(fs::exists(dir_ / stale));
    for (const char* k : kept) EXPECT_TRUE(fs::exists(dir_ / k)) << k;
    EXPECT_EQ(slurp(dir_ / "korvu.sav"), "new");
    EXPECT_EQ(fs::status(dir_ / "korvu.sav").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    std::size_t files = 0;
    for (auto& e : fs::directory_iterator(dir_)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u + std::size(kept));
}

// korvu-mkhlp, whose output a user names: through a link, into a device.
TEST_F(AtomicFile, HelpFileMakerWritesThroughLinksAndNeverReplacesADevice) {
    const std::string source = std::string(KORVU_SOURCE_DIR) + "/ui/korvu_help.txt";
    std::ofstream(dir_ / "real.hlp") << "old";
    fs::create_symlink("real.hlp", dir_ / "korvu.hlp");
    auto mkhlp = [&](const std::string& out) {
        std::string cmd = std::string(KORVU_MKHLP_BIN) + " '" + source + "' '" + out + "' 2>'" + path("err") + "'";
        int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    EXPECT_EQ(mkhlp(path("korvu.hlp")), 0) << slurp(dir_ / "err");
    EXPECT_EQ(kind("korvu.hlp"), S_IFLNK);
    EXPECT_GT(fs::file_size(dir_ / "real.hlp"), 1000u);

    if (::mknod(path("full").c_str(), S_IFCHR | 0600, makedev(1, 7)) != 0) GTEST_SKIP() << "no mknod here";
    EXPECT_EQ(mkhlp(path("full")), 1);
    EXPECT_NE(slurp(dir_ / "err").find("No space left on device"), std::string::npos) << slurp(dir_ / "err");
    EXPECT_EQ(kind("full"), S_IFCHR);
}

}  // namespace
}  // namespace korvu
