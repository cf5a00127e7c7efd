// Stands in for a run in progress, through the driver's own code: takes the
// guard of the current folder, prints "held" and keeps it until its standard
// input ends.
//   hold_run_guard                 as a run: the record's lock, its header, and
//                                  its closing line at the end
//   hold_run_guard folder          the folder's own guard alone, as a run that
//                                  can keep no record takes it
//   hold_run_guard folder SDDL     (Windows) the folder's mutex, made with this
//                                  security descriptor instead of the tool's
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "client_folder/record_file.h"
#include "client_folder/run_end.h"
#include "client_folder/run_record.h"

#ifdef _WIN32
#include <windows.h>
// sddl.h needs windows.h before it.
#include <sddl.h>

#include "client_folder/folder_mutex_win32.h"

namespace {

bool HoldMutexMadeWith(const char* sddl) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorA(sddl, SDDL_REVISION_1, &descriptor,
                                                            nullptr)) {
    return false;
  }
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
  HANDLE mutex = CreateMutexW(&attributes, TRUE, FolderMutexName().c_str());
  return mutex != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
}

}  // namespace
#else
namespace {

bool HoldMutexMadeWith(const char*) { return false; }

}  // namespace
#endif

namespace {

bool HoldFolderGuard() {
  SystemError why;
  const SystemHandle guard = OpenFolderGuard(&why);
  return guard != kNoHandle && LockFolderGuard(guard, false, &why) == LockResult::kTaken;
}

}  // namespace

int main(int argc, char** argv) {
  const bool folder = argc >= 2 && std::strcmp(argv[1], "folder") == 0;
  if (!folder) {
    if (!StartRun(argc, argv)) {
      return 2;
    }
  } else if (!(argc == 3 ? HoldMutexMadeWith(argv[2]) : HoldFolderGuard())) {
    std::fputs("hold_run_guard: cannot hold the folder's guard\n", stderr);
    return 2;
  }
  std::puts("held");
  std::fflush(stdout);
  while (std::getchar() != EOF) {
  }
  if (!folder) {
    EndRun(0);
  }
  return 0;
}
