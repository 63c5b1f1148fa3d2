// The bounded whole-file reader: what it takes, what it refuses and why, and its size limit
// at the byte.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/files.h"
#include "platform/whole_file.h"

namespace korvu::platform {
namespace {

namespace fs = std::filesystem;

struct WholeFile : ::testing::Test {
    fs::path dir = fs::temp_directory_path() / ("korvu_whole_" + std::to_string(::getpid()));
    WholeFile() { fs::create_directories(dir); }
    ~WholeFile() override { fs::remove_all(dir); }
    std::string file(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
};

TEST_F(WholeFile, WhatEachKindOfFileGives) {
    const std::string text = std::string("a\0b\n", 4);
    fs::create_symlink(file("real.txt", text), dir / "link.txt");
    fs::create_symlink("/dev/zero", dir / "zero.sav");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        Accept accept;
        WholeRead result;
        std::string reason;
    };
    const Case cases[] = {
        {(dir / "link.txt").string(), Accept::regular, WholeRead::ok, ""},
        {dir.string(), Accept::streams, WholeRead::unreadable, "Is a directory"},
        {(dir / "none").string(), Accept::regular, WholeRead::unreadable, "No such file or directory"},
        {(dir / "zero.sav").string(), Accept::regular, WholeRead::unreadable, "not a regular file"},
        {(dir / "fifo").string(), Accept::regular, WholeRead::unreadable, "not a regular file"},
        // An endless device is read up to the limit only.
        {"/dev/zero", Accept::streams, WholeRead::too_big, "larger than 16 MiB"},
        {"/dev/null", Accept::streams, WholeRead::ok, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string out = "old", reason;
        EXPECT_EQ(read_bounded(c.path, out, reason, c.accept), c.result);
        EXPECT_EQ(reason, c.reason);
        if (c.result != WholeRead::ok) {
            EXPECT_EQ(out, "");
        } else if (c.path.ends_with("link.txt")) {
            EXPECT_EQ(out, text);
        }
    }
    // The session's and the configuration's reader is the regular one.
    std::string out, reason;
    EXPECT_FALSE(read_whole_file((dir / "zero.sav").string(), out, reason));
    EXPECT_EQ(file_error("zero.sav", reason), "'zero.sav': not a regular file");
}

TEST_F(WholeFile, TheLimitIsReadAndOneByteMoreIsNot) {
    std::string out, reason;
    EXPECT_EQ(read_bounded(file("at", std::string(100, 'x')), out, reason, Accept::regular, 100), WholeRead::ok);
    EXPECT_EQ(out.size(), 100u);
    EXPECT_EQ(read_bounded(file("over", std::string(101, 'x')), out, reason, Accept::regular, 100),
              WholeRead::too_big);
    EXPECT_EQ(reason, "larger than 100 bytes");
    // A pipe has no size to look at first: it is cut at the limit as it comes.
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    std::thread writer([&] {
        std::string block(4096, 'y');
        for (int i = 0; i < 4; ++i)
            if (::write(p[1], block.data(), block.size()) < 0) break;
        ::close(p[1]);
    });
    EXPECT_EQ(read_bounded("/dev/fd/" + std::to_string(p[0]), out, reason, Accept::streams, 8192),
              WholeRead::too_big);
    writer.join();  // all it writes fits in the pipe: it ends before the reading end closes
    ::close(p[0]);
}

// A FIFO is read until its writer closes it, whenever the writer comes.
TEST_F(WholeFile, AFifoIsReadToItsWritersEnd) {
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
        int fd = ::open(fifo.c_str(), O_WRONLY);
        if (fd < 0) return;
        (void)!::write(fd, "PA1 1\n", 6);
        (void)!::write(fd, "PA1 0\n", 6);
        ::close(fd);
    });
    std::string out, reason;
    EXPECT_EQ(read_bounded(fifo, out, reason, Accept::streams), WholeRead::ok) << reason;
    EXPECT_EQ(out, "PA1 1\nPA1 0\n");
    writer.join();
}

}  // namespace
}  // namespace korvu::platform
