// A fixture for tests of the client's folder: each test works in a folder of
// its own, made current as the tool's is, and removed afterwards.
#ifndef DBUPGRADE_TESTS_UNIT_FRESH_FOLDER_H_
#define DBUPGRADE_TESTS_UNIT_FRESH_FOLDER_H_

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "files/file_layer.h"
#include "guard/folder_guard.h"

// Gives each test an empty current folder, so that test and tested code can both use bare file
// names. SetUp remembers the earlier folder, and TearDown returns there before deleting this one.
// The current folder belongs to the whole process, so tests sharing a process must not run at the
// same time.
class InFreshFolder : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "-" + test->name();
    // Parameterised tests have a slash in their names, which would split the path:
    // "Cases/LockFileMoved" becomes "Cases-LockFileMoved".
    for (char& c : name) {
      c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    }
    folder_ = std::filesystem::temp_directory_path() /
              ("dbupgrade-" + name + "-" + std::to_string(CurrentProcessId()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::filesystem::current_path(folder_);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    std::error_code left;
    // With an error_code the call reports a failed delete there instead of throwing, so leftovers
    // do not fail the test.
    std::filesystem::remove_all(folder_, left);
  }

  static void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string FileBytes(const std::filesystem::path& name) {
    std::ifstream file(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  std::filesystem::path previous_;
  std::filesystem::path folder_;
};

#endif  // DBUPGRADE_TESTS_UNIT_FRESH_FOLDER_H_
