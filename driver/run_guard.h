// One run at a time per folder: copies started together in the client's
// folder would each read the old version and insert the steps' rows twice.
#ifndef DBUPGRADE_DRIVER_RUN_GUARD_H_
#define DBUPGRADE_DRIVER_RUN_GUARD_H_

#include <cstdio>

// Takes the current folder's run guard and holds it until the process ends;
// the system lets go of it when a holder is killed. While another copy holds
// it, says so once on standard error and waits. When the guard cannot be had
// at all, says why and goes on without it, as runs did before there was one.
void TakeRunGuard();

// What the platform parts say, so both say the same. Standard error is
// flushed: the Windows C runtime buffers it when it is not a console.
inline void SayRunGuardWaiting() {
  std::fputs("dbupgrade: another dbupgrade is running in this folder; waiting for it to finish\n",
             stderr);
  std::fflush(stderr);
}
inline void SayRunGuardUnavailable(const char* reason) {
  std::fprintf(stderr,
               "dbupgrade: cannot guard this folder against a second copy (%s); running without"
               " the guard\n",
               reason);
  std::fflush(stderr);
}

#endif  // DBUPGRADE_DRIVER_RUN_GUARD_H_
