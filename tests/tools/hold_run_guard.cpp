// Stands in for a run in progress, through the driver's own code: takes the
// guard of the current folder, or one of its locks, prints "held" and keeps
// it until its standard input ends.
//   hold_run_guard                  as a run: the whole guard, the run's state
//                                   (which stays at its start), the record's
//                                   header, and its end at the end
//   hold_run_guard folder           the folder's own lock alone (Linux; there
//                                   is none on Windows)
//   hold_run_guard lock-file        the lock file's lock alone, as a copy on
//                                   another machine sharing the folder holds it
#include <cstdio>
#include <cstring>
#include <optional>

#include "guard/folder_guard.h"
#include "guard/run_guard.h"
#include "run/exit_status.h"
#include "run/run_end.h"
#include "run/run_record.h"

namespace {

bool HoldOneLock(const char* which) {
  SystemError why;
  if (std::strcmp(which, "folder") == 0) {
    return TryFolderLock(&why) == GuardLock::kTaken;
  }
  return std::strcmp(which, "lock-file") == 0 &&
         TryLockFile(LockFileUse::kRun, &why) == GuardLock::kTaken;
}

}  // namespace

int main(int argc, char** argv) {
  const bool whole = argc < 2;
  if (whole) {
    std::optional<RunState> last_run;
    if (StartRun(argc, argv, kGuardPatience, &last_run) != kExitDone) {
      return 2;
    }
  } else if (argc > 2 || !HoldOneLock(argv[1])) {
    // The exit status tells it even when standard error does not.
    static_cast<void>(std::fputs("hold_run_guard: cannot hold that lock of the guard\n", stderr));
    return 2;
  }
  // Whoever waits for the word would wait for ever without it.
  if (std::puts("held") == EOF || std::fflush(stdout) != 0) {
    return 2;
  }
  while (std::getchar() != EOF) {
  }
  if (whole) {
    EndRun(0, EndReason::kDone);
  }
  return 0;
}
