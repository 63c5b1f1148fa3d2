// The atomic writer: a link is written through, a device, FIFO or folder is never replaced by a
// regular file, and what a killed writer left is cleared away; korvu-mkhlp shows it from outside.
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <set>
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

// `count` two-byte characters.
std::string umlauts(std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) s += "\u00e4";
    return s;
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
    std::set<std::string> files() const {
        std::set<std::string> all;
        for (auto& e : fs::directory_iterator(dir_)) all.insert(e.path().filename().string());
        return all;
    }
    // The one file that a writer of `name`, killed at its file size limit, leaves behind.
    std::string temporary_of_killed_writer(const std::string& name) {
        const std::set<std::string> before = files();
        pid_t pid = ::fork();
        if (pid == 0) {
            ::prctl(PR_SET_DUMPABLE, 0);  // no core file
            struct rlimit limit = {4096, 4096};
            ::setrlimit(RLIMIT_FSIZE, &limit);
            std::signal(SIGXFSZ, SIG_DFL);
            write_file_atomically(path(name), std::string(1 << 16, 'x'));
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
        std::set<std::string> left = files();
        for (const std::string& n : before) left.erase(n);
        EXPECT_EQ(left.size(), 1u);
        return left.empty() ? std::string() : *left.begin();
    }
    std::size_t name_max() const { return std::size_t(::pathconf(dir_.c_str(), _PC_NAME_MAX)); }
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

// Names up to the folder's limit are saved although "<name>.korvu-tmp.XXXXXX" would not fit.
TEST_F(AtomicFile, NamesUpToTheLimitAreSavedAndResaved) {
    if (name_max() != 255) GTEST_SKIP() << "names here are not of up to 255 bytes";
    const std::string names[] = {std::string(238, 'a'), std::string(239, 'b'), std::string(255, 'c'), umlauts(127) + "d"};
    std::string error;
    for (const std::string& name : names) {
        SCOPED_TRACE(name.size());
        ASSERT_TRUE(write_file_atomically(path(name), "first", &error)) << error;
        EXPECT_EQ(slurp(dir_ / name), "first");
        fs::permissions(dir_ / name, fs::perms::owner_read | fs::perms::owner_write);
        ASSERT_TRUE(write_file_atomically(path(name), "second", &error)) << error;
        EXPECT_EQ(slurp(dir_ / name), "second");
        EXPECT_EQ(fs::status(dir_ / name).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    // Through a link of the longest name, to a file of the longest name in another folder.
    fs::create_directories(dir_ / "sub");
    fs::remove(dir_ / names[3]);
    fs::create_symlink(fs::path("sub") / names[2], dir_ / names[3]);
    ASSERT_TRUE(write_file_atomically(path(names[3]), "linked", &error)) << error;
    EXPECT_EQ(kind(names[3]), S_IFLNK);
    EXPECT_EQ(slurp(dir_ / "sub" / names[2]), "linked");
    EXPECT_EQ(files(), (std::set<std::string>{names[0], names[1], names[2], names[3], "sub"}))
        << "no temporary is left";
}

// What killed writers of long names left: each save removes its own name's, never a
// neighbour's, though their names begin alike.
TEST_F(AtomicFile, StaleTemporariesOfLongNamesAreTheirOwn) {
    if (name_max() != 255) GTEST_SKIP() << "names here are not of up to 255 bytes";
    const std::string names[] = {std::string(250, 'n') + "one", std::string(250, 'n') + "two",
                                 std::string(240, 'n'), umlauts(125) + "x", "short"};
    std::string temporaries[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        temporaries[i] = temporary_of_killed_writer(names[i]);
        const std::string& t = temporaries[i];
        EXPECT_LE(t.size(), 255u);
        // It shows whose it is and what it is: the name's start, cut between characters.
        std::size_t infix = t.find(temporary_infix);
        ASSERT_NE(infix, std::string::npos) << t;
        EXPECT_GE(infix, std::min<std::size_t>(names[i].size(), 200)) << t;
        EXPECT_EQ(names[i].substr(0, infix), t.substr(0, infix));
        EXPECT_TRUE(infix == names[i].size() || (static_cast<unsigned char>(names[i][infix]) & 0xC0) != 0x80) << t;
    }
    std::string error;
    std::set<std::string> left = files();
    for (std::size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        ASSERT_TRUE(write_file_atomically(path(names[i]), "saved", &error)) << error;
        EXPECT_EQ(slurp(dir_ / names[i]), "saved");
        left.erase(temporaries[i]);
        left.insert(names[i]);
        EXPECT_EQ(files(), left) << "only this name's temporary went";
    }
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
