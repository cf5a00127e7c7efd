#include <windows.h>
// sddl.h needs windows.h before it.
#include <sddl.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "files/link_check_win32.h"
#include "guard/folder_guard.h"
#include "guard/folder_guard_win32.h"

namespace {

// Far past any data, as database engines place their locks: Windows locks are
// mandatory for the bytes they cover.
constexpr DWORD kLockOffsetHigh = 0x100;  // 2^40

// Every user of the desk may wait on the kernel lock and so take it over;
// only its creator holds more.
constexpr wchar_t kEveryoneMayWait[] = L"D:(A;;0x00100001;;;WD)";

// kLockFileName as the wide calls take it.
constexpr wchar_t kWideLockFileName[] = L"dbupgrade.lock";
constexpr bool IsLockFileName(const wchar_t* wide) {
  for (const char* narrow = kLockFileName;; ++narrow, ++wide) {
    if (*wide != static_cast<wchar_t>(*narrow)) {
      return false;
    }
    if (*narrow == '\0') {
      return true;
    }
  }
}
static_assert(IsLockFileName(kWideLockFileName), "the lock file's two spellings must be one name");

// FILETIME counts 100 ns from 1601; time_t seconds from 1970.
constexpr std::uint64_t kFileTimeOf1970 = 116444736000000000ull;
constexpr std::uint64_t kFileTimePerSecond = 10000000ull;

HANDLE g_mutex = nullptr;
bool g_mutex_held = false;
HANDLE g_lock_file = INVALID_HANDLE_VALUE;
bool g_lock_exclusive = true;

}  // namespace

// Copies in every session and of every user meet on it, by whatever path (a
// mapped drive, a junction, a short name) they entered the folder.
bool KernelLockName(std::wstring* name, SystemError* why) {
  HANDLE folder = CreateFileW(L".", FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    *why = KernelLockError(LastSystemError(""));
    return false;
  }
  BY_HANDLE_FILE_INFORMATION information;
  const bool known = GetFileInformationByHandle(folder, &information) != 0;
  if (!known) {
    *why = KernelLockError(LastSystemError(""));
  }
  CloseHandle(folder);
  if (!known) {
    return false;
  }
  wchar_t text[64];
  std::swprintf(text, sizeof text / sizeof text[0], L"Global\\dbupgrade-run-%08lx-%08lx%08lx",
                information.dwVolumeSerialNumber, information.nFileIndexHigh,
                information.nFileIndexLow);
  *name = text;
  return true;
}

namespace {

// A mutex another user made (an elevated copy, another session) denies this
// one the full access CreateMutexW asks for: it is held or about to be, so
// open it to wait on it.
HANDLE OpenKernelMutex(SystemError* why) {
  std::wstring name;
  if (!KernelLockName(&name, why)) {
    return nullptr;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kEveryoneMayWait, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    *why = KernelLockError(LastSystemError(""));
    return nullptr;
  }
  SECURITY_ATTRIBUTES attributes = {sizeof attributes, descriptor, FALSE};
  HANDLE mutex = CreateMutexW(&attributes, FALSE, name.c_str());
  DWORD code = GetLastError();
  LocalFree(descriptor);
  if (mutex == nullptr && code == ERROR_ACCESS_DENIED) {
    mutex = OpenMutexW(SYNCHRONIZE, FALSE, name.c_str());
    code = GetLastError();
  }
  if (mutex == nullptr) {
    *why = KernelLockError(SystemErrorOf("", static_cast<int>(code)));
  }
  return mutex;
}

// A mutex left by a copy that was killed comes back abandoned: taken over.
GuardLock WaitOnMutex(DWORD milliseconds, SystemError* why) {
  const DWORD waited = WaitForSingleObject(g_mutex, milliseconds);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    g_mutex_held = true;
    return GuardLock::kTaken;
  }
  if (waited == WAIT_TIMEOUT) {
    return GuardLock::kBusy;
  }
  *why = KernelLockError(LastSystemError(""));
  return GuardLock::kFailed;
}

GuardLock LockLockFile(bool wait, SystemError* why) {
  OVERLAPPED at = {};
  at.OffsetHigh = kLockOffsetHigh;
  const DWORD flags =
      (g_lock_exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(g_lock_file, flags, 0, 1, 0, &at)) {
    return GuardLock::kTaken;
  }
  const DWORD code = GetLastError();
  if (!wait && (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)) {
    return GuardLock::kBusy;
  }
  *why = SystemErrorOf(kLockFileName, static_cast<int>(code));
  return GuardLock::kFailed;
}

// False, with why, when the open lock file is no lock to take.
bool IsOwnFile(HANDLE file, SystemError* why) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) {
    *why = LastSystemError(kLockFileName);
    return false;
  }
  Msg refusal = Msg::kCount;
  if (!IsOwnPlainEntry(file, nullptr, kWideLockFileName)) {
    refusal = Msg::kLinkOrReparsePoint;
  } else if ((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
             GetFileType(file) != FILE_TYPE_DISK) {
    refusal = Msg::kNotARegularFile;
  } else if (information.nNumberOfLinks != 1) {
    refusal = Msg::kHardLink;
  }
  if (refusal != Msg::kCount) {
    *why = SystemErrorInWords(kLockFileName, 0, DeskText(refusal));
  }
  return refusal == Msg::kCount;
}

}  // namespace

GuardLock TryKernelLock(SystemError* why) {
  if (g_mutex == nullptr) {
    g_mutex = OpenKernelMutex(why);
    if (g_mutex == nullptr) {
      return GuardLock::kFailed;
    }
  }
  return WaitOnMutex(0, why);
}

bool KernelLockHolderIs(long process_id, std::time_t start_time) {
  HANDLE process =
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process_id));
  if (process == nullptr) {
    return false;
  }
  DWORD exit_code = 0;
  FILETIME created;
  FILETIME exited;
  FILETIME kernel;
  FILETIME user;
  bool holds = GetExitCodeProcess(process, &exit_code) && exit_code == STILL_ACTIVE &&
               GetProcessTimes(process, &created, &exited, &kernel, &user);
  CloseHandle(process);
  if (holds) {
    // A process of that number made after the run started is another one.
    const std::uint64_t ticks =
        (std::uint64_t{created.dwHighDateTime} << 32) | created.dwLowDateTime;
    holds = ticks >= kFileTimeOf1970 && (ticks - kFileTimeOf1970) / kFileTimePerSecond <=
                                            static_cast<std::uint64_t>(start_time);
  }
  return holds;
}

bool WaitForKernelLock(SystemError* why) { return WaitOnMutex(INFINITE, why) == GuardLock::kTaken; }

// Opened without delete sharing, so that it can be neither renamed nor
// deleted while a copy holds it.
GuardLock TryLockFile(LockFileUse use, SystemError* why) {
  const bool run = use == LockFileUse::kRun;
  HANDLE file = OpenEntry(kWideLockFileName, run, run ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE,
                          FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (!run && code == ERROR_FILE_NOT_FOUND) {
      return GuardLock::kTaken;
    }
    *why = SystemErrorOf(kLockFileName, static_cast<int>(code));
    return GuardLock::kFailed;
  }
  if (!IsOwnFile(file, why)) {
    CloseHandle(file);
    return GuardLock::kFailed;
  }
  g_lock_file = file;
  g_lock_exclusive = run;
  return LockLockFile(false, why);
}

bool WaitForLockFile(SystemError* why) { return LockLockFile(true, why) == GuardLock::kTaken; }

void ReleaseFolderGuard() {
  if (g_lock_file != INVALID_HANDLE_VALUE) {
    CloseHandle(g_lock_file);
    g_lock_file = INVALID_HANDLE_VALUE;
  }
  if (g_mutex != nullptr) {
    if (g_mutex_held) {
      ReleaseMutex(g_mutex);
      g_mutex_held = false;
    }
    CloseHandle(g_mutex);
    g_mutex = nullptr;
  }
}

long CurrentProcessId() { return static_cast<long>(GetCurrentProcessId()); }
