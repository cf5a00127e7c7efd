/*
 * Does the folder work with Win32 calls that take whole paths. PathIn builds each path afresh from
 * the open folder's handle, so a name is looked up where that folder is now; an empty path means
 * failure, and the last error must then be read at once. OpenFolderAt and OpenFileIn test the
 * handle they got, not the path, before they hand it out. Offsets, sizes, file indexes and times,
 * which the system keeps in 32-bit halves, are split and joined here.
 */
#include <windows.h>

#include "files/folder_files.h"
#include "files/link_check_win32.h"
#include "files/windows_paths_win32.h"

namespace {

HANDLE AsHandle(FileHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// INVALID_HANDLE_VALUE is -1, the same as kNoFile, and intptr_t is as wide as a HANDLE, so nothing
// is lost either way.
FileHandle FromHandle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

// Lets others read, write, rename and delete the file while the tool holds it open.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows has no calls relative to an open folder: names are taken from the
// folder's path as the system gives it for the open handle, links resolved.
std::wstring PathIn(FileHandle folder, const std::string& name) {
  const std::wstring path = FinalPath(AsHandle(folder));
  // An empty path is passed on as it is: joined to the name it would become "\name", a path at the
  // root of the current drive.
  return path.empty() ? path : path + L"\\" + Widen(name);
}

SystemError NoPath(const std::string& name) { return LastSystemError(name); }

// A folder opened itself, not what a link in its place leads to, and found to
// be the entry `name` of `parent` (nullptr: the current folder); write access
// lets FlushFileBuffers sync it.
FileHandle OpenFolderAt(const std::wstring& path, HANDLE parent, const std::string& name,
                        SystemError* error) {
  // FILE_FLAG_BACKUP_SEMANTICS is needed to open a folder at all, and FILE_FLAG_OPEN_REPARSE_POINT
  // makes the call open a link itself.
  HANDLE folder =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    *error = LastSystemError(name);
    return kNoFile;
  }
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(folder, &information)) {
    *error = LastSystemError(name);
    CloseHandle(folder);
    return kNoFile;
  }
  // CreateFileW opens a plain file just as gladly, so the folder attribute is tested too. Both
  // tests look at the open handle, so swapping the path afterwards does not change what was
  // tested. The error is given in words with code 0, since no system call failed.
  if (!IsOwnPlainEntry(folder, parent, Widen(name)) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    *error = SystemErrorInWords(name, 0, DeskText(Msg::kFolderIsLinkOrFile));
    CloseHandle(folder);
    return kNoFile;
  }
  return FromHandle(folder);
}

bool RemoveTreeAt(const std::wstring& path, const std::string& name, SystemError* error) {
  // These are a link's own attributes, not those of what it leads to, which the test for a reparse
  // point below relies on.
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = GetLastError();
    // ERROR_PATH_NOT_FOUND comes when a folder on the way is gone; then the entry is gone as well,
    // which counts as removed.
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return true;
    }
    *error = SystemErrorOf(name, static_cast<int>(code));
    return false;
  }
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  bool removed = true;
  // A link to a folder is removed as a folder, without what it leads to.
  if (folder && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((path + L"\\*").c_str(), &found);
    // A search that cannot start is not reported here: the removal of the folder below is still
    // tried, and its result decides.
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring inner = found.cFileName;
        if (inner != L"." && inner != L"..") {
          // The recursion stands left of && so that the other entries are still removed after a
          // failure; the last failure's error is kept.
          removed = RemoveTreeAt(path + L"\\" + inner, Narrow(inner), error) && removed;
        }
      } while (FindNextFileW(search, &found));
      // The search holds the folder open, and a folder goes away only when its last handle is
      // closed, so this must come before its own removal.
      FindClose(search);
    }
  }
  bool elsewhere = false;
  // Skipped when something inside stayed: the folder is then not empty, and the error already set
  // tells more.
  if (removed && !RemoveEntryAt(path, &elsewhere)) {
    *error = elsewhere ? SystemErrorInWords(name, 0, DeskText(Msg::kLinkJunctionOrReparsePoint))
                       : LastSystemError(name);
    removed = false;
  }
  return removed;
}

}  // namespace

FileHandle OpenToRead(const std::string& name, SystemError* error) {
  // Without FILE_FLAG_BACKUP_SEMANTICS the call refuses a folder, so only devices and pipes are
  // left for the next test to turn away.
  HANDLE file = CreateFileW(Widen(name).c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastSystemError(name);
    return kNoFile;
  }
  if (GetFileType(file) != FILE_TYPE_DISK) {
    *error = SystemErrorInWords(name, 0, DeskText(Msg::kNotARegularFile));
    CloseHandle(file);
    return kNoFile;
  }
  return FromHandle(file);
}

FileHandle OpenFolder(const std::string& path, SystemError* error) {
  // With no parent given, the path itself serves as the entry's name and is checked against the
  // current folder.
  return OpenFolderAt(Widen(path), nullptr, path, error);
}

FileHandle MakeFolderIn(FileHandle parent, const std::string& name, SystemError* error) {
  const std::wstring path = PathIn(parent, name);
  if (path.empty()) {
    *error = NoPath(name);
    return kNoFile;
  }
  // Fails when the name is taken, so an existing folder is never adopted. OpenFolderAt then checks
  // what it opens, as the name may have changed hands since.
  if (!CreateDirectoryW(path.c_str(), nullptr)) {
    *error = LastSystemError(name);
    return kNoFile;
  }
  return OpenFolderAt(path, AsHandle(parent), name, error);
}

FileHandle OpenFolderIn(FileHandle parent, const std::string& name, SystemError* error) {
  const std::wstring path = PathIn(parent, name);
  if (path.empty()) {
    *error = NoPath(name);
    return kNoFile;
  }
  return OpenFolderAt(path, AsHandle(parent), name, error);
}

FileHandle CreateNewFileIn(FileHandle folder, const std::string& name, SystemError* error) {
  const std::wstring path = PathIn(folder, name);
  if (path.empty()) {
    *error = NoPath(name);
    return kNoFile;
  }
  // CREATE_NEW tests for the name and makes the file in one step. Only reading is shared, so
  // nobody else can write, rename or delete the file while this handle is open; it must be closed
  // before ReplaceWith can move it.
  HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastSystemError(name);
    return kNoFile;
  }
  return FromHandle(file);
}

bool ReadAt(FileHandle file, std::uint64_t offset, void* data, std::size_t size, std::size_t* got,
            SystemError* error) {
  // The structure carries the offset even for an ordinary blocking handle. Offset 0x100000010 is
  // split into OffsetHigh 1 and Offset 0x10.
  OVERLAPPED at = {};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  DWORD read = 0;
  // ReadFile takes a 32-bit count, so one call reads at most 1 GiB. A larger request comes back
  // short, and the caller sees that in the count.
  const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!ReadFile(AsHandle(file), data, part, &read, &at)) {
    // When an offset is given, a read that starts at the end fails with this code; it is turned
    // into a success of 0 bytes, as the header promises.
    if (GetLastError() != ERROR_HANDLE_EOF) {
      *error = LastSystemError("");
      return false;
    }
    read = 0;
  }
  *got = read;
  return true;
}

bool WriteAt(FileHandle file, std::uint64_t offset, const void* data, std::size_t size,
             SystemError* error) {
  const char* bytes = static_cast<const char*>(data);
  // Large writes go in parts of at most 1 GiB: 2.5 GiB takes two full parts and one of 0.5 GiB, if
  // each is written whole. The offset moves on with the bytes really put.
  while (size > 0) {
    OVERLAPPED at = {};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD part = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD put = 0;
    // A write that puts nothing must end the loop, or it would run forever.
    if (!WriteFile(AsHandle(file), bytes, part, &put, &at) || put == 0) {
      *error = LastSystemError("");
      return false;
    }
    bytes += put;
    size -= put;
    offset += put;
  }
  return true;
}

bool Sync(FileHandle file, SystemError* error) {
  // FlushFileBuffers needs a handle with write access, so one from OpenToRead fails here; those
  // from OpenFolderAt, CreateNewFileIn and OpenFileIn have it.
  if (!FlushFileBuffers(AsHandle(file))) {
    *error = LastSystemError("");
    return false;
  }
  return true;
}

bool RemoveFileIn(FileHandle folder, const std::string& name, SystemError* error) {
  bool elsewhere = false;
  if (!RemoveOwnEntry(AsHandle(folder), Widen(name), &elsewhere)) {
    *error = elsewhere ? SystemErrorInWords(name, 0, DeskText(Msg::kLinkJunctionOrReparsePoint))
                       : LastSystemError(name);
    return false;
  }
  return true;
}

bool RemoveTreeIn(FileHandle parent, const std::string& name, SystemError* error) {
  const std::wstring path = PathIn(parent, name);
  if (path.empty()) {
    *error = NoPath(name);
    return false;
  }
  return RemoveTreeAt(path, name, error);
}

bool FreeSpace(FileHandle folder, std::uint64_t* bytes, SystemError* error) {
  const std::wstring path = FinalPath(AsHandle(folder));
  ULARGE_INTEGER available;
  // The first figure asked for is what this user may still take, quotas counted, not all that is
  // free on the volume. A share's path must end in a backslash here, so one is added.
  if (path.empty() || !GetDiskFreeSpaceExW((path + L"\\").c_str(), &available, nullptr, nullptr)) {
    *error = LastSystemError("");
    return false;
  }
  *bytes = available.QuadPart;
  return true;
}

namespace {

// FILETIME counts steps of 100 ns from 1601.
constexpr std::int64_t kFrom1601To1970 = 116444736000000000;

bool FromHandleInformation(HANDLE file, FileStatus* status) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) {
    return false;
  }
  // The high half is widened before the shift; shifting a 32-bit value by 32 would be undefined.
  const std::int64_t written = static_cast<std::int64_t>(
      (static_cast<std::uint64_t>(information.ftLastWriteTime.dwHighDateTime) << 32) |
      information.ftLastWriteTime.dwLowDateTime);
  status->exists = true;
  status->volume = information.dwVolumeSerialNumber;
  status->file =
      (static_cast<std::uint64_t>(information.nFileIndexHigh) << 32) | information.nFileIndexLow;
  status->size =
      (static_cast<std::uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  // Moved to 1970 first, then turned into nanoseconds: 116444736010000000 is 10000000 steps after
  // 1970, which gives 1000000000 ns, one second. Multiplying first would overflow 64 bits.
  status->modified_ns = (written - kFrom1601To1970) * 100;
  return true;
}

// With flags 0 a link is followed to its target; with FILE_FLAG_OPEN_REPARSE_POINT the link itself
// is looked at. The status is cleared first, so a missing file leaves `exists` false.
bool StatusAt(const std::wstring& path, const std::string& name, DWORD flags, FileStatus* status,
              SystemError* error) {
  *status = FileStatus();
  HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) {
      return true;
    }
    *error = SystemErrorOf(name, static_cast<int>(code));
    return false;
  }
  const bool known = FromHandleInformation(file, status);
  // The error must be read before CloseHandle, which may change it.
  if (!known) {
    *error = LastSystemError(name);
  }
  CloseHandle(file);
  return known;
}

}  // namespace

bool StatusOf(const std::string& name, FileStatus* status, SystemError* error) {
  return StatusAt(Widen(name), name, 0, status, error);
}

bool StatusIn(FileHandle folder, const std::string& name, FileStatus* status, SystemError* error) {
  const std::wstring path = PathIn(folder, name);
  if (path.empty()) {
    *error = NoPath(name);
    return false;
  }
  return StatusAt(path, name, FILE_FLAG_OPEN_REPARSE_POINT, status, error);
}

bool StatusOfOpen(FileHandle file, FileStatus* status, SystemError* error) {
  if (!FromHandleInformation(AsHandle(file), status)) {
    *error = LastSystemError("");
    return false;
  }
  return true;
}

// Write access for FlushFileBuffers; deletion shared, so that it can be
// renamed while open.
FileHandle OpenFileIn(FileHandle folder, const std::string& name, SystemError* error) {
  const std::wstring path = PathIn(folder, name);
  if (path.empty()) {
    *error = NoPath(name);
    return kNoFile;
  }
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *error = LastSystemError(name);
    return kNoFile;
  }
  BY_HANDLE_FILE_INFORMATION information;
  // Asked of the open handle, so the answer holds for the very file that will be synced. The same
  // words serve for a failed query, a folder and a link.
  if (!GetFileInformationByHandle(file, &information) ||
      (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      !IsOwnPlainEntry(file, AsHandle(folder), Widen(name))) {
    *error = SystemErrorInWords(name, 0, DeskText(Msg::kFileIsLinkOrFolder));
    CloseHandle(file);
    return kNoFile;
  }
  return FromHandle(file);
}

bool MoveAside(const std::string& name, FileHandle folder, SystemError* error) {
  const std::wstring path = PathIn(folder, name);
  // Without MOVEFILE_REPLACE_EXISTING a taken name makes the move fail. Without
  // MOVEFILE_COPY_ALLOWED a move to another volume fails too, instead of turning into a copy and a
  // delete.
  if (path.empty() || !MoveFileExW(Widen(name).c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    *error = LastSystemError(name);
    return false;
  }
  return true;
}

bool ReplaceWith(FileHandle folder, const std::string& from, const std::string& name,
                 SystemError* error) {
  const std::wstring path = PathIn(folder, from);
  // Here replacing is wanted, but still no copying: `folder` must be on the same volume as the
  // current folder.
  if (path.empty() || !MoveFileExW(path.c_str(), Widen(name).c_str(),
                                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    *error = LastSystemError(name);
    return false;
  }
  return true;
}

// Each move is written through to the disk before MoveFileExW returns.
bool SyncCurrentFolder(SystemError*) { return true; }

void CloseFile(FileHandle file) { CloseHandle(AsHandle(file)); }
