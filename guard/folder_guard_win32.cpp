#include <windows.h>

#include <cstdint>

#include "files/link_check_win32.h"
#include "guard/folder_guard.h"

namespace {

// Far past any data, as database engines place their locks: Windows locks are
// mandatory for the bytes they cover.
constexpr DWORD kLockOffsetHigh = 0x100;  // 2^40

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

HANDLE g_lock_file = INVALID_HANDLE_VALUE;
bool g_lock_exclusive = true;

GuardLock LockLockFile(SystemError* why) {
  OVERLAPPED at = {};
  at.OffsetHigh = kLockOffsetHigh;
  const DWORD flags = (g_lock_exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0) | LOCKFILE_FAIL_IMMEDIATELY;
  if (LockFileEx(g_lock_file, flags, 0, 1, 0, &at)) {
    return GuardLock::kTaken;
  }
  const DWORD code = GetLastError();
  if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING) {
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

// None to take: the lock file, which cannot be moved while it is held, guards
// alone.
GuardLock TryFolderLock(SystemError*) { return GuardLock::kTaken; }

bool BusyLockHolderIs(long process_id, std::time_t start_time) {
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

bool FolderLockedByAnotherProgram(std::string*, long*) { return false; }

GuardLock TryFolderLockAgain(SystemError*) { return GuardLock::kTaken; }

// Opened without delete sharing, so that it can be neither deleted, renamed
// nor replaced while a copy holds it: what lets it guard alone.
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
  return LockLockFile(why);
}

GuardLock TryLockFileAgain(SystemError* why) { return LockLockFile(why); }

bool LockFileStillHeld(SystemError* why) {
  if (g_lock_file == INVALID_HANDLE_VALUE) {
    return true;
  }
  BY_HANDLE_FILE_INFORMATION held;
  if (!GetFileInformationByHandle(g_lock_file, &held)) {
    *why = LastSystemError(kLockFileName);
    return false;
  }
  // Asks for no access to the data, which the held handle's sharing allows.
  HANDLE named = CreateFileW(kWideLockFileName, FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code != ERROR_FILE_NOT_FOUND) {
      *why = SystemErrorOf(kLockFileName, static_cast<int>(code));
      return false;
    }
  }
  BY_HANDLE_FILE_INFORMATION now;
  const bool same = named != INVALID_HANDLE_VALUE && GetFileInformationByHandle(named, &now) &&
                    now.dwVolumeSerialNumber == held.dwVolumeSerialNumber &&
                    now.nFileIndexHigh == held.nFileIndexHigh &&
                    now.nFileIndexLow == held.nFileIndexLow;
  if (named != INVALID_HANDLE_VALUE) {
    CloseHandle(named);
  }
  if (!same) {
    *why = SystemErrorInWords(kLockFileName, 0, DeskText(Msg::kLockFileMoved));
  }
  return same;
}

void ReleaseFolderGuard() {
  if (g_lock_file != INVALID_HANDLE_VALUE) {
    CloseHandle(g_lock_file);
    g_lock_file = INVALID_HANDLE_VALUE;
  }
}

long CurrentProcessId() { return static_cast<long>(GetCurrentProcessId()); }
