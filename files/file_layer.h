// What the tool takes from the system for files: the client's folder beside
// the databases, the tool's own folder kDataFolderName in it (the run's state,
// the copies), and the record kRecordName. One file for each platform
// (file_layer_posix.cpp, file_layer_win32.cpp), the rest in file_layer.cpp.
// The tool may run as root or an administrator in a folder that others can
// write: its own files and folders are reached through an open folder and
// never through a link, so that a run is never turned against another file.
#ifndef DBUPGRADE_FILES_FILE_LAYER_H_
#define DBUPGRADE_FILES_FILE_LAYER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/system_error.h"

// The tool's own folder beside the databases: the run's state and nothing
// that the tool does not write.
constexpr char kDataFolderName[] = "dbupgrade-data";

// The record's name, in the current folder beside the databases.
constexpr char kRecordName[] = "dbupgrade.log";

// An open file or folder (a descriptor, or a HANDLE), closed when it goes.
class File {
 public:
  using Native = std::intptr_t;
  static constexpr Native kNone = -1;

  File() = default;
  explicit File(Native native) : native_(native) {}
  File(File&& other) noexcept : native_(other.release()) {}
  File& operator=(File&& other) noexcept {
    if (this != &other) {
      Close();
      native_ = other.release();
    }
    return *this;
  }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Close(); }

  explicit operator bool() const { return native_ != kNone; }
  Native get() const { return native_; }
  // The handle, no longer closed by this.
  Native release() {
    const Native native = native_;
    native_ = kNone;
    return native;
  }
  // Closes it now, if open; closing is not checked, as the end of the process would not.
  void Close();

 private:
  Native native_ = kNone;
};

// The tool's own folder, with mode 0755 on Linux and the folder's inherited
// permissions on Windows, made first with `make` when missing. On Windows it
// cannot be renamed or deleted while open. Closed, with why, when it cannot
// be had or is no folder; `*missing` (when given) tells one that is not there.
File OpenDataFolder(bool make, SystemError* why, bool* missing = nullptr);

// "dbupgrade-data/<name>", as this system writes a path.
std::string DataFilePath(const char* name);

enum class ReadResult { kRead, kMissing, kFailed };

// The whole of the file `name` of the tool's folder into `*bytes`, when it is
// a regular file of at most `limit` bytes.
ReadResult ReadDataFile(const File& folder, const char* name, std::size_t limit, std::string* bytes,
                        SystemError* why);

// A file made afresh in the tool's folder, open for writing, and its name there.
struct MadeFile {
  File file;
  std::string name;
};

// Makes `name` in the tool's folder, a stale one removed first and nothing
// followed; `file` closed, with why, on a failure.
MadeFile CreateDataFile(const File& folder, const char* name, SystemError* why);

// Writes all `size` bytes at the made file's end.
bool WriteDataFile(const MadeFile& made, const char* data, std::size_t size, SystemError* why);

enum class Target { kInTheFolder, kBesideTheDatabases };

// Closes the made file (with `synced`, once its bytes reached the disk) and
// renames it over `target`, a file of the tool's folder or of the current
// folder: a rename puts a whole file there at once and never follows a link
// in its place. The made file is removed when that fails.
bool PutDataFileInPlace(const File& folder, MadeFile made, const char* target, Target where,
                        bool synced, SystemError* why);

// Removes the file `name` of the tool's folder, if there is one; a link is
// removed, not followed.
void RemoveDataFile(const File& folder, const char* name);

// Closes and removes a made file that is not to be put in place.
void DropDataFile(const File& folder, MadeFile made);

// Replaces the file `name` of the tool's folder whole by `bytes`, made as
// `name`.new and put in place; with `sync`, the bytes reach the disk before
// the rename, so that after a power cut the name leads to the old file or the
// new one, never to an empty one. Without it they are left to the cache.
bool ReplaceDataFile(const File& folder, const char* name, const std::string& bytes, bool sync,
                     SystemError* why);

// Opens `name`, a regular file of the current folder, to read it, sharing
// reading, writing and deleting with every other handle (the library's).
File OpenToRead(const std::string& name, SystemError* error);

// Opens the folder at `path`, refusing a link in its place.
File OpenFolder(const std::string& path, SystemError* error);

// Makes the folder `name` in `parent` and opens it, refusing a link put in
// its place meanwhile.
File MakeFolderIn(const File& parent, const std::string& name, SystemError* error);

// Opens the folder `name` of `parent`, refusing a link in its place.
File OpenFolderIn(const File& parent, const std::string& name, SystemError* error);

// Makes the new file `name` in `folder`, open to write and read; fails when
// the name is taken, by a link or anything else.
File CreateNewFileIn(const File& folder, const std::string& name, SystemError* error);

// Opens `name`, a regular file of `folder` with one name and not a link, to
// write it at offsets.
File OpenFileToWriteIn(const File& folder, const std::string& name, SystemError* error);

// Opens `name`, a regular file of `folder` and not a link, to sync it.
File OpenFileIn(const File& folder, const std::string& name, SystemError* error);

// Reads up to `size` bytes at `offset`, whatever the file's position; `*got`
// is 0 at its end.
bool ReadAt(const File& file, std::uint64_t offset, void* data, std::size_t size, std::size_t* got,
            SystemError* error);

// Reads `size` bytes at `offset` into `*bytes`, fewer only where the file
// ends first.
bool ReadBytesAt(const File& file, std::uint64_t offset, std::size_t size, std::string* bytes,
                 SystemError* error);

// Writes all `size` bytes at `offset`.
bool WriteAt(const File& file, std::uint64_t offset, const void* data, std::size_t size,
             SystemError* error);

// Writes an open file, or a folder that OpenFolder or MakeFolderIn opened,
// through to the disk.
bool Sync(const File& file, SystemError* error);

// Gives `to` the access rights of `from`: its permissions, and its owner and
// group where this process may (Linux), or its access list (Windows). A copy
// put back in place of `from` then leaves the file as the client had it, not
// as the tool's folder made it. `to` is a file that CreateNewFileIn made.
bool CopyAccessRights(const File& from, const File& to, SystemError* error);

// Writes the current folder's names through to the disk.
bool SyncCurrentFolder(SystemError* error);

// Removes the file `name` of `folder`; a link itself, never what it leads to.
bool RemoveFileIn(const File& folder, const std::string& name, SystemError* error);

// Removes the folder `name` of `parent` with all it holds; a link, in its
// place or in it, is removed itself, never followed. A missing one is no
// failure.
bool RemoveTreeIn(const File& parent, const std::string& name, SystemError* error);

// The names in `folder` but "." and "..", in no set order.
bool ListFolder(const File& folder, std::vector<std::string>* names, SystemError* error);

// The room left for this user on the file system of `folder`.
bool FreeSpace(const File& folder, std::uint64_t* bytes, SystemError* error);
// The same for the file system of the current folder.
bool FreeSpaceOfCurrentFolder(std::uint64_t* bytes, SystemError* error);

// What tells one file from another, and a changed file from the same one.
struct FileStatus {
  bool exists = false;
  std::uint64_t volume = 0;  // st_dev; the volume's serial number
  std::uint64_t file = 0;    // st_ino; the file's index on the volume
  std::uint64_t size = 0;
  std::int64_t modified_ns = 0;  // since 1970 (in steps of 100 ns on Windows)
};

// Whether `name`, a file of the current folder, is one the tool may replace
// by its own copy: a regular file that one name alone leads to, no link or
// reparse point. A missing one is. False, with why, when it is not or
// cannot be told.
bool IsPlainFile(const std::string& name, SystemError* why);

// Whether this user may not write `name`, a file of the current folder, as
// the system tells it without opening the file: its read-only attribute
// (Windows), its mode or a read-only volume (Linux). False when it may, or
// when that cannot be told.
bool IsReadOnlyFile(const std::string& name);

// Whether `error` tells of a hold on a file that passes by itself: another
// program's sharing or lock violation, or the file still waiting to be
// deleted (Windows). Linux has neither.
bool IsHeldForAMoment(const SystemError& error);

// The status of `name`, a file of the current folder, without opening it on
// Linux (closing a descriptor would let go of the library's locks), and on
// Windows through a handle asking for no data access, which no other handle
// is checked against. A missing file is no failure: `exists` is false.
bool StatusOf(const std::string& name, FileStatus* status, SystemError* error);
bool StatusOfOpen(const File& file, FileStatus* status, SystemError* error);
// The status of `name` in `folder`; a link's own.
bool StatusIn(const File& folder, const std::string& name, FileStatus* status, SystemError* error);

// Moves `name`, a file of the current folder, into `folder` under the same
// name, never over a file there.
bool MoveAside(const std::string& name, const File& folder, SystemError* error);

// Renames `from`, a file of `folder`, over `name` in the current folder.
bool ReplaceWith(const File& folder, const std::string& from, const std::string& name,
                 SystemError* error);

// The record, opened for each write and closed again, and refused when it is
// a link, a file that another name leads to (a hard link) or anything but a
// regular file under its name: opened to append to, as a stream of the
// caller's which each write goes to the end of, in text mode on Windows so
// that line ends reach it as they reach the console; made when missing with
// `make`. Null, with why, when it cannot be opened or is refused.
std::FILE* OpenRecordToAppend(bool make, SystemError* why);

// The record opened for reading, refused as above; closed, with why, when it
// cannot be opened (`*missing` when there is none).
File OpenRecordToRead(bool* missing, SystemError* why);

// What the record is now.
struct RecordFacts {
  bool exists = false;
  std::string identity;  // its file's device and number, as hex digits and '-'
  std::uint64_t size = 0;
  bool ends_mid_line = false;  // its last byte is there and is no line feed
};

// The facts of the record open in `file`.
bool RecordFactsOf(const File& file, RecordFacts* facts, SystemError* why);

#endif  // DBUPGRADE_FILES_FILE_LAYER_H_
