#pragma once

// A temporary directory of one test, removed with everything in it when the test is done. Its
// name carries the process id and the running test's name, so tests run in parallel (one process
// per test under ctest) or one after another never share files.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

namespace zelqor::test_support {

class TempDir {
 public:
  // Starts empty: whatever an earlier, interrupted run left under the same name is removed.
  explicit TempDir(std::string_view prefix) : path_(unique_path(prefix)) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TempDir() {
    // A destructor must not throw; a directory that cannot be removed only costs disk space.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  static std::filesystem::path unique_path(std::string_view prefix) {
    std::string name = std::string(prefix) + "-" + std::to_string(::getpid());
    if (const auto* test = ::testing::UnitTest::GetInstance()->current_test_info()) {
      name += std::string("-") + test->test_suite_name() + "-" + test->name();
    }
    // Parameterised tests have a '/' in their names, which would make a nested path.
    std::replace(name.begin(), name.end(), '/', '_');
    return std::filesystem::temp_directory_path() / name;
  }

  std::filesystem::path path_;
};

}  // namespace zelqor::test_support
