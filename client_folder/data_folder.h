// The tool's own folder beside the databases, kDataFolderName, which holds the
// run's state and nothing that the tool does not write; the system's part in
// data_folder_posix.cpp and data_folder_win32.cpp. The folder and its files
// are opened without following a link: a link or a reparse point in their
// place is refused, so that a run (which may be root's or an administrator's)
// is never turned against another file.
#ifndef DBUPGRADE_CLIENT_FOLDER_DATA_FOLDER_H_
#define DBUPGRADE_CLIENT_FOLDER_DATA_FOLDER_H_

#include <cstddef>
#include <string>

#include "client_folder/system_handle.h"
#include "platform/system_error.h"

constexpr char kDataFolderName[] = "dbupgrade-data";

// The folder, opened for this process (which owns the handle), made first
// with `make` when missing: with mode 0755 on Linux, the folder's inherited
// permissions on Windows. While it is open it cannot be renamed or deleted on
// Windows. kNoHandle, with why, when it cannot be had or is no folder;
// `*missing` (when given) tells a folder that is not there.
SystemHandle OpenDataFolder(bool make, SystemError* why, bool* missing = nullptr);

void CloseDataFolder(SystemHandle folder);

enum class ReadResult { kRead, kMissing, kFailed };

// The whole of the file `name` in the folder into `*bytes`, when it is a
// regular file of at most `limit` bytes.
ReadResult ReadDataFile(SystemHandle folder, const char* name, std::size_t limit,
                        std::string* bytes, SystemError* why);

// Replaces the file `name` in the folder whole, never in part: `bytes` go to
// `name`.new (made afresh, a stale one removed first), reach the disk, and
// that file is renamed over `name`, which a rename never follows. Without
// `sync` the bytes are left to the system's cache: the state after each
// statement, which a power cut may lose, as the next run then tells.
bool ReplaceDataFile(SystemHandle folder, const char* name, const std::string& bytes, bool sync,
                     SystemError* why);

// "dbupgrade-data/<name>", as this system writes a path.
std::string DataFilePath(const char* name);

#endif  // DBUPGRADE_CLIENT_FOLDER_DATA_FOLDER_H_
