#include <windows.h>

#include <cstdint>
#include <string>

#include "driver/run_guard.h"

namespace {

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

// Object names cannot hold a backslash and are limited in length, so the
// name carries a 64-bit FNV-1a hash of the folder's key.
std::wstring MutexName(const std::wstring& key) {
  std::uint64_t hash = 14695981039346656037ull;
  for (wchar_t c : key) {
    hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
  }
  std::wstring name = L"Local\\dbupgrade-run-";
  for (int shift = 60; shift >= 0; shift -= 4) {
    name += L"0123456789abcdef"[(hash >> shift) & 0xf];
  }
  return name;
}

void Unavailable(DWORD error) {
  SayRunGuardUnavailable(("error " + std::to_string(error)).c_str());
}

}  // namespace

// A named mutex per folder, owned until the process ends; one left by a copy
// that was killed comes back abandoned and is taken over.
void TakeRunGuard() {
  const std::wstring key = CurrentFolderKey();
  if (key.empty()) {
    Unavailable(GetLastError());
    return;
  }
  HANDLE mutex = CreateMutexW(nullptr, FALSE, MutexName(key).c_str());
  if (mutex == nullptr) {
    Unavailable(GetLastError());
    return;
  }
  DWORD waited = WaitForSingleObject(mutex, 0);
  if (waited == WAIT_TIMEOUT) {
    SayRunGuardWaiting();
    waited = WaitForSingleObject(mutex, INFINITE);
  }
  if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) {
    Unavailable(GetLastError());
    CloseHandle(mutex);
  }
}
