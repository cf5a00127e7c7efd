// Whether a database's file id, size and modification time can tell that it
// is exactly as a cut run's last statement left it: only on a local file
// system that keeps fine modification times. A network share may be written
// by another machine whose times its server rounds or sets, and FAT keeps
// them to two seconds, so a client's write right after the cut would look
// like no change. One file for each platform (file_system_kind_posix.cpp,
// file_system_kind_win32.cpp), each with its own table.
#ifndef DBUPGRADE_FILES_FILE_SYSTEM_KIND_H_
#define DBUPGRADE_FILES_FILE_SYSTEM_KIND_H_

#include <cstdint>
#include <string>

#include "messages/desk_text.h"
#include "platform/system_error.h"

enum class FileSystemClass {
  kLocalFineTimes,  // NTFS, ReFS, ext4, XFS, Btrfs, tmpfs and the like
  kCoarseTimes,     // FAT, exFAT
  kNetwork,         // a network share
  kUnknown,         // one the tool does not know: not trusted either
};

struct FileSystemKind {
  FileSystemClass what = FileSystemClass::kUnknown;
  // As the system names it ("ext4", "NTFS", "nfs"), or its number in hex;
  // empty when the system gives no name.
  DeskText name;
};

// What the system tells of a file system: on Linux statfs's f_type; on
// Windows the name that GetVolumeInformationByHandleW gives and whether the
// volume is remote.
struct FileSystemFacts {
  std::uint64_t type = 0;
  std::string name;
  bool remote = false;
};

// The kind of a file system by what the system tells of it, by this
// platform's table.
FileSystemKind ClassifyFileSystem(const FileSystemFacts& facts);

// The kind of the file system that holds `name`, a file of the current
// folder, looked at without opening it for data (on Windows a handle that
// asks for no data access, which no other handle is checked against).
bool FileSystemKindOf(const std::string& name, FileSystemKind* kind, SystemError* error);

#endif  // DBUPGRADE_FILES_FILE_SYSTEM_KIND_H_
