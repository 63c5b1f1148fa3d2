// tools/start.sh, run on a copy of itself with cmake and korvu stood in for by scripts that log
// how they were called: it builds korvu (and with it the files korvu reads) and nothing else,
// then starts it on the example program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/ui/test_folder.h"

namespace korvu::test {
namespace {

namespace fs = std::filesystem;

void write_script(const fs::path& path, const std::string& body) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

std::vector<std::string> lines_of(const fs::path& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(StartScript, BuildsOnlyKorvuThenStartsItOnTheExample) {
    ui::test::TestFolder tree("start-script", false);
    const fs::path root = tree.path;
    const fs::path log = root / "calls.log";
    fs::create_directories(root / "tools");
    fs::copy_file(fs::path(KORVU_SOURCE_DIR) / "tools/start.sh", root / "tools/start.sh");
    write_script(root / "tools/deps.sh", "exit 0\n");
    write_script(root / "bin/cmake", "echo \"cmake $*\" >> '" + log.string() + "'\n");
    write_script(root / "build/korvu", "echo \"korvu $* in $(basename \"$PWD\")\" >> '" + log.string() + "'\n");
    fs::create_directories(root / "examples");

    const std::string cmd = "PATH='" + (root / "bin").string() + "':\"$PATH\" sh '" +
                            (root / "tools/start.sh").string() + "' </dev/null >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);

    const std::vector<std::string> calls = lines_of(log);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].rfind("cmake -S . -B build", 0), 0u) << calls[0];
    // One build, of the one target: the names after "--target" (or "-t").
    const std::string& build = calls[1];
    EXPECT_EQ(build.rfind("cmake --build build", 0), 0u) << build;
    std::istringstream words(build);
    std::vector<std::string> targets;
    bool naming = false;  // cmake takes several names after one --target
    for (std::string w; words >> w;) {
        if (w == "--target" || w == "-t") naming = true;
        else if (w[0] == '-') naming = false;
        else if (naming) targets.push_back(w);
    }
    EXPECT_EQ(targets, std::vector<std::string>{"korvu"}) << build;
    EXPECT_EQ(calls[2], "korvu -s demo in examples");
}

}  // namespace
}  // namespace korvu::test
