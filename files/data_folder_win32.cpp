/*
 * Reads, makes and replaces files in the tool's own folder by path, while an open folder handle
 * keeps that path from being swapped. OpenDataFolder comes first, and its handle stays open
 * through the other calls, which check entries against it. A new file goes through CreateDataFile
 * and WriteDataFile, then to PutDataFileInPlace, which closes it whether or not the move succeeds,
 * or to DropDataFile. What is opened to be read is checked through its handle before a byte is
 * taken.
 */
#include <windows.h>

#include <cstdint>
#include <string>

#include "files/data_folder.h"
#include "files/link_check_win32.h"

namespace {

HANDLE AsHandle(SystemHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// The names are ASCII: widened byte by byte.
std::wstring Wide(const std::string& name) { return std::wstring(name.begin(), name.end()); }

std::wstring WidePath(const char* name) { return Wide(DataFilePath(name)); }

// False, with why, when the open `file` is not the entry `name` of `parent`
// itself (a link), or (with `folder`) no folder, or (without) no regular file
// with one name.
bool IsOwn(HANDLE file, HANDLE parent, const char* name, bool folder, const std::string& context,
           SystemError* why) {
  BY_HANDLE_FILE_INFORMATION information;
  if (!GetFileInformationByHandle(file, &information)) {
    *why = LastSystemError(context);
    return false;
  }
  // kCount stands for no refusal. The link test goes first: a junction carries the directory
  // attribute too, so the folder test alone would let it pass.
  Msg refusal = Msg::kCount;
  if (!IsOwnPlainEntry(file, parent, Wide(name))) {
    refusal = Msg::kLinkJunctionOrReparsePoint;
  } else if (((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) {
    refusal = folder ? Msg::kNotAFolder : Msg::kNotAToolsFile;
  } else if (!folder && information.nNumberOfLinks != 1) {
    refusal = Msg::kHardLink;
  }
  if (refusal != Msg::kCount) {
    *why = SystemErrorInWords(context, 0, DeskText(refusal));
  }
  return refusal == Msg::kCount;
}

// One ReadFile call takes the whole file with its size as a DWORD, so `limit` has to stay under 4
// GiB.
ReadResult ReadWhole(HANDLE file, std::size_t limit, const std::string& context, std::string* bytes,
                     SystemError* why) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    *why = LastSystemError(context);
    return ReadResult::kFailed;
  }
  // Checked before the resize, so that `limit` bounds the memory taken: with a limit of 4096, a
  // file of 4096 bytes is read and one of 4097 is refused.
  if (static_cast<std::uint64_t>(size.QuadPart) > limit) {
    *why = SystemErrorInWords(context, 0, DeskText(Msg::kNotAToolsFile));
    return ReadResult::kFailed;
  }
  bytes->resize(static_cast<std::size_t>(size.QuadPart));
  DWORD got = 0;
  if (!bytes->empty() &&
      !ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr)) {
    *why = LastSystemError(context);
    return ReadResult::kFailed;
  }
  bytes->resize(got);
  return ReadResult::kRead;
}

}  // namespace

std::string DataFilePath(const char* name) { return std::string(kDataFolderName) + "\\" + name; }

// Opened without delete sharing: the folder cannot be renamed or deleted, and
// so swapped for a link, while this process works in it by its path.
SystemHandle OpenDataFolder(bool make, SystemError* why, bool* missing) {
  const std::wstring name = Wide(kDataFolderName);
  // ERROR_ALREADY_EXISTS also comes for a plain file of that name; IsOwn below refuses it.
  if (make && !CreateDirectoryW(name.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    *why = LastSystemError(kDataFolderName);
    return kNoHandle;
  }
  // Backup semantics are what lets CreateFileW open a folder at all; the reparse flag opens a link
  // itself, so that IsOwn can see it.
  HANDLE folder = CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Set only when the open fails: after a success or a refusal by IsOwn, `*missing` keeps the
    // caller's value.
    if (missing != nullptr) {
      *missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    }
    *why = SystemErrorOf(kDataFolderName, static_cast<int>(code));
    return kNoHandle;
  }
  if (!IsOwn(folder, nullptr, kDataFolderName, true, kDataFolderName, why)) {
    CloseHandle(folder);
    return kNoHandle;
  }
  return reinterpret_cast<SystemHandle>(folder);
}

void CloseDataFolder(SystemHandle folder) { CloseHandle(AsHandle(folder)); }

ReadResult ReadDataFile(SystemHandle folder, const char* name, std::size_t limit,
                        std::string* bytes, SystemError* why) {
  const std::string context = DataFilePath(name);
  HANDLE file = CreateFileW(WidePath(name).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // A missing file leaves `*why` untouched. A missing path counts as a failure, since the folder
    // is held open.
    if (code == ERROR_FILE_NOT_FOUND) {
      return ReadResult::kMissing;
    }
    *why = SystemErrorOf(context, static_cast<int>(code));
    return ReadResult::kFailed;
  }
  // The check and the read use the same handle, so the bytes come from the file that was checked,
  // whatever the name leads to by then.
  const ReadResult result = IsOwn(file, AsHandle(folder), name, false, context, why)
                                ? ReadWhole(file, limit, context, bytes, why)
                                : ReadResult::kFailed;
  CloseHandle(file);
  return result;
}

SystemHandle CreateDataFile(SystemHandle folder, const char* name, SystemError* why) {
  const std::wstring path = WidePath(name);
  bool elsewhere = false;
  // CREATE_NEW below fails on a taken name, so a file left by a cut run has to go first.
  if (!RemoveOwnEntry(AsHandle(folder), Wide(name), &elsewhere)) {
    *why = elsewhere ? SystemErrorInWords(DataFilePath(name), 0,
                                          DeskText(Msg::kLinkJunctionOrReparsePoint))
                     : LastSystemError(DataFilePath(name));
    return kNoHandle;
  }
  // Shares nothing, so no other handle can open the file half written. A name taken again since
  // the removal makes this fail instead of being written through.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *why = LastSystemError(DataFilePath(name));
    return kNoHandle;
  }
  return reinterpret_cast<SystemHandle>(file);
}

bool WriteDataFile(SystemHandle file, const char* name, const char* data, std::size_t size,
                   SystemError* why) {
  // Written at the handle's position, so calls in a row append.
  DWORD put = 0;
  if (!WriteFile(AsHandle(file), data, static_cast<DWORD>(size), &put, nullptr)) {
    *why = LastSystemError(DataFilePath(name));
    return false;
  }
  if (put != size) {
    *why = SystemErrorInWords(DataFilePath(name), 0, DeskText(Msg::kNotEveryByteWritten));
    return false;
  }
  return true;
}

bool PutDataFileInPlace(SystemHandle folder, SystemHandle file, const char* name,
                        const char* target, Target where, bool synced, SystemError* why) {
  // A failed flush skips the move, but the file is still closed and removed below.
  bool put = !synced || FlushFileBuffers(AsHandle(file)) != 0;
  if (!put) {
    *why = LastSystemError(DataFilePath(name));
  }
  // Closed before the move: the handle from CreateDataFile shares no deleting, and the rename
  // would fail while it is open.
  CloseHandle(AsHandle(file));
  const bool beside = where == Target::kBesideTheDatabases;
  const std::string target_path = beside ? std::string(target) : DataFilePath(target);
  // With `synced`, the move returns only once it has reached the disk, as the bytes did above.
  if (put && !MoveFileExW(WidePath(name).c_str(), Wide(target_path).c_str(),
                          MOVEFILE_REPLACE_EXISTING | (synced ? MOVEFILE_WRITE_THROUGH : 0))) {
    *why = LastSystemError(target_path);
    put = false;
  }
  if (!put) {
    RemoveDataFile(folder, name);
  }
  return put;
}

void CloseDataFile(SystemHandle file) { CloseHandle(AsHandle(file)); }

void RemoveDataFile(SystemHandle folder, const char* name) {
  // The outcome is dropped: CreateDataFile clears the name again before it makes a new file there.
  bool elsewhere = false;
  RemoveOwnEntry(AsHandle(folder), Wide(name), &elsewhere);
}

void DropDataFile(SystemHandle folder, SystemHandle file, const char* name) {
  CloseDataFile(file);
  RemoveDataFile(folder, name);
}
