// The folder's guard in a folder of its own: what its locks make, and the
// lock files they refuse, whose bytes stay as they were.
#include "guard/folder_guard.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "guard/run_guard.h"
#include "tests/unit/in_fresh_folder.h"

namespace {

namespace fs = std::filesystem;

// Takes the guard for a run and for a status call, then reads the folder back to judge it by what
// it left on disk. NoHolder is the holder query that TakeRunGuard is given; here it reports none.
// The refusal cases call TryFolderLock and TryLockFile directly, since there the first must
// succeed and the second fail.
std::optional<GuardHolder> NoHolder() { return std::nullopt; }

TEST_F(InFreshFolder, TheRunsGuardMakesTheLockFileAndNothingElse) {
  SystemError why;
  ASSERT_EQ(TakeRunGuard(LockFileUse::kRun, NoHolder, kGuardPatience, &why), GuardTaken::kTaken)
      << Describe(why);
  EXPECT_TRUE(fs::is_regular_file(kLockFileName));
  EXPECT_EQ(fs::file_size(kLockFileName), 0u);
  // The iterator skips "." and "..", so a distance of 1 means the lock file alone.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

TEST_F(InFreshFolder, TheStatusGuardMakesNoFile) {
  SystemError why;
  ASSERT_EQ(TakeRunGuard(LockFileUse::kStatus, NoHolder, kGuardPatience, &why), GuardTaken::kTaken)
      << Describe(why);
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(InFreshFolder, TheStatusGuardLocksAnExistingLockFileAndLeavesItAsItWas) {
  WriteFile(kLockFileName, "left by someone");
  SystemError why;
  ASSERT_EQ(TakeRunGuard(LockFileUse::kStatus, NoHolder, kGuardPatience, &why), GuardTaken::kTaken)
      << Describe(why);
  // An open that truncated the file could still lock it, so the bytes are compared as well.
  EXPECT_EQ(FileBytes(kLockFileName), "left by someone");
}

struct RefusedCase {
  const char* name;
  void (*make)();
  // Null leaves the wording unchecked; the error's context is compared all the same.
  const char* reason;
};

class RefusedLockFile : public InFreshFolder, public ::testing::WithParamInterface<RefusedCase> {};

// The lock file that cannot be taken stops the copy before the lock of the
// other one is tried; what is there stays as it was.
TEST_P(RefusedLockFile, IsNoLockAndIsLeftAsItWas) {
  GetParam().make();
  for (const LockFileUse use : {LockFileUse::kRun, LockFileUse::kStatus}) {
    SystemError why;
    EXPECT_EQ(TryFolderLock(&why), GuardLock::kTaken) << Describe(why);
    EXPECT_EQ(TryLockFile(use, &why), GuardLock::kFailed);
    EXPECT_EQ(why.context, kLockFileName);
    if (GetParam().reason != nullptr) {
      EXPECT_EQ(why.text, GetParam().reason);
    }
    // Gives back the folder lock taken above, so that the pass for kStatus starts as the one for
    // kRun did.
    ReleaseFolderGuard();
  }
  // In the hard_link case both names share one file, so a write through the lock file's name would
  // show here. The folder case makes the same file so that this check holds for it too.
  EXPECT_EQ(FileBytes("elsewhere"), "another file");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLockFile,
    ::testing::Values(RefusedCase{"hard_link",
                                  [] {
                                    WriteFile("elsewhere", "another file");
                                    fs::create_hard_link("elsewhere", kLockFileName);
                                  },
                                  "more than one name leads to it (a hard link)"},
                      RefusedCase{"folder",
                                  [] {
                                    WriteFile("elsewhere", "another file");
                                    fs::create_directory(kLockFileName);
                                  },
                                  nullptr}),
    [](const ::testing::TestParamInfo<RefusedCase>& test) { return std::string(test.param.name); });

}  // namespace
