// What a database's copy, and its put-back, take from the system: files and
// folders reached through an open folder, never through a link, since the
// tool may run as root in a folder that others can write. One file for each
// platform (folder_files_posix.cpp, folder_files_win32.cpp).
#ifndef DBUPGRADE_FILES_FOLDER_FILES_H_
#define DBUPGRADE_FILES_FOLDER_FILES_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/system_error.h"

// An open file or folder: a descriptor, or a HANDLE. Whoever opens one
// closes it with CloseFile.
using FileHandle = std::intptr_t;
constexpr FileHandle kNoFile = -1;

// Opens `name`, a file of the current folder, to read it, sharing reading,
// writing and deleting with every other handle (the library's among them); a
// regular file only. On Linux this is the descriptor the tool keeps on a
// database from the checked start to its exit: closing any descriptor of a
// file lets go of every lock that the process's library holds on it.
FileHandle OpenToRead(const std::string& name, SystemError* error);

// Opens the folder at `path`, refusing a link in its place.
FileHandle OpenFolder(const std::string& path, SystemError* error);

// Makes the folder `name` in `parent` and opens it, refusing a link put in
// its place meanwhile.
FileHandle MakeFolderIn(FileHandle parent, const std::string& name, SystemError* error);

// Opens the folder `name` of `parent`, refusing a link in its place.
FileHandle OpenFolderIn(FileHandle parent, const std::string& name, SystemError* error);

// Makes the new file `name` in `folder`, open to write and read; fails when
// the name is taken, by a link or anything else.
FileHandle CreateNewFileIn(FileHandle folder, const std::string& name, SystemError* error);

// Reads up to `size` bytes at `offset`, whatever the file's position; `*got`
// is 0 at its end.
bool ReadAt(FileHandle file, std::uint64_t offset, void* data, std::size_t size, std::size_t* got,
            SystemError* error);

// Writes all `size` bytes at `offset`.
bool WriteAt(FileHandle file, std::uint64_t offset, const void* data, std::size_t size,
             SystemError* error);

// Writes an open file, or a folder that OpenFolder or MakeFolderIn opened,
// through to the disk.
bool Sync(FileHandle file, SystemError* error);

bool RemoveFileIn(FileHandle folder, const std::string& name, SystemError* error);

// Removes the folder `name` of `parent` with all it holds; a link, in its
// place or in it, is removed itself, never followed. A missing one is no
// failure.
bool RemoveTreeIn(FileHandle parent, const std::string& name, SystemError* error);

// The room left for this user on the file system of `folder`.
bool FreeSpace(FileHandle folder, std::uint64_t* bytes, SystemError* error);

// What tells one file from another, and a changed file from the same one.
struct FileStatus {
  bool exists = false;
  std::uint64_t volume = 0;  // st_dev; the volume's serial number
  std::uint64_t file = 0;    // st_ino; the file's index on the volume
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // since 1970 (in steps of 100 ns on Windows)
};

// The status of `name`, a file of the current folder, without opening it on
// Linux (closing a descriptor would let go of the library's locks), and on
// Windows through a handle asking for no data access, which no other handle
// is checked against. A missing file is no failure: `exists` is false.
bool StatusOf(const std::string& name, FileStatus* status, SystemError* error);
bool StatusOfOpen(FileHandle file, FileStatus* status, SystemError* error);
// The status of `name` in `folder`; a link's own.
bool StatusIn(FileHandle folder, const std::string& name, FileStatus* status, SystemError* error);

// Opens `name`, a regular file of `folder` and not a link, to sync it.
FileHandle OpenFileIn(FileHandle folder, const std::string& name, SystemError* error);

// Moves `name`, a file of the current folder, into `folder` under the same
// name, never over a file there.
bool MoveAside(const std::string& name, FileHandle folder, SystemError* error);

// Renames `from`, a file of `folder`, over `name` in the current folder.
bool ReplaceWith(FileHandle folder, const std::string& from, const std::string& name,
                 SystemError* error);

// Writes the current folder's names through to the disk.
bool SyncCurrentFolder(SystemError* error);

void CloseFile(FileHandle file);

#endif  // DBUPGRADE_FILES_FOLDER_FILES_H_
