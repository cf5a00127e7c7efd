// Stands in for a run in progress, through the driver's own code: takes the
// guard of the current folder, or one of its locks, prints "held" and keeps
// it until its standard input ends.
//   hold_run_guard                  as a run: the whole guard, the run's state
//                                   (which stays at its start), the record's
//                                   header, and its end at the end
//   hold_run_guard kernel           the folder's kernel lock alone
//   hold_run_guard kernel SDDL      (Windows) the kernel lock's mutex, made
//                                   with this security descriptor instead of
//                                   the tool's
//   hold_run_guard lock-file        the lock file's lock alone, as a copy on
//                                   another machine sharing the folder holds it
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "guard/folder_guard.h"
#include "run/run_end.h"
#include "run/run_record.h"

#ifdef _WIN32
#include <windows.h>
// sddl.h needs windows.h before it.
#include <sddl.h>

#include "guard/folder_guard_win32.h"

namespace {

bool HoldMutexMadeWith(const char* sddl) {
  std::wstring name;
  SystemError why;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!KernelLockName(&name, &why) || !ConvertStringSecurityDescriptorToSecurityDescriptorA(
                                          sddl, SDDL_REVISION_1, &descriptor, nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
  HANDLE mutex = CreateMutexW(&attributes, TRUE, name.c_str());
  return mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

}  // namespace
#else
namespace {

bool HoldMutexMadeWith(const char*) { return false; }

}  // namespace
#endif

namespace {

bool HoldOneLock(const char* which, const char* sddl) {
  SystemError why;
  if (std::strcmp(which, "kernel") == 0) {
    return sddl != nullptr ? HoldMutexMadeWith(sddl) : TryKernelLock(&why) == GuardLock::kTaken;
  }
  return std::strcmp(which, "lock-file") == 0 && sddl == nullptr &&
         TryLockFile(LockFileUse::kRun, &why) == GuardLock::kTaken;
}

}  // namespace

int main(int argc, char** argv) {
  const bool whole = argc < 2;
  if (whole) {
    std::optional<RunState> last_run;
    if (!StartRun(argc, argv, &last_run)) {
      return 2;
    }
  } else if (!HoldOneLock(argv[1], argc >= 3 ? argv[2] : nullptr)) {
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
    EndRun(0);
  }
  return 0;
}
