#include "files/link_check_win32.h"

#include <cstring>
#include <vector>

#include "files/windows_paths_win32.h"

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// The final path of `parent`, or of the current folder for nullptr.
std::wstring ParentPath(HANDLE parent) {
  return parent != nullptr ? FinalPath(parent) : FinalFolderPath(L".");
}

// A symbolic link, a junction or a mount point names another file; other
// reparse points (cloud placeholders, deduplicated files) are the file itself.
bool IsNameSurrogate(HANDLE opened) {
  FILE_ATTRIBUTE_TAG_INFO tag;
  if (!GetFileInformationByHandleEx(opened, FileAttributeTagInfo, &tag, sizeof tag)) {
    return true;
  }
  return (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
         IsReparseTagNameSurrogate(tag.ReparseTag);
}

// `name` may be a relative path, written with either separator.
std::wstring Joined(const std::wstring& parent_path, std::wstring name) {
  for (wchar_t& c : name) {
    c = c == L'/' ? L'\\' : c;
  }
  return parent_path.back() == L'\\' ? parent_path + name : parent_path + L"\\" + name;
}

bool IsFolder(HANDLE opened) {
  BY_HANDLE_FILE_INFORMATION information;
  return GetFileInformationByHandle(opened, &information) != 0 &&
         (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether `opened` is the entry `name` of the folder at `parent_path` itself:
// compared with the parent's own final path, never with the path the tool
// was started in, so that a junction, a mapped drive, a short name or another
// letter case on the way to the folder changes nothing.
bool IsEntryOf(HANDLE opened, const std::wstring& parent_path, const std::wstring& name) {
  const std::wstring path = FinalPath(opened);
  if (path.empty() || parent_path.empty()) {
    return false;
  }
  return SamePath(path, Joined(parent_path, name));
}

// The system's own form of a final path: "\??\C:\..." for "\\?\C:\...";
// empty for another form.
std::wstring SystemPath(const std::wstring& path) {
  return path.rfind(L"\\\\?\\", 0) == 0 ? L"\\?"
                                          L"?\\" +
                                              path.substr(4)
                                        : std::wstring();
}

// Renames the file open in `entry` to `system_path` (SystemPath's form).
bool RenameTo(HANDLE entry, const std::wstring& system_path) {
  if (system_path.empty()) {
    return false;
  }
  const std::size_t bytes = system_path.size() * sizeof(wchar_t);
  std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + bytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(bytes);
  std::memcpy(rename->FileName, system_path.data(), bytes);
  return SetFileInformationByHandle(entry, FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size())) != 0;
}

// A name of its own in the same folder, for the file at `path` while it goes.
std::wstring AsideName(const std::wstring& path) {
  static unsigned long count = 0;
  return SystemPath(path) + L".deleted-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
         std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(++count);
}

}  // namespace

bool IsOwnPlainEntry(HANDLE opened, HANDLE parent, const std::wstring& name) {
  const std::wstring parent_path = ParentPath(parent);
  if (IsNameSurrogate(opened) || !IsEntryOf(opened, parent_path, name)) {
    return false;
  }
  // Wine shows a link to a folder only in the attributes of its name.
  if (IsFolder(opened)) {
    const DWORD attributes = GetFileAttributesW(Joined(parent_path, name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
  }
  return true;
}

HANDLE OpenEntry(const std::wstring& path, bool make, DWORD access, DWORD share, DWORD flags) {
  HANDLE file = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
  if (make && file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_NOT_FOUND) {
    file = CreateFileW(path.c_str(), access, share, nullptr, CREATE_NEW, flags, nullptr);
    // Made meanwhile by another copy.
    if (file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_FILE_EXISTS) {
      file = CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING, flags, nullptr);
    }
  }
  return file;
}

// Read-only is cleared through the same handle, so that a link's target is
// never changed either.
bool RemoveEntryAt(const std::wstring& path, bool* elsewhere) {
  *elsewhere = false;
  HANDLE entry = CreateFileW(path.c_str(), DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                             kShareAll, nullptr, OPEN_EXISTING,
                             FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (entry == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
  }
  // A handle that reached what a link leads to would delete that.
  const std::wstring final_path = FinalPath(entry);
  *elsewhere = final_path.empty() || !SamePath(final_path, path);
  bool removed = false;
  if (*elsewhere) {
    SetLastError(ERROR_CANT_ACCESS_FILE);
  } else {
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(entry, FileBasicInfo, &basic, sizeof basic) &&
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
      basic.FileAttributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
      SetFileInformationByHandle(entry, FileBasicInfo, &basic, sizeof basic);
    }
    // A deleted file that another handle still holds keeps its name until
    // that handle closes, and the name cannot be made again meanwhile: the
    // file is renamed aside through this handle first, and back when it stays.
    const bool aside = !IsFolder(entry) && RenameTo(entry, AsideName(path));
    FILE_DISPOSITION_INFO disposition = {TRUE};
    removed = SetFileInformationByHandle(entry, FileDispositionInfo, &disposition,
                                         sizeof disposition) != 0;
    if (!removed && aside) {
      const DWORD code = GetLastError();
      (void)RenameTo(entry, SystemPath(path));
      SetLastError(code);
    }
  }
  const DWORD code = GetLastError();
  CloseHandle(entry);
  SetLastError(code);
  return removed;
}

bool RemoveOwnEntry(HANDLE parent, const std::wstring& name, bool* elsewhere) {
  const std::wstring parent_path = ParentPath(parent);
  if (parent_path.empty()) {
    *elsewhere = false;
    return false;
  }
  return RemoveEntryAt(Joined(parent_path, name), elsewhere);
}
