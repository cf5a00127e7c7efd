// What the Linux in-use check sees: other processes' descriptors, named by
// pid and program; this process's own never; and, where another user's
// descriptors cannot be looked at, their locks all the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "client_folder/in_use.h"
#include "tests/unit/child_process.h"
#include "tests/unit/fresh_folder.h"

namespace {

using InUsePosixTest = InFreshFolder;

constexpr int kAsExpected = 42;

bool Names(const FileUse& use, long pid) {
  for (const Program& program : use.programs) {
    if (program.pid == pid && program.name == "hold_file") {
      return true;
    }
  }
  return false;
}

TEST_F(InUsePosixTest, TheHolderIsNamedByItsPidAndProgram) {
  WriteFile("halvodb.dat", "bytes");
  ChildProcess holder(HelperProgram("hold_file"), {"halvodb.dat"});
  ASSERT_EQ(holder.ReadLine(), "held");
  const FileUse use = CheckFileInUse("halvodb.dat");
  EXPECT_TRUE(use.in_use);
  ASSERT_EQ(use.programs.size(), 1u);
  EXPECT_TRUE(Names(use, holder.pid())) << use.programs[0].pid << " " << use.programs[0].name;
}

// The tool holds a descriptor on each database, and its library the
// engine's locks, for the whole run.
TEST_F(InUsePosixTest, ThisProcesssOwnDescriptorAndLockDoNotCount) {
  WriteFile("halvodb.dat", "bytes");
  const int own = open("halvodb.dat", O_RDWR | O_CLOEXEC);
  ASSERT_GE(own, 0);
  struct flock range = {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(own, F_SETLK, &range), 0);
  const FileUse use = CheckFileInUse("halvodb.dat");
  EXPECT_FALSE(use.in_use);
  EXPECT_TRUE(use.programs.empty());
  close(own);
}

// A check run as another user than the holder's cannot look at its
// descriptors, says so, and finds it by its lock.
TEST_F(InUsePosixTest, AHolderWhoseDescriptorsCannotBeSeenIsFoundByItsLock) {
  if (geteuid() != 0) {
    GTEST_SKIP() << "needs root, to look as another user";
  }
  WriteFile("halvodb.dat", "bytes");
  ChildProcess holder(HelperProgram("hold_file"), {"halvodb.dat", "lock"});
  ASSERT_EQ(holder.ReadLine(), "held");
  const long pid = holder.pid();
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) {
          std::_Exit(2);
        }
        const FileUse use = CheckFileInUse("halvodb.dat");
        std::_Exit(use.in_use && Names(use, pid) && use.processes_unseen > 0 &&
                           use.unseen_why.code == EACCES && !use.failed
                       ? kAsExpected
                       : 1);
      },
      testing::ExitedWithCode(kAsExpected), "");
}

}  // namespace
