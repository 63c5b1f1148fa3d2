// korvu-run from the outside: a folder of the test's own, the built binary run in it through
// the shell, its status, standard output and standard error read back.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace korvu::test {

namespace fs = std::filesystem;

inline const std::string hello = (fs::path(KORVU_SOURCE_DIR) / "examples/hello.s19").string();
inline const std::string echo = (fs::path(KORVU_SOURCE_DIR) / "examples/echo.s19").string();
inline const std::string demo = (fs::path(KORVU_SOURCE_DIR) / "examples/demo.s19").string();
inline const std::string hello_text = "Hello from the 68HC11\r\n";
// The test programs of tests/runner/data (their sources beside them).
inline std::string runner_program(const std::string& name) {
    return (fs::path(KORVU_SOURCE_DIR) / "tests/runner/data" / (name + ".s19")).string();
}

inline std::string quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

inline std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

struct Outcome {
    int code = -1;
    std::string out, err;
};

class RunCli : public ::testing::Test {
protected:
    RunCli() {
        dir_ = fs::temp_directory_path() / ("korvu_run_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    ~RunCli() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    std::string file(const std::string& name, const std::string& content = "") {
        fs::path p = dir_ / name;
        if (!content.empty()) std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }
    // Runs korvu-run with `args` (under `timeout`, so that a run that blocks fails instead of
    // hanging the suite); standard output goes to `out_path` when given.
    Outcome run(const std::vector<std::string>& args, const std::string& stdin_text = "",
                const std::string& out_path = "", const std::string& binary = KORVU_RUN_BIN) {
        std::string cmd = "timeout 60 " + quote(binary);
        for (const std::string& a : args) cmd += " " + quote(a);
        cmd += " <" + quote(stdin_text.empty() ? "/dev/null" : file("stdin", stdin_text));
        cmd += " >" + quote(out_path.empty() ? (dir_ / "out").string() : out_path) + " 2>" + quote((dir_ / "err").string());
        std::ofstream(dir_ / "out", std::ios::trunc);
        int status = std::system(cmd.c_str());
        Outcome r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = slurp(dir_ / "out");
        r.err = slurp(dir_ / "err");
        return r;
    }
    nlohmann::json report(const std::vector<std::string>& args, int code) {
        std::vector<std::string> with = args;
        with.insert(with.end(), {"--json", file("report.json")});
        Outcome r = run(with);
        EXPECT_EQ(r.code, code) << r.err;
        return nlohmann::json::parse(slurp(dir_ / "report.json"));
    }
    fs::path dir_;
};

}  // namespace korvu::test
