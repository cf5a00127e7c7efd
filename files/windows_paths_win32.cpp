/*
 * Converts text between UTF-8 and UTF-16, and finds and compares the paths of open files.
 * FinalFolderPath holds a folder open just long enough to ask FinalPath. Both give an empty string
 * on failure, which callers have to test for.
 */
#include "files/windows_paths_win32.h"

std::wstring Widen(const std::string& text) {
  const int length = static_cast<int>(text.size());
  // The first call only measures. With an explicit length no terminator is counted; an empty text
  // measures 0 and stays empty.
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), length, nullptr, 0);
  std::wstring wide(size > 0 ? static_cast<std::size_t>(size) : 0, L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), length, wide.data(), size);
  return wide;
}

std::string Narrow(const std::wstring& text) {
  const int length = static_cast<int>(text.size());
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, text.data(), length, nullptr, 0, nullptr, nullptr);
  std::string narrow(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), length, narrow.data(), size, nullptr, nullptr);
  return narrow;
}

std::wstring FinalPath(HANDLE handle) {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size =
        GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (size == 0) {
      return std::wstring();
    }
    // Too small a buffer returns the size needed with the terminator, a large enough one the
    // length without it: 260 characters in 260 places return 261, then 260.
    if (size < path.size()) {
      path.resize(size);
      return path;
    }
    path.resize(size);
  }
}

std::wstring FinalFolderPath(const std::wstring& path) {
  // Asking for a path needs no access rights; FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a
  // folder.
  HANDLE folder =
      CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    return std::wstring();
  }
  std::wstring final_path = FinalPath(folder);
  CloseHandle(folder);
  return final_path;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
  return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(),
                              static_cast<int>(b.size()), TRUE) == CSTR_EQUAL;
}
