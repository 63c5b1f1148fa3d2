// A fresh folder of the running test's own (removed again after), optionally the working
// directory while the test runs.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace korvu::ui::test {

struct TestFolder {
    std::filesystem::path path;
    std::filesystem::path old_dir = std::filesystem::current_path();
    bool entered;

    TestFolder(const std::string& kind, bool enter)
        : path(std::filesystem::temp_directory_path() /
               ("korvu-" + kind + "-" + std::to_string(::getpid()) + "-" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name())),
          entered(enter) {
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
        if (enter) std::filesystem::current_path(path);
    }
    ~TestFolder() {
        if (entered) std::filesystem::current_path(old_dir);
        std::filesystem::remove_all(path);
    }
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;
};

}  // namespace korvu::ui::test
