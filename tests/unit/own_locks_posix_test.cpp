// The tool's looks at a database never close a descriptor of it, which would
// let go of every lock that the process's library holds on the file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "copies/put_back.h"
#include "in_use/in_use.h"
#include "tests/unit/fresh_folder.h"

namespace {

using OwnLocksTest = InFreshFolder;

// True when another process is refused the lock this one holds.
bool StillLocked() {
  const pid_t child = fork();
  if (child == 0) {
    const int fd = open("halvodb.dat", O_RDWR | O_CLOEXEC);
    struct flock range = {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &range) != 0 ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST_F(OwnLocksTest, AreKeptThroughEveryLook) {
  WriteFile("halvodb.dat", "pages");
  WriteFile("halvodb.dat-journal", "journal");
  const int library = open("halvodb.dat", O_RDWR | O_CLOEXEC);
  ASSERT_GE(library, 0);
  struct flock range = {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  ASSERT_EQ(fcntl(library, F_SETLK, &range), 0);
  ASSERT_TRUE(StillLocked());
  CheckDatabaseInUse({"halvodb.dat"}, std::chrono::milliseconds(0), nullptr);
  EXPECT_TRUE(StillLocked());
  DatabaseIdentity identity;
  SystemError error;
  ASSERT_TRUE(IdentifyDatabase("halvodb.dat", &identity, &error)) << Describe(error);
  EXPECT_TRUE(StillLocked());
  close(library);
  EXPECT_FALSE(StillLocked());
}

}  // namespace
