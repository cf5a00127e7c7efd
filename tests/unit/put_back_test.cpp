// Putting a database back from its copy, on real files, and the identity
// that tells whether a database is still as the tool left it.
#include "copies/put_back.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "copies/database_copy.h"
#include "tests/unit/fresh_folder.h"

namespace {

namespace fs = std::filesystem;

class PutBackTest : public InFreshFolder {
 protected:
  void SetUp() override {
    InFreshFolder::SetUp();
    fs::create_directories("copies/run/replaced");
    copy_folder_ = OpenFolder("copies/run", &error_);
    replaced_ = OpenFolder("copies/run/replaced", &error_);
    ASSERT_TRUE(copy_folder_) << Describe(error_);
    ASSERT_TRUE(replaced_) << Describe(error_);
  }
  // The handles are closed before the base class tears down, because on Windows an open handle can
  // keep a folder from being removed.
  void TearDown() override {
    copy_folder_.Close();
    replaced_.Close();
    InFreshFolder::TearDown();
  }

  // Copies `name` as the run does before its first write.
  CopyMade Copy(const std::string& name) {
    // CopyDatabase fills `made`, whose status holds the copy's file, volume and size for later
    // comparison. The checks are EXPECT because gtest's ASSERT macros return without a value and
    // do not compile in a function that returns one.
    CopyMade made;
    const File source = OpenToRead(name, &error_);
    EXPECT_TRUE(source) << Describe(error_);
    EXPECT_TRUE(CopyDatabase(source, copy_folder_, name, &made, &error_)) << Describe(error_);
    return made;
  }

  SystemError error_;
  File copy_folder_;
  File replaced_;
};

TEST_F(PutBackTest, PutsTheCopysBytesBackAndKeepsTheReplacedCompanions) {
  WriteFile("halvodb.dat", "as it was before the run");
  // The copy has to be taken before the next write, or it would hold the half-done upgrade.
  const CopyMade made = Copy("halvodb.dat");
  WriteFile("halvodb.dat", "half an upgrade");
  WriteFile("halvodb.dat-journal", "its journal");
  WriteFile("halvodb.dat-wal", "its log");
  WriteFile("halvodb.dat-shm", "its index");
  std::vector<std::string> moved;
  ASSERT_TRUE(PutBack("halvodb.dat", copy_folder_, replaced_, &moved, &error_)) << Describe(error_);
  // The list is compared in order, journal before log. The index file is not in it: it stays
  // beside the database with its bytes unchanged.
  EXPECT_EQ(moved, (std::vector<std::string>{"halvodb.dat-journal", "halvodb.dat-wal"}));
  EXPECT_EQ(FileBytes("halvodb.dat"), "as it was before the run");
  EXPECT_EQ(FileBytes("copies/run/replaced/halvodb.dat-journal"), "its journal");
  EXPECT_EQ(FileBytes("copies/run/replaced/halvodb.dat-wal"), "its log");
  EXPECT_FALSE(fs::exists("halvodb.dat-journal"));
  EXPECT_FALSE(fs::exists("halvodb.dat-wal"));
  EXPECT_EQ(FileBytes("halvodb.dat-shm"), "its index");
  EXPECT_FALSE(fs::exists("copies/run/halvodb.dat"));
  // The database is now the copy's file: a run cut after the rename can tell.
  DatabaseIdentity now;
  ASSERT_TRUE(IdentifyDatabase("halvodb.dat", &now, &error_)) << Describe(error_);
  // Equal bytes would not prove this. Writing the copy's bytes into the old file would pass the
  // content check too, but the file would keep its old identity; a rename brings the copy's own
  // along.
  EXPECT_EQ(now.file.file, made.status.file);
  EXPECT_EQ(now.file.volume, made.status.volume);
  EXPECT_EQ(now.file.size, made.status.size);
}

// The log plays both parts here: the one in place moves to the replaced folder, and its copy takes
// the freed name. The texts all differ, so a swap or a skipped step shows in one of the last three
// checks. No journal exists, so only the log is listed as moved.
TEST_F(PutBackTest, TheCopiesOfCompanionsGoBackWithTheDatabase) {
  WriteFile("halvodb.dat", "pages");
  WriteFile("halvodb.dat-wal", "the log before the run");
  Copy("halvodb.dat");
  Copy("halvodb.dat-wal");
  WriteFile("halvodb.dat", "pages of half an upgrade");
  WriteFile("halvodb.dat-wal", "the log of half an upgrade");
  std::vector<std::string> moved;
  ASSERT_TRUE(PutBack("halvodb.dat", copy_folder_, replaced_, &moved, &error_)) << Describe(error_);
  EXPECT_EQ(moved, std::vector<std::string>{"halvodb.dat-wal"});
  EXPECT_EQ(FileBytes("halvodb.dat"), "pages");
  EXPECT_EQ(FileBytes("halvodb.dat-wal"), "the log before the run");
  EXPECT_EQ(FileBytes("copies/run/replaced/halvodb.dat-wal"), "the log of half an upgrade");
}

// Nothing replaced is ever lost: a name already taken among the replaced
// files stops the put-back before the database is touched.
TEST_F(PutBackTest, AReplacedCompanionsNameTakenStopsItBeforeTheDatabase) {
  WriteFile("halvodb.dat", "before");
  Copy("halvodb.dat");
  WriteFile("halvodb.dat", "half");
  WriteFile("halvodb.dat-journal", "this run's journal");
  WriteFile("copies/run/replaced/halvodb.dat-journal", "an earlier one");
  std::vector<std::string> moved;
  EXPECT_FALSE(PutBack("halvodb.dat", copy_folder_, replaced_, &moved, &error_));
  // The error names the companion that could not be moved, without a folder.
  EXPECT_EQ(error_.context, "halvodb.dat-journal");
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(FileBytes("halvodb.dat"), "half");
  EXPECT_EQ(FileBytes("halvodb.dat-journal"), "this run's journal");
  EXPECT_EQ(FileBytes("copies/run/replaced/halvodb.dat-journal"), "an earlier one");
  // The copy is still in its folder, so a later attempt has something to put back.
  EXPECT_EQ(FileBytes("copies/run/halvodb.dat"), "before");
}

TEST_F(PutBackTest, WithoutItsCopyNothingIsReplaced) {
  // Copy is not called, so the copy folder has no file of this name, and the put-back must fail
  // with the database's bytes as they were.
  WriteFile("halvodb.dat", "half");
  std::vector<std::string> moved;
  EXPECT_FALSE(PutBack("halvodb.dat", copy_folder_, replaced_, &moved, &error_));
  EXPECT_EQ(FileBytes("halvodb.dat"), "half");
}

struct ChangeCase {
  const char* name;
  // Runs between two identifications and works on the files in the current folder by relative
  // name.
  std::function<void()> change;
};

// Takes WithParamInterface and not TestWithParam, because the latter derives from testing::Test as
// well and the fixture would then have two Test bases.
class IdentityTest : public InFreshFolder, public testing::WithParamInterface<ChangeCase> {};

// Also asserts that the identification succeeded, so a test that expects a missing database relies
// on that check here.
DatabaseIdentity Identify() {
  DatabaseIdentity identity;
  SystemError error;
  EXPECT_TRUE(IdentifyDatabase("halvodb.dat", &identity, &error)) << Describe(error);
  return identity;
}

TEST_P(IdentityTest, ChangesWithTheFile) {
  WriteFile("halvodb.dat", std::string(4096, 'p'));
  // The log exists from the start, so that the cases which grow or remove it have something to act
  // on.
  WriteFile("halvodb.dat-wal", "log");
  const DatabaseIdentity before = Identify();
  EXPECT_TRUE(before.file.exists);
  EXPECT_EQ(before.file.size, 4096u);
  // Two identifications with nothing between them must agree; otherwise the difference found after
  // the change would prove nothing.
  EXPECT_EQ(before, Identify());
  GetParam().change();
  EXPECT_NE(before, Identify());
}

// The time a file system keeps may not change between two writes in a row,
// so each change that is not a new time is of another kind as well.
INSTANTIATE_TEST_SUITE_P(
    Changes, IdentityTest,
    testing::Values(
        ChangeCase{"Written",
                   [] { std::ofstream("halvodb.dat", std::ios::binary | std::ios::app) << "x"; }},
        ChangeCase{"TimeChanged",
                   [] {
                     // Only the time moves, by one second; bytes and size stay, so the identity
                     // has to take the time into account.
                     fs::last_write_time("halvodb.dat", fs::last_write_time("halvodb.dat") +
                                                            std::chrono::seconds(1));
                   }},
        ChangeCase{"RenamedOver",
                   [] {
                     // The replacement has the same 4096 bytes and, set by hand after the copy,
                     // the same time. What is left to tell them apart is which file bears the
                     // name.
                     const fs::file_time_type time = fs::last_write_time("halvodb.dat");
                     fs::copy_file("halvodb.dat", "other.dat");
                     fs::last_write_time("other.dat", time);
                     fs::rename("other.dat", "halvodb.dat");
                   }},
        ChangeCase{
            "CompanionGrows",
            [] { std::ofstream("halvodb.dat-wal", std::ios::binary | std::ios::app) << "x"; }},
        ChangeCase{"CompanionAppears",
                   [] { std::ofstream("halvodb.dat-journal", std::ios::binary) << "j"; }},
        ChangeCase{"CompanionGoes", [] { fs::remove("halvodb.dat-wal"); }},
        ChangeCase{"Removed", [] { fs::remove("halvodb.dat"); }}),
    [](const testing::TestParamInfo<ChangeCase>& test) { return std::string(test.param.name); });

using IdentifyDatabaseTest = InFreshFolder;

// Absence is an answer: the call returns true, with `exists` false and no companions listed.
TEST_F(IdentifyDatabaseTest, AMissingDatabaseIsNoFailure) {
  const DatabaseIdentity identity = Identify();
  EXPECT_FALSE(identity.file.exists);
  EXPECT_TRUE(identity.companions.empty());
}

}  // namespace
