// The tool's own folder beside the databases, kDataFolderName, which holds the
// run's state and nothing that the tool does not write; the system's part in
// data_folder_posix.cpp and data_folder_win32.cpp. The folder and its files
// are opened without following a link: a link or a reparse point in their
// place is refused, so that a run (which may be root's or an administrator's)
// is never turned against another file.
#ifndef DBUPGRADE_FILES_DATA_FOLDER_H_
#define DBUPGRADE_FILES_DATA_FOLDER_H_

#include <cstddef>
#include <string>

#include "files/system_handle.h"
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

// A file made afresh in the folder under `name` (a stale one removed first,
// nothing followed), open for writing; kNoHandle with why.
SystemHandle CreateDataFile(SystemHandle folder, const char* name, SystemError* why);

bool WriteDataFile(SystemHandle file, const char* name, const char* data, std::size_t size,
                   SystemError* why);

enum class Target { kInTheFolder, kBesideTheDatabases };

// Closes the made file `name` (with `synced`, once its bytes have reached the
// disk) and renames it over `target`, a file of the folder or of the current
// folder beside the databases: a rename puts a whole file there at once and
// never follows a link in its place. The made file is removed when that fails.
bool PutDataFileInPlace(SystemHandle folder, SystemHandle file, const char* name,
                        const char* target, Target where, bool synced, SystemError* why);

// Closes a made file and leaves it as it is, as the end of the process would.
void CloseDataFile(SystemHandle file);

// Removes the file `name` of the folder, if there is one; a link is removed,
// not followed.
void RemoveDataFile(SystemHandle folder, const char* name);

// Closes and removes a made file that is not to be put in place.
void DropDataFile(SystemHandle folder, SystemHandle file, const char* name);

// Replaces the file `name` in the folder whole by `bytes`, made as
// `name`.new and put in place; with `sync`, the bytes reach the disk before
// the rename, so after a power cut the name leads to the old file or the new
// one, never to an empty one. Without it they are left to the system's cache.
bool ReplaceDataFile(SystemHandle folder, const char* name, const std::string& bytes, bool sync,
                     SystemError* why);

// "dbupgrade-data/<name>", as this system writes a path.
std::string DataFilePath(const char* name);

#endif  // DBUPGRADE_FILES_DATA_FOLDER_H_
