// The folder's own lock on Linux, as other opens of the folder meet it, and
// the holder's check that the lock file's name still leads to the file it
// locked.
#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "guard/folder_guard.h"
#include "guard/run_guard.h"
#include "tests/unit/in_fresh_folder.h"

namespace {

namespace fs = std::filesystem;

// Sets the folder guard against rival locks made with plain flock and fcntl calls. Such a lock
// belongs to an open file description, so a second open within this one process competes as
// another process would, and no child is needed. The guard's calls take no handle: what they hold
// is state of the whole process, which ReleaseFolderGuard lets go.
std::optional<GuardHolder> NoHolder() { return std::nullopt; }

// Each call makes a new open file description, and so a lock owner of its own. The caller closes
// it, which also drops the flock taken on it.
int OpenFolder(const std::string& path) {
  return open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

using FolderLockTest = InFreshFolder;

TEST_F(FolderLockTest, KeepsOutEveryOtherOpenOfTheFolderByWhateverPathUntilLetGo) {
  fs::create_directory_symlink(folder_, folder_.string() + "-link");
  SystemError why;
  ASSERT_EQ(TryFolderLock(&why), GuardLock::kTaken) << Describe(why);
  for (const std::string& path : {std::string("."), folder_.string(), folder_.string() + "-link"}) {
    const int other = OpenFolder(path);
    ASSERT_GE(other, 0) << path;
    // Without LOCK_NB this would wait forever, as the lock it waits for is held by this same
    // process.
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0) << path;
    EXPECT_EQ(errno, EWOULDBLOCK) << path;
    close(other);
  }
  ReleaseFolderGuard();
  const int after = OpenFolder(".");
  EXPECT_EQ(flock(after, LOCK_EX | LOCK_NB), 0);
  close(after);
  // The link lies beside the folder, not in it, so the fixture's cleanup does not reach it.
  fs::remove(folder_.string() + "-link");
}

// As `flock . dbupgrade` hands it down: the wrapper waits for this copy.
TEST_F(FolderLockTest, HandedDownExclusiveIsThisCopysOwn) {
  const int wrapper = OpenFolder(".");
  ASSERT_EQ(flock(wrapper, LOCK_EX), 0);
  SystemError why;
  // A separate open is refused while an exclusive lock stands; kTaken shows that the guard
  // recognises the one this process already has.
  EXPECT_EQ(TryFolderLock(&why), GuardLock::kTaken) << Describe(why);
  ReleaseFolderGuard();
  const int after = OpenFolder(".");
  // The test has neither closed nor unlocked `wrapper`, so this succeeds only if the release also
  // gave up the lock that was handed down.
  EXPECT_EQ(flock(after, LOCK_EX | LOCK_NB), 0);
  close(after);
}

// A shared lock may have other holders, each running a copy.
TEST_F(FolderLockTest, HeldSharedIsBusyAndListsItsHolder) {
  const int other = OpenFolder(".");
  ASSERT_EQ(flock(other, LOCK_SH), 0);
  SystemError why;
  EXPECT_EQ(TryFolderLock(&why), GuardLock::kBusy);
  // `other` is this process's own descriptor, so the holder listed must be this process; the next
  // id up must not match.
  EXPECT_TRUE(BusyLockHolderIs(CurrentProcessId(), 0));
  EXPECT_FALSE(BusyLockHolderIs(CurrentProcessId() + 1, 0));
  std::string program;
  long process_id = 0;
  // Its holder runs this program.
  EXPECT_FALSE(FolderLockedByAnotherProgram(&program, &process_id));
  close(other);
  EXPECT_EQ(TryFolderLock(&why), GuardLock::kTaken) << Describe(why);
}

struct HeldCase {
  const char* name;
  // Takes the lock on a descriptor of its own, which it returns.
  int (*hold)();
};

class LockHeldByAnother : public InFreshFolder, public ::testing::WithParamInterface<HeldCase> {};

// Each lock, held by another open file description as by another copy, keeps
// the copy out until its patience runs out.
TEST_P(LockHeldByAnother, IsGivenUpOnceThePatienceRunsOut) {
  // -1 means that the rival lock could not be set up, and a wait against no rival would prove
  // nothing.
  const int held = GetParam().hold();
  ASSERT_GE(held, 0);
  SystemError why;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(TakeRunGuard(LockFileUse::kRun, NoHolder, std::chrono::milliseconds(200), &why),
            GuardTaken::kHeldTooLong);
  // Only the lower bound is checked: giving up at the first refusal would fail here, while a slow
  // machine does not.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  ReleaseFolderGuard();
  close(held);
  // With the rival closed the same guard is taken, so the refusal above was the rival's doing.
  ASSERT_EQ(TakeRunGuard(LockFileUse::kRun, NoHolder, kGuardPatience, &why), GuardTaken::kTaken)
      << Describe(why);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LockHeldByAnother,
    ::testing::Values(HeldCase{"folder",
                               [] {
                                 // Shared: held exclusively in this process,
                                 // it would be a wrapper's, handed down.
                                 const int folder = OpenFolder(".");
                                 return flock(folder, LOCK_SH) == 0 ? folder : -1;
                               }},
                      HeldCase{"lock_file",
                               [] {
                                 const int file = open(kLockFileName, O_RDWR | O_CREAT, 0666);
                                 // `struct` is needed because the function flock hides the type of
                                 // the same name.
                                 struct flock range = {};
                                 range.l_type = F_WRLCK;
                                 range.l_whence = SEEK_SET;
                                 // The byte lies far past the end of the file, which a record lock
                                 // allows, so nothing has to be written. The shift is done in
                                 // off_t because 1 << 40 does not fit a 32-bit int.
                                 range.l_start = off_t{1} << 40;  // the tool's byte
                                 range.l_len = 1;
                                 // F_OFD_SETLK ties the lock to this open file description, which
                                 // lets it stand for another copy's. It requires l_pid to be 0, as
                                 // the empty initializer leaves it.
                                 return fcntl(file, F_OFD_SETLK, &range) == 0 ? file : -1;
                               }}),
    [](const ::testing::TestParamInfo<HeldCase>& test) { return std::string(test.param.name); });

struct MoveCase {
  const char* name;
  void (*move)();
  bool still_held;
};

class LockFileMoved : public InFreshFolder, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(LockFileMoved, IsFoundByItsHolder) {
  SystemError why;
  ASSERT_EQ(TakeRunGuard(LockFileUse::kRun, NoHolder, kGuardPatience, &why), GuardTaken::kTaken)
      << Describe(why);
  // The move comes after the lock is taken, so the name changes under a holder that already has
  // its file.
  GetParam().move();
  EXPECT_EQ(LockFileStillHeld(&why), GetParam().still_held);
  if (!GetParam().still_held) {
    EXPECT_EQ(why.context, kLockFileName);
    EXPECT_EQ(why.text, "deleted, renamed or replaced while this run held it");
  }
}

// What counts is which file the name leads to, not its bytes: "written" rewrites the same file in
// place and stays held.
INSTANTIATE_TEST_SUITE_P(
    Cases, LockFileMoved,
    ::testing::Values(MoveCase{"untouched", [] {}, true},
                      MoveCase{"written", [] { WriteFile(kLockFileName, "someone's bytes"); },
                               true},
                      MoveCase{"deleted", [] { fs::remove(kLockFileName); }, false},
                      MoveCase{"renamed", [] { fs::rename(kLockFileName, "elsewhere"); }, false},
                      MoveCase{"replaced",
                               [] {
                                 WriteFile("replacement", "");
                                 // The rename replaces the old file in one step, so the name still
                                 // exists afterwards; a check for mere existence would miss this.
                                 fs::rename("replacement", kLockFileName);
                               },
                               false},
                      MoveCase{"deleted_and_made_again",
                               [] {
                                 fs::remove(kLockFileName);
                                 // The held file is still open, so its inode cannot be reused and
                                 // the new file stays distinguishable from it.
                                 WriteFile(kLockFileName, "");
                               },
                               false}),
    [](const ::testing::TestParamInfo<MoveCase>& test) { return std::string(test.param.name); });

}  // namespace
