/*
 * Sorts the file system that holds a file into one of the header's classes, from its name and from
 * whether its volume is remote. FileSystemKindOf gathers both facts through one handle and passes
 * them to ClassifyFileSystem, which looks at remoteness before the name table. If either fact
 * cannot be had, the call fails with the system's error and leaves the caller's kind as it was.
 */
#include <windows.h>

#include <cctype>

#include "files/file_system_kind.h"
#include "files/windows_paths_win32.h"

namespace {

struct Known {
  const char* name;  // as GetVolumeInformationByHandleW gives it
  FileSystemClass what;
};

constexpr Known kKnown[] = {
    {"NTFS", FileSystemClass::kLocalFineTimes}, {"ReFS", FileSystemClass::kLocalFineTimes},
    {"FAT", FileSystemClass::kCoarseTimes},     {"FAT32", FileSystemClass::kCoarseTimes},
    {"exFAT", FileSystemClass::kCoarseTimes},
};

bool SameName(const std::string& a, const char* b) {
  std::size_t i = 0;
  for (; i < a.size() && b[i] != '\0'; ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  // Both must end together, or a prefix would match: "FAT" against "FAT32" stops at i = 3, where
  // b[3] is '3', so they differ.
  return i == a.size() && b[i] == '\0';
}

// A share reached by its UNC name or through a mapped drive: the system
// names it by the server's file system, NTFS most often.
bool OnRemoteVolume(HANDLE file, bool* remote) {
  const std::wstring path = FinalPath(file);
  if (path.empty()) {
    return false;
  }
  if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    *remote = true;
    return true;
  }
  std::wstring root(path.size() + 1, L'\0');
  if (!GetVolumePathNameW(path.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
    return false;
  }
  // The buffer is longer than the result, so it is cut at the terminator; the test for length 7
  // below needs the true length.
  root.resize(root.find(L'\0'));
  // A drive's root as GetDriveTypeW takes it: "C:\", not "\\?\C:\".
  if (root.rfind(L"\\\\?\\", 0) == 0 && root.size() == 7 && root[5] == L':') {
    root.erase(0, 4);
  }
  *remote = GetDriveTypeW(root.c_str()) == DRIVE_REMOTE;
  return true;
}

// A name that the system gives, none for an empty one.
DeskText NameOf(const std::string& name) {
  return name.empty() ? DeskText() : DeskText::Path(name);
}

}  // namespace

FileSystemKind ClassifyFileSystem(const FileSystemFacts& facts) {
  // This must come before the table: a share whose server reports NTFS would otherwise match the
  // first row and count as local with fine times.
  if (facts.remote) {
    return FileSystemKind{FileSystemClass::kNetwork, NameOf(facts.name)};
  }
  for (const Known& known : kKnown) {
    if (SameName(facts.name, known.name)) {
      return FileSystemKind{known.what, DeskText::Bytes(known.name)};
    }
  }
  return FileSystemKind{FileSystemClass::kUnknown, NameOf(facts.name)};
}

bool FileSystemKindOf(const std::string& name, FileSystemKind* kind, SystemError* error) {
  HANDLE file = CreateFileW(Widen(name).c_str(), FILE_READ_ATTRIBUTES,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastSystemError(name);
    return false;
  }
  wchar_t system_name[MAX_PATH + 1];
  FileSystemFacts facts;
  const bool known = GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, nullptr,
                                                   system_name, MAX_PATH + 1) &&
                     OnRemoteVolume(file, &facts.remote);
  // The error is read before CloseHandle, which may change it.
  if (!known) {
    *error = LastSystemError(name);
  }
  CloseHandle(file);
  if (known) {
    facts.name = Narrow(system_name);
    *kind = ClassifyFileSystem(facts);
  }
  return known;
}
