#include <windows.h>
// After windows.h, which it needs.
#include <knownfolders.h>
#include <shlobj.h>

#include "files/windows_paths_win32.h"
#include "run/virtual_store.h"

namespace {

// The current folder's full path with long names, as Windows names it in the
// store; "" when it cannot be had. No link in it is resolved.
std::wstring CurrentFolder() {
  std::wstring folder(GetCurrentDirectoryW(0, nullptr), L'\0');
  const DWORD size = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
  if (size == 0 || size >= folder.size()) {
    return std::wstring();
  }
  folder.resize(size);
  std::wstring long_names(GetLongPathNameW(folder.c_str(), nullptr, 0), L'\0');
  const DWORD long_size =
      GetLongPathNameW(folder.c_str(), long_names.data(), static_cast<DWORD>(long_names.size()));
  if (long_size != 0 && long_size < long_names.size()) {
    long_names.resize(long_size);
    return long_names;
  }
  return folder;
}

// "Program Files (x86)\Client" of "C:\Program Files (x86)\Client" (or of
// "\\?\C:\..."), ending with a backslash unless it is the drive's root; none
// for a folder on no drive letter, such as a network share's.
std::optional<std::wstring> AfterTheDrive(std::wstring folder) {
  constexpr wchar_t kLongPrefix[] = L"\\\\?\\";
  if (folder.rfind(kLongPrefix, 0) == 0) {
    folder.erase(0, sizeof kLongPrefix / sizeof kLongPrefix[0] - 1);
  }
  if (folder.size() < 3 || folder[1] != L':' || folder[2] != L'\\') {
    return std::nullopt;
  }
  std::wstring rest = folder.substr(3);
  if (!rest.empty() && rest.back() != L'\\') {
    rest += L'\\';
  }
  return rest;
}

// %LOCALAPPDATA%\VirtualStore\, named by the shell and never made; "" when
// the shell cannot name it.
std::wstring VirtualStore() {
  PWSTR local = nullptr;
  std::wstring store;
  if (SUCCEEDED(
          SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_DONT_VERIFY, nullptr, &local))) {
    store = std::wstring(local) + L"\\VirtualStore\\";
  }
  CoTaskMemFree(local);
  return store;
}

}  // namespace

std::optional<RedirectedFile> FindRedirectedCopy(const std::vector<std::string>& names) {
  const std::wstring folder = CurrentFolder();
  const std::optional<std::wstring> after_drive = AfterTheDrive(folder);
  const std::wstring store = VirtualStore();
  if (!after_drive || store.empty()) {
    return std::nullopt;
  }
  for (const std::string& name : names) {
    const std::wstring redirected = store + *after_drive + Widen(name);
    // A link's own attributes: what it leads to is never looked at.
    if (GetFileAttributesW(redirected.c_str()) != INVALID_FILE_ATTRIBUTES) {
      const wchar_t* separator = folder.back() == L'\\' ? L"" : L"\\";
      return RedirectedFile{Narrow(folder + separator + Widen(name)), Narrow(redirected)};
    }
  }
  return std::nullopt;
}
