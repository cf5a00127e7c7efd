// A test fixture: each test works in a folder of its own, made current, as the
// tool works in the client's folder.
#ifndef DBUPGRADE_TESTS_UNIT_IN_FRESH_FOLDER_H_
#define DBUPGRADE_TESTS_UNIT_IN_FRESH_FOLDER_H_

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "guard/folder_guard.h"

inline void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary) << bytes;
}

inline std::string FileBytes(const std::string& name) {
  std::ifstream file(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), {});
}

class InFreshFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    }
    folder_ = std::filesystem::temp_directory_path() /
              ("dbupgrade-unit-" + name + "-" + std::to_string(CurrentProcessId()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
  }
  // On Windows a file still open keeps its folder until it is closed.
  void TearDown() override {
    ReleaseFolderGuard();
    std::filesystem::current_path(previous_);
    std::error_code left;
    std::filesystem::remove_all(folder_, left);
  }

  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

#endif  // DBUPGRADE_TESTS_UNIT_IN_FRESH_FOLDER_H_
