// The two parts of the record that words other than a run use: the state of
// the last run, and the guard taken without making a file.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>

#include "client_folder/record_file.h"
#include "client_folder/run_record.h"

namespace {

namespace fs = std::filesystem;

// Each test works in a folder of its own, made current, as the tool does.
class InFreshFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name) {
      c = std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    }
    folder_ = fs::temp_directory_path() /
              ("dbupgrade-record-" + name + "-" + std::to_string(CurrentProcessId()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    fs::current_path(folder_);
  }
  // On Windows the guard's open record keeps its folder until the process ends.
  void TearDown() override {
    fs::current_path(previous_);
    std::error_code left;
    fs::remove_all(folder_, left);
  }

  static void WriteRecord(const std::string& bytes) {
    std::ofstream(kRecordName, std::ios::binary) << bytes;
  }

  fs::path previous_;
  fs::path folder_;
};

const std::string kHeader1 =
    "=== dbupgrade 1.0 64-bit, process 101, started 2026-03-04 05:06:07, command line: dbupgrade\n";
const std::string kHeader2 =
    "=== dbupgrade 1.0 32-bit, process 202, started 2026-03-05 08:09:10, command line: dbupgrade 31\n";

struct LastRunCase {
  const char* name;
  std::string record;
  LastRun::State state;
  long process_id;
  const char* started;
  int exit_status;
};

class LastRunOfRecord : public InFreshFolder, public ::testing::WithParamInterface<LastRunCase> {};

TEST_P(LastRunOfRecord, IsReadFromTheLastHeaderAndItsClosingLine) {
  const LastRunCase& c = GetParam();
  WriteRecord(c.record);
  const LastRun last = ReadLastRun();
  EXPECT_EQ(last.state, c.state);
  if (c.state != LastRun::kNone) {
    EXPECT_EQ(last.process_id, c.process_id);
    EXPECT_EQ(last.started, c.started);
  }
  if (c.state == LastRun::kFinished) {
    EXPECT_EQ(last.exit_status, c.exit_status);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastRunOfRecord,
    ::testing::Values(
        LastRunCase{"empty", "", LastRun::kNone, 0, "", 0},
        LastRunCase{"no_header", "some text\n", LastRun::kNone, 0, "", 0},
        LastRunCase{"finished", kHeader1 + "Execute Finished!\n=== process 101 ended with exit status 0\n",
                    LastRun::kFinished, 101, "2026-03-04 05:06:07", 0},
        LastRunCase{"finished_with_one", kHeader1 + "=== process 101 ended with exit status 1\n",
                    LastRun::kFinished, 101, "2026-03-04 05:06:07", 1},
        LastRunCase{"cut_short_after_a_finished_one",
                    kHeader1 + "=== process 101 ended with exit status 0\n" + kHeader2 + "dbversion: 28",
                    LastRun::kUnfinished, 202, "2026-03-05 08:09:10", 0},
        LastRunCase{"header_alone", kHeader2, LastRun::kUnfinished, 202, "2026-03-05 08:09:10", 0},
        LastRunCase{"closing_of_another_process",
                    kHeader2 + "x\n=== process 101 ended with exit status 0\n", LastRun::kUnfinished,
                    202, "2026-03-05 08:09:10", 0},
        LastRunCase{"closing_before_the_header",
                    "=== process 202 ended with exit status 0\n" + kHeader2, LastRun::kUnfinished,
                    202, "2026-03-05 08:09:10", 0},
        LastRunCase{"crlf_line_ends",
                    "=== dbupgrade 1.0 32-bit, process 303, started 2026-03-06 11:12:13, command "
                    "line: x\r\nExecute Finished!\r\n=== process 303 ended with exit status 0\r\n",
                    LastRun::kFinished, 303, "2026-03-06 11:12:13", 0},
        LastRunCase{"long_body", kHeader1 + std::string(300000, 'x') +
                                     "\n=== process 101 ended with exit status 0\n",
                    LastRun::kFinished, 101, "2026-03-04 05:06:07", 0}),
    [](const ::testing::TestParamInfo<LastRunCase>& info) { return std::string(info.param.name); });

TEST_F(InFreshFolder, NoRecordReadsAsNoRun) {
  EXPECT_EQ(ReadLastRun().state, LastRun::kNone);
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(InFreshFolder, GuardWithoutCreatingLocksAnExistingRecordAndChangesNothing) {
  const std::string record = kHeader1 + "=== process 101 ended with exit status 0\n";
  WriteRecord(record);
  TakeGuardWithoutCreating();

  SystemError why;
  const SystemHandle other = OpenRecordFile(false, &why);
  ASSERT_NE(other, kNoHandle) << Describe(why);
  EXPECT_EQ(LockRecordFile(other, false, &why), LockResult::kBusy);
  CloseRecordFile(other);
  std::ifstream file(kRecordName, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), record);
}

TEST_F(InFreshFolder, GuardWithoutCreatingMakesNoFileWhereThereIsNoRecord) {
  TakeGuardWithoutCreating();
  EXPECT_TRUE(fs::is_empty(folder_));
  EXPECT_EQ(ReadLastRun().state, LastRun::kNone);
}

}  // namespace
