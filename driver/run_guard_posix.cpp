#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstring>

#include "driver/run_guard.h"

// An exclusive flock on the current folder itself: no file is made there, and
// the lock goes with the descriptor, which stays open until the process ends.
void TakeRunGuard() {
  const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    SayRunGuardUnavailable(std::strerror(errno));
    return;
  }
  if (flock(folder, LOCK_EX | LOCK_NB) == 0) {
    return;
  }
  if (errno == EWOULDBLOCK) {
    SayRunGuardWaiting();
    int rc;
    while ((rc = flock(folder, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc == 0) {
      return;
    }
  }
  SayRunGuardUnavailable(std::strerror(errno));
  close(folder);
}
