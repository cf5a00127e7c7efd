/*
 * Keeps the tool's state folder and its files through the Win32 API. Files are opened by path, not
 * through the folder's handle, so the caller must hold the handle from OpenDataFolder meanwhile:
 * it keeps that path from being renamed away. Objects are opened without following a reparse
 * point, and what is opened for reading is then checked through its handle. Replacing writes a
 * ".new" file and moves it over the old one.
 */
#include <windows.h>

#include <cstdint>
#include <string>

#include "client_folder/data_folder.h"

namespace {

HANDLE AsHandle(SystemHandle handle) { return reinterpret_cast<HANDLE>(handle); }

// The names are ASCII: widened byte by byte.
std::wstring Wide(const std::string& name) { return std::wstring(name.begin(), name.end()); }

// Relative to the current folder, so the process must not change that folder between calls.
std::wstring WidePath(const char* name) { return Wide(DataFilePath(name)); }

// False, with why, when the open `file` is a reparse point, or (with
// `folder`) no folder, or (without) no regular file with one name.
bool IsOwn(HANDLE file, bool folder, const std::string& context, SystemError* why) {
  BY_HANDLE_FILE_INFORMATION information;
  // Asks the open handle, not the path, so the answer is about the very object that will be used.
  if (!GetFileInformationByHandle(file, &information)) {
    *why = LastSystemError(context);
    return false;
  }
  const char* refusal = nullptr;
  // Tested first because a junction also carries the directory attribute and would otherwise pass
  // as a folder.
  if ((information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    refusal = "a symbolic link, a junction or another reparse point, which the tool never follows";
  } else if (((information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) != folder) {
    refusal = folder ? "not a folder" : "not a file the tool wrote";
  } else if (!folder && information.nNumberOfLinks != 1) {
    refusal = "more than one name leads to it (a hard link)";
  }
  if (refusal != nullptr) {
    *why = SystemError{context, 0, refusal};
  }
  return refusal == nullptr;
}

ReadResult ReadWhole(HANDLE file, std::size_t limit, const std::string& context, std::string* bytes,
                     SystemError* why) {
  // The size is checked before the buffer is allocated, so an oversized file costs no memory.
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    *why = LastSystemError(context);
    return ReadResult::kFailed;
  }
  if (static_cast<std::uint64_t>(size.QuadPart) > limit) {
    *why = SystemError{context, 0, "not a file the tool wrote"};
    return ReadResult::kFailed;
  }
  bytes->resize(static_cast<std::size_t>(size.QuadPart));
  DWORD got = 0;
  // An empty file skips the read, since there is no first byte to point at; `got` stays 0 and the
  // result is kRead with empty bytes.
  if (!bytes->empty() &&
      !ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &got, nullptr)) {
    *why = LastSystemError(context);
    return ReadResult::kFailed;
  }
  // Cuts the buffer to what was really read, in case the file became shorter after its size was
  // taken.
  bytes->resize(got);
  return ReadResult::kRead;
}

}  // namespace

std::string DataFilePath(const char* name) { return std::string(kDataFolderName) + "\\" + name; }

// Opened without delete sharing: the folder cannot be renamed or deleted, and
// so swapped for a link, while this process works in it by its path.
SystemHandle OpenDataFolder(bool make, SystemError* why, bool* missing) {
  const std::wstring name = Wide(kDataFolderName);
  // ERROR_ALREADY_EXISTS also comes when a file holds the name; IsOwn turns that down below.
  if (make && !CreateDirectoryW(name.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    *why = LastSystemError(kDataFolderName);
    return kNoHandle;
  }
  // FILE_FLAG_BACKUP_SEMANTICS is what lets CreateFileW open a folder at all.
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself rather than its target, so that IsOwn can see
  // and refuse it.
  HANDLE folder = CreateFileW(name.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) {
    // Taken at once, before another call can overwrite the thread's last error.
    const DWORD code = GetLastError();
    if (missing != nullptr) {
      *missing = code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
    }
    *why = SystemErrorOf(kDataFolderName, static_cast<int>(code));
    return kNoHandle;
  }
  if (!IsOwn(folder, true, kDataFolderName, why)) {
    CloseHandle(folder);
    return kNoHandle;
  }
  return reinterpret_cast<SystemHandle>(folder);
}

void CloseDataFolder(SystemHandle folder) { CloseHandle(AsHandle(folder)); }

ReadResult ReadDataFile(SystemHandle, const char* name, std::size_t limit, std::string* bytes,
                        SystemError* why) {
  const std::string context = DataFilePath(name);
  // Shares reading, writing and deleting, so that another handle open for writing does not by
  // itself make this open fail.
  HANDLE file = CreateFileW(WidePath(name).c_str(), GENERIC_READ,
                            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    // Only a missing file counts as kMissing; a missing folder gives ERROR_PATH_NOT_FOUND and is
    // reported as a failure.
    if (code == ERROR_FILE_NOT_FOUND) {
      return ReadResult::kMissing;
    }
    *why = SystemErrorOf(context, static_cast<int>(code));
    return ReadResult::kFailed;
  }
  // The content is read only once IsOwn has accepted the handle; both paths come back here to
  // close it.
  const ReadResult result = IsOwn(file, false, context, why)
                                ? ReadWhole(file, limit, context, bytes, why)
                                : ReadResult::kFailed;
  CloseHandle(file);
  return result;
}

bool ReplaceDataFile(SystemHandle, const char* name, const std::string& bytes, bool sync,
                     SystemError* why) {
  const std::string made = std::string(name) + ".new";
  const std::wstring made_path = WidePath(made.c_str());
  // Clears a ".new" left by an interrupted run, which CREATE_NEW would refuse. A symbolic link
  // there is deleted itself, not its target.
  if (!DeleteFileW(made_path.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
    *why = LastSystemError(DataFilePath(made.c_str()));
    return false;
  }
  // CREATE_NEW fails if something took the name since the delete, and a share mode of 0 keeps
  // others from opening the file while it is written.
  HANDLE file = CreateFileW(made_path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *why = LastSystemError(DataFilePath(made.c_str()));
    return false;
  }
  DWORD put = 0;
  // Flushed before the rename: after a power cut the name leads to the old
  // state or the new one, never to an empty file.
  bool replaced = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &put, nullptr) &&
                  put == bytes.size() && (!sync || FlushFileBuffers(file));
  if (!replaced) {
    *why = LastSystemError(DataFilePath(made.c_str()));
  }
  // Must come before the move: the handle shares no delete access, so MoveFileExW could not rename
  // the file while it is open.
  CloseHandle(file);
  // With `sync`, MOVEFILE_WRITE_THROUGH makes the call return only once the move itself is on the
  // disk.
  if (replaced && !MoveFileExW(made_path.c_str(), WidePath(name).c_str(),
                               MOVEFILE_REPLACE_EXISTING | (sync ? MOVEFILE_WRITE_THROUGH : 0u))) {
    *why = LastSystemError(DataFilePath(name));
    replaced = false;
  }
  // Whether the write or the move failed, the old file keeps its name and only the ".new" one is
  // deleted.
  if (!replaced) {
    DeleteFileW(made_path.c_str());
  }
  return replaced;
}
