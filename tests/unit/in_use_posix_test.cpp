// What the Linux in-use check sees: other processes' descriptors, named by
// pid and program; this process's own never; and, where another user's
// descriptors cannot be looked at, their locks all the same.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "in_use/in_use.h"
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

// A copy of this program that has let the run's guard go may still hold its
// library's connection while it ends.
TEST_F(InUsePosixTest, AnotherCopyOfThisProgramEndingDoesNotCount) {
  WriteFile("halvodb.dat", "bytes");
  int ready[2];
  int finish[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(finish), 0);
  const pid_t copy = fork();
  if (copy == 0) {
    // Its own end of the pipe closed, the read ends when the test closes its.
    close(finish[1]);
    const int held = open("halvodb.dat", O_RDWR | O_CLOEXEC);
    char byte = held >= 0 ? 'h' : 'f';
    _exit(write(ready[1], &byte, 1) == 1 && read(finish[0], &byte, 1) >= 0 ? 0 : 1);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'h');
  const FileUse use = CheckFileInUse("halvodb.dat");
  close(finish[1]);
  int status = 0;
  waitpid(copy, &status, 0);
  for (const int end : {ready[0], ready[1], finish[0]}) {
    close(end);
  }
  EXPECT_FALSE(use.in_use);
  EXPECT_TRUE(use.programs.empty());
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
