// korvu-run's and korvu-trace's files: every output checked to the end (a full disk is a
// failure, whatever the size of what was lost), inputs that are no files, FIFOs that stay quiet,
// and two options naming one file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/runner/run_fixture.h"

namespace korvu::test {
namespace {

using nlohmann::json;

// A small file system that is full, where the test may mount one; else /dev/full stands in
// for each file on it.
class FullDisk {
public:
    explicit FullDisk(const fs::path& dir) : dir_(dir / "full") {
        fs::create_directories(dir_);
        if (::mount("tmpfs", dir_.c_str(), "tmpfs", 0, "size=16k") != 0) return;
        mounted_ = true;
        // Fill it: one file takes every block there is.
        int fd = ::open((dir_ / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        std::string block(4096, 'x');
        while (fd >= 0 && ::write(fd, block.data(), block.size()) > 0) {
        }
        while (fd >= 0 && ::write(fd, block.data(), 1) > 0) {
        }
        if (fd >= 0) ::close(fd);
    }
    ~FullDisk() {
        if (mounted_) ::umount2(dir_.c_str(), MNT_DETACH);
    }
    std::string path(const std::string& name) const { return mounted_ ? (dir_ / name).string() : "/dev/full"; }
    bool mounted() const { return mounted_; }

private:
    fs::path dir_;
    bool mounted_ = false;
};

TEST_F(RunCli, EveryOutputOnAFullDiskIsAFailureNamingTheFile) {
    FullDisk full(dir_);
    struct Case {
        std::vector<std::string> args;
        std::string named;  // the file the message names
        bool to_stdout;     // standard output is the full file
    };
    const std::string json_file = full.path("report.json"), sci = full.path("sci.txt"), trace = full.path("trace.jsonl");
    const std::vector<Case> cases = {
        {{hello, "--until", "done", "--json", json_file}, json_file, false},
        {{hello, "--until", "done", "--sci-out", sci}, sci, false},
        {{hello, "--until", "done", "--trace", trace}, trace, false},
        // The serial output on standard output; then a report much larger than any buffer.
        {{hello, "--until", "done"}, "standard output", true},
        {{demo, "--cycles", "3000000", "--sci-out", "/dev/null", "--json", json_file}, json_file, false},
        {{hello, "--until", "done", "--sci-out", "/dev/null", "--json", "-"}, "standard output", true},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        Outcome r = run(c.args, "", c.to_stdout ? full.path("stdout") : "");
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("cannot write " + c.named + ": No space left on device"), std::string::npos) << r.err;
    }
    if (full.mounted()) {
        EXPECT_FALSE(fs::exists(json_file));  // and nothing half written is left
    }
}

TEST_F(RunCli, TraceOnAFullDiskIsAFailure) {
    FullDisk full(dir_);
    for (const char* quiet : {"", "--quiet"}) {
        SCOPED_TRACE(quiet);
        std::vector<std::string> args = {"--steps", "100000", hello};
        if (*quiet) args.insert(args.begin(), quiet);
        Outcome r = run(args, "", full.path("trace.txt"), KORVU_TRACE_BIN);
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_NE(r.err.find("korvu-trace: cannot write standard output: No space left on device"), std::string::npos)
            << r.err;
    }
}

TEST_F(RunCli, InputsThatAreNoFilesAreUnreadable) {
    fs::create_directories(dir_ / "folder");
    const std::string folder = (dir_ / "folder").string();
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{hello, "--until", "done", "--sci-in", folder}, 1, "cannot read " + folder + ": Is a directory"},
        {{hello, "--until", "done", "--expect-sci", "@" + folder}, 1, "cannot read " + folder + ": Is a directory"},
        {{hello, "--sci-script", folder}, 1, "cannot read " + folder + ": Is a directory"},
        // Read up to a limit: an endless expectation is refused, not read for ever.
        {{hello, "--until", "done", "--expect-sci", "@/dev/zero"}, 2, "/dev/zero is larger than 16 MiB"},
        {{hello, "--until", "done", "--expect-sci", "@" + file("big", std::string((16 << 20) + 1, 'x'))}, 2,
         "is larger than 16 MiB"},
        // The program too, and the serial input is a file, a pipe or a terminal, never another device.
        {{"/dev/zero", "--until", "done"}, 2, "/dev/zero is larger than 16 MiB"},
        {{folder, "--until", "done"}, 1, "cannot read " + folder + ": Is a directory"},
        {{hello, "--until", "done", "--sci-in", "/dev/zero"}, 1, "cannot read /dev/zero: not a file or a pipe"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        Outcome r = run(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    // Exactly the limit is read.
    Outcome r = run({hello, "--until", "done", "--expect-sci", "@" + file("limit", std::string(16 << 20, 'x'))});
    EXPECT_EQ(r.code, 4) << r.err;
}

// A FIFO nobody writes to, or whose writer never writes, is a quiet line: the run goes to its
// limit instead of blocking in open() or read().
TEST_F(RunCli, SerialInputFromAQuietFifoDoesNotBlockTheRun) {
    const std::string fifo = (dir_ / "line").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    Outcome alone = run({echo, "--until", "done", "--sci-in", fifo, "--cycles", "200000"});
    EXPECT_EQ(alone.code, 5) << alone.err;
    EXPECT_NE(alone.err.find("the cycles limit came before the stop"), std::string::npos) << alone.err;

    int writer = ::open(fifo.c_str(), O_RDWR);  // a writer that holds the line open and is silent
    ASSERT_GE(writer, 0);
    Outcome silent = run({echo, "--until", "done", "--sci-in", fifo, "--cycles", "200000"});
    EXPECT_EQ(silent.code, 5) << silent.err;

    // What the writer does send arrives.
    ASSERT_EQ(::write(writer, "hi\r\x04", 4), 4);
    Outcome talking = run({echo, "--until", "done", "--sci-in", fifo, "--cycles", "2000000"});
    EXPECT_EQ(talking.code, 0) << talking.err;
    EXPECT_EQ(talking.out, "hi\r\n");
    ::close(writer);
}

// A file read whole from a FIFO waits for its writer's end, not for ever: a writer that holds it
// open and says nothing ends the run before it starts.
TEST_F(RunCli, AWholeFileFromASilentFifoIsUnreadable) {
    const std::string fifo = (dir_ / "pins.stim").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    int writer = ::open(fifo.c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    Outcome silent = run({hello, "--until", "done", "--stimulus", fifo});
    EXPECT_EQ(silent.code, 1) << silent.err;
    EXPECT_NE(silent.err.find("cannot read " + fifo + ": nothing came from it for 5 s"), std::string::npos) << silent.err;
    // What a writer sends before it closes is the file.
    ::close(writer);
    std::thread feed([&] {
        int fd = ::open(fifo.c_str(), O_WRONLY);  // once the run has opened it
        if (fd < 0) return;
        (void)!::write(fd, "1000 PA0 1\n", 11);
        ::close(fd);
    });
    Outcome r = run({hello, "--until", "done", "--stimulus", fifo, "--json", file("report.json")});
    int release = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // a writer still waiting to open
    feed.join();
    if (release >= 0) ::close(release);
    EXPECT_EQ(r.code, 0) << r.err;
}

TEST_F(RunCli, TwoOptionsNamingOneFileAreRefused) {
    const std::string report_file = file("report.json", "{}"), other = file("other.txt", "x");
    fs::create_symlink(report_file, dir_ / "link.json");
    const std::string program = file("copy.s19", slurp(hello));
    const std::string stim = file("pins.stim", "100 PA0 1\n"),
                      def = file("screen.def", slurp(fs::path(KORVU_SOURCE_DIR) / "examples/iodemo.def"));
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{hello, "--until", "done", "--json", report_file, "--trace", report_file}, "--json and --trace name the same file"},
        {{hello, "--until", "done", "--json", report_file, "--sci-out", report_file}, "--json and --sci-out"},
        {{hello, "--until", "done", "--trace", other, "--sci-out", other}, "--trace and --sci-out"},
        {{hello, "--until", "done", "--json", report_file, "--trace", (dir_ / "link.json").string()}, "--json and --trace"},
        {{hello, "--until", "done", "--json", (dir_ / "." / "report.json").string(), "--trace", report_file}, "--json and --trace"},
        {{program, "--until", "done", "--json", program}, "--json and the program"},
        {{hello, "--until", "done", "--expect-sci", "@" + other, "--sci-out", other}, "--sci-out and --expect-sci"},
        // The pins' files and the pictures, against the rest and each other.
        {{hello, "--steps", "5", "--stimulus", stim, "--json", stim}, "--json and --stimulus"},
        {{hello, "--steps", "5", "--stimulus", stim, "--sci-out", stim}, "--sci-out and --stimulus"},
        {{hello, "--steps", "5", "--stimulus", stim, "--trace", stim}, "--trace and --stimulus"},
        {{hello, "--steps", "5", "--io-screen", def, "--io-png", other, "--json", def}, "--json and --io-screen"},
        {{hello, "--steps", "5", "--io-screen", def, "--io-png", def}, "--io-screen and --io-png"},
        {{program, "--steps", "5", "--plot-png", program}, "the program and --plot-png"},
        {{program, "--steps", "5", "--io-screen", def, "--io-png", program}, "the program and --io-png"},
        {{hello, "--steps", "5", "--expect-sci", "@" + other, "--plot-png", other}, "--expect-sci and --plot-png"},
        {{hello, "--steps", "5", "--plot-png", report_file, "--json", report_file}, "--json and --plot-png"},
        {{hello, "--steps", "5", "--plot-png", other, "--io-screen", def, "--io-png", other}, "--plot-png and --io-png"},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        Outcome r = run(c.args);
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    }
    EXPECT_EQ(slurp(program), slurp(hello));  // the program was not overwritten, nor an input
    EXPECT_EQ(slurp(stim), "100 PA0 1\n");
    EXPECT_EQ(slurp(def), slurp(fs::path(KORVU_SOURCE_DIR) / "examples/iodemo.def"));
    // A device is shared freely.
    Outcome r = run({hello, "--until", "done", "--json", "/dev/null", "--sci-out", "/dev/null", "--trace", "/dev/null"});
    EXPECT_EQ(r.code, 0) << r.err;
}

// A picture that cannot be written is a failure, and what it was to be written into stays: a
// device that fails the write (a node of /dev/full, or a link to it) is never removed.
TEST_F(RunCli, APictureThatCannotBeWrittenRemovesNothing) {
    std::vector<std::string> nodes;
    if (::mknod((dir_ / "full").c_str(), S_IFCHR | 0600, makedev(1, 7)) == 0) nodes.push_back((dir_ / "full").string());
    fs::create_symlink("/dev/full", dir_ / "full.png");
    nodes.push_back((dir_ / "full.png").string());
    const std::string analog = (fs::path(KORVU_SOURCE_DIR) / "examples/analog.s19").string(),
                      def = (fs::path(KORVU_SOURCE_DIR) / "examples/iodemo.def").string();
    for (const std::string& node : nodes) {
        for (const std::vector<std::string>& picture :
             {std::vector<std::string>{"--plot-png", node}, {"--io-screen", def, "--io-png", node}}) {
            SCOPED_TRACE(node + " " + picture[0]);
            std::vector<std::string> args = {analog, "--steps", "5"};
            args.insert(args.end(), picture.begin(), picture.end());
            Outcome r = run(args);
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_NE(r.err.find("cannot write " + node + ": No space left on device"), std::string::npos) << r.err;
            struct stat st;
            ASSERT_EQ(::lstat(node.c_str(), &st), 0) << "removed";
            EXPECT_TRUE(node.ends_with(".png") ? S_ISLNK(st.st_mode) : S_ISCHR(st.st_mode));
        }
    }
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

// The report is written into a FIFO (a reader waiting for it) and through a symbolic link,
// which stays a link.
TEST_F(RunCli, ReportIntoAFifoAndThroughALink) {
    const std::string fifo = (dir_ / "report.fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string got;
    std::thread reader([&] { got = slurp(fifo); });
    Outcome r = run({hello, "--until", "done", "--json", fifo});
    reader.join();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(json::parse(got)["stop"], "until");
    struct stat st;
    ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));

    const std::string target = file("target.json", "old");
    fs::create_symlink(target, dir_ / "link.json");
    r = run({hello, "--until", "done", "--json", (dir_ / "link.json").string()});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.json"));
    EXPECT_EQ(json::parse(slurp(target))["stop"], "until");
}

}  // namespace
}  // namespace korvu::test
