#include <windows.h>
// sddl.h needs windows.h before it.
#include <fcntl.h>
#include <io.h>
#include <sddl.h>

#include <cstdint>
#include <string>

#include "client_folder/folder_mutex_win32.h"
#include "client_folder/record_file.h"

namespace {

// Far past any data, as database engines place their locks: Windows locks are
// mandatory for the bytes they cover, and Notepad, type or tail must read on.
constexpr DWORD kLockOffsetHigh = 0x100;  // 2^40

// Every user of the desk may wait on the folder's guard and so take it over;
// only its creator holds more.
constexpr wchar_t kEveryoneMayWait[] = L"D:(A;;0x00100001;;;WD)";

// kRecordName as the wide calls take it.
constexpr wchar_t kWideRecordName[] = L"dbupgrade.log";
constexpr bool IsRecordName(const wchar_t* wide) {
  for (const char* narrow = kRecordName;; ++narrow, ++wide) {
    if (*wide != static_cast<wchar_t>(*narrow)) {
      return false;
    }
    if (*narrow == '\0') {
      return true;
    }
  }
}
static_assert(IsRecordName(kWideRecordName), "the record's two spellings must be one name");

HANDLE AsHandle(SystemHandle handle) { return reinterpret_cast<HANDLE>(handle); }

SystemHandle FromHandle(HANDLE handle) { return reinterpret_cast<SystemHandle>(handle); }

// The current folder as the system resolves it (short names, junctions and
// drive mappings followed where it can), upper-cased as Windows compares paths.
std::wstring CurrentFolderKey() {
  std::wstring path;
  HANDLE folder = CreateFileW(L".", 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder != INVALID_HANDLE_VALUE) {
    DWORD size = GetFinalPathNameByHandleW(folder, nullptr, 0, FILE_NAME_NORMALIZED);
    if (size != 0) {
      path.resize(size);
      size = GetFinalPathNameByHandleW(folder, &path[0], size, FILE_NAME_NORMALIZED);
      path.resize(size < path.size() ? size : 0);
    }
    CloseHandle(folder);
  }
  if (path.empty()) {
    const DWORD size = GetCurrentDirectoryW(0, nullptr);
    path.resize(size);
    path.resize(GetCurrentDirectoryW(size, &path[0]));
  }
  if (path.empty()) {
    return path;
  }
  const int length = static_cast<int>(path.size());
  std::wstring upper(path.size(), L'\0');
  if (LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, path.c_str(), length, &upper[0], length) !=
      length) {
    return path;
  }
  return upper;
}

}  // namespace

// Object names cannot hold a backslash and are limited in length, so the
// name carries a 64-bit FNV-1a hash of the folder's key.
std::wstring FolderMutexName() {
  const std::wstring key = CurrentFolderKey();
  if (key.empty()) {
    return key;
  }
  std::uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : key) {
    hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
  }
  std::wstring name = L"Global\\dbupgrade-run-";
  for (int shift = 60; shift >= 0; shift -= 4) {
    name += L"0123456789abcdef"[(hash >> shift) & 0xf];
  }
  return name;
}

SystemHandle OpenRecordFile(bool writable, SystemError* error) {
  HANDLE file = CreateFileW(kWideRecordName, writable ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            writable ? OPEN_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastSystemError(kRecordName);
    return kNoHandle;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    *error = SystemError{kRecordName, 0, "not a regular file"};
    CloseHandle(file);
    return kNoHandle;
  }
  return FromHandle(file);
}

bool RecordFileExists() {
  const DWORD attributes = GetFileAttributesW(kWideRecordName);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool RecordFileIsNamed(SystemHandle file) {
  HANDLE named =
      CreateFileW(kWideRecordName, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (named == INVALID_HANDLE_VALUE) {
    return false;
  }
  BY_HANDLE_FILE_INFORMATION a;
  BY_HANDLE_FILE_INFORMATION b;
  const bool same = GetFileInformationByHandle(named, &a) &&
                    GetFileInformationByHandle(AsHandle(file), &b) &&
                    a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                    a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(named);
  return same;
}

LockResult LockRecordFile(SystemHandle file, bool wait, SystemError* error) {
  OVERLAPPED at = {};
  at.OffsetHigh = kLockOffsetHigh;
  const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
  if (LockFileEx(AsHandle(file), flags, 0, 1, 0, &at)) {
    return LockResult::kTaken;
  }
  const DWORD code = GetLastError();
  if (!wait && (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)) {
    return LockResult::kBusy;
  }
  *error = SystemErrorOf(kRecordName, static_cast<int>(code));
  return LockResult::kFailed;
}

std::uint64_t RecordFileSize(SystemHandle file) {
  LARGE_INTEGER size;
  return GetFileSizeEx(AsHandle(file), &size) ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

std::size_t ReadRecordFile(SystemHandle file, std::uint64_t offset, char* data, std::size_t size) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD got = 0;
  if (!ReadFile(AsHandle(file), data, static_cast<DWORD>(size), &got, &at)) {
    return 0;
  }
  return got;
}

bool WriteRecordFileAt(SystemHandle file, std::uint64_t offset, const char* data,
                       std::size_t size) {
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD put = 0;
  return WriteFile(AsHandle(file), data, static_cast<DWORD>(size), &put, &at) && put == size;
}

bool CutRecordFile(SystemHandle file, std::uint64_t size) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(AsHandle(file), end, nullptr, FILE_BEGIN) && SetEndOfFile(AsHandle(file));
}

std::FILE* AppendToRecordFile(SystemHandle file) {
  const int fd = _open_osfhandle(file, _O_APPEND | _O_TEXT);
  return fd < 0 ? nullptr : _fdopen(fd, "a");
}

// A named mutex per folder, owned until the process ends; one left by a copy
// that was killed comes back abandoned and is taken over. A mutex another
// user made (an elevated copy, another session) denies this one the full
// access CreateMutexW asks for: it is held or about to be, so wait on it.
SystemHandle OpenFolderGuard(SystemError* error) {
  const std::wstring name = FolderMutexName();
  if (name.empty()) {
    *error = LastSystemError(kFolderGuardContext);
    return kNoHandle;
  }
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kEveryoneMayWait, SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    *error = LastSystemError(kFolderGuardContext);
    return kNoHandle;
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
    *error = SystemErrorOf(kFolderGuardContext, static_cast<int>(code));
    return kNoHandle;
  }
  return FromHandle(mutex);
}

LockResult LockFolderGuard(SystemHandle guard, bool wait, SystemError* error) {
  const DWORD waited = WaitForSingleObject(AsHandle(guard), wait ? INFINITE : 0);
  if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
    return LockResult::kTaken;
  }
  if (waited == WAIT_TIMEOUT) {
    return LockResult::kBusy;
  }
  *error = LastSystemError(kFolderGuardContext);
  return LockResult::kFailed;
}

long CurrentProcessId() { return static_cast<long>(GetCurrentProcessId()); }

void CloseRecordFile(SystemHandle file) { CloseHandle(AsHandle(file)); }
