// The file layer on Linux, in one unit of over 400 lines: every call that
// opens, makes, syncs, renames or removes one of the tool's files is here,
// beside the others, so that each refuses links the same way.
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include "files/file_layer.h"
#include "files/open_error_posix.h"

namespace {

int Fd(const File& file) { return static_cast<int>(file.get()); }

// A folder opened itself, never what a link in its place leads to.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// Removes `name` of `folder` where a failure has nothing more to tell.
void Unlink(int folder, const char* name) { (void)unlinkat(folder, name, 0); }

// ext4 makes a rename over a file wait while the new file's blocks are laid
// out, a guard for programs that replace a file without syncing it, which
// takes longer than the rest of a short run's own work. Two names swapped at
// once put the new file in place as whole, without that wait; the old file,
// then under `name`, is for the caller to remove. False where they are not
// swapped: no file under `target` yet (or a folder, which is no state), a
// file system without the call.
bool ExchangedWith(const File& folder, const char* name, const char* target) {
  struct stat old;
  return fstatat(Fd(folder), target, &old, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(old.st_mode) &&
         renameat2(Fd(folder), name, Fd(folder), target, RENAME_EXCHANGE) == 0;
}

void FromStat(const struct stat& from, FileStatus* status) {
  status->exists = true;
  status->volume = static_cast<std::uint64_t>(from.st_dev);
  status->file = static_cast<std::uint64_t>(from.st_ino);
  status->size = static_cast<std::uint64_t>(from.st_size);
  status->modified_ns = static_cast<std::int64_t>(from.st_mtim.tv_sec) * 1000000000 +
                        static_cast<std::int64_t>(from.st_mtim.tv_nsec);
}

// O_NONBLOCK keeps a FIFO under the record's name from hanging the open;
// O_NOFOLLOW refuses a symbolic link.
constexpr int kRecordFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The record's descriptor, once the file it leads to is found to be the
// tool's own; closed, with why, otherwise.
File CheckedRecord(File file, SystemError* why) {
  if (!file) {
    *why = OpenError(kRecordName);
    return file;
  }
  struct stat status;
  if (fstat(Fd(file), &status) != 0) {
    *why = LastSystemError(kRecordName);
  } else if (!S_ISREG(status.st_mode)) {
    *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kNotARegularFile));
  } else if (status.st_nlink != 1) {
    *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kHardLink));
  } else {
    return file;
  }
  return File();
}

}  // namespace

void File::Close() {
  if (native_ != kNone) {
    // A descriptor is gone after close, whatever it answers.
    (void)close(static_cast<int>(native_));
    native_ = kNone;
  }
}

std::string DataFilePath(const char* name) { return std::string(kDataFolderName) + "/" + name; }

// Made with 0755 whatever the umask, so that every user of the desk may read
// the state for the waiting line; only its maker may write in it.
File OpenDataFolder(bool make, SystemError* why, bool* missing) {
  const bool made = make && mkdir(kDataFolderName, 0755) == 0;
  if (make && !made && errno != EEXIST) {
    *why = LastSystemError(kDataFolderName);
    return File();
  }
  File folder(open(kDataFolderName, kFolderFlags));
  if (!folder) {
    if (missing != nullptr) {
      *missing = errno == ENOENT;
    }
    // With O_DIRECTORY, a symbolic link is "not a directory".
    struct stat link;
    if (errno == ENOTDIR && lstat(kDataFolderName, &link) == 0 && S_ISLNK(link.st_mode)) {
      errno = ELOOP;
    }
    *why = OpenError(kDataFolderName);
    return File();
  }
  if (made && fchmod(Fd(folder), 0755) != 0) {
    *why = LastSystemError(kDataFolderName);
    return File();
  }
  return folder;
}

ReadResult ReadDataFile(const File& folder, const char* name, std::size_t limit, std::string* bytes,
                        SystemError* why) {
  const File file(
      openat(Fd(folder), name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file) {
    if (errno == ENOENT) {
      return ReadResult::kMissing;
    }
    *why = OpenError(DataFilePath(name));
    return ReadResult::kFailed;
  }
  struct stat status;
  if (fstat(Fd(file), &status) != 0) {
    *why = LastSystemError(DataFilePath(name));
    return ReadResult::kFailed;
  }
  if (!S_ISREG(status.st_mode) || static_cast<std::uint64_t>(status.st_size) > limit) {
    *why = SystemErrorInWords(DataFilePath(name), 0, DeskText(Msg::kNotAToolsFile));
    return ReadResult::kFailed;
  }
  // A state is replaced, never written in place: its size holds while open.
  bytes->resize(static_cast<std::size_t>(status.st_size));
  std::size_t got = 0;
  ssize_t read_now = 0;
  while (got < bytes->size() &&
         ((read_now = read(Fd(file), &(*bytes)[got], bytes->size() - got)) > 0 ||
          (read_now < 0 && errno == EINTR))) {
    got += read_now > 0 ? static_cast<std::size_t>(read_now) : 0;
  }
  if (got != bytes->size()) {
    *why = read_now < 0 ? LastSystemError(DataFilePath(name))
                        : SystemErrorInWords(DataFilePath(name), 0, DeskText(Msg::kNotReadWhole));
    return ReadResult::kFailed;
  }
  return ReadResult::kRead;
}

MadeFile CreateDataFile(const File& folder, const char* name, SystemError* why) {
  constexpr int kMade = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  MadeFile made{File(openat(Fd(folder), name, kMade, 0644)), name};
  // One that a cut run left, or a link put in its place, is removed, never
  // written through.
  if (!made.file && errno == EEXIST) {
    if (unlinkat(Fd(folder), name, 0) != 0 && errno != ENOENT) {
      *why = LastSystemError(DataFilePath(name));
      return made;
    }
    made.file = File(openat(Fd(folder), name, kMade, 0644));
  }
  if (!made.file) {
    *why = OpenError(DataFilePath(name));
  }
  return made;
}

bool WriteDataFile(const MadeFile& made, const char* data, std::size_t size, SystemError* why) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t put = write(Fd(made.file), data + written, size - written);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      const std::string path = DataFilePath(made.name.c_str());
      *why = put < 0 ? LastSystemError(path)
                     : SystemErrorInWords(path, 0, DeskText(Msg::kNothingWritten));
      return false;
    }
    written += static_cast<std::size_t>(put);
  }
  return true;
}

bool PutDataFileInPlace(const File& folder, MadeFile made, const char* target, Target where,
                        bool synced, SystemError* why) {
  const char* const name = made.name.c_str();
  bool put = !synced || fsync(Fd(made.file)) == 0;
  if (!put) {
    *why = LastSystemError(DataFilePath(name));
  }
  made.file.Close();
  const bool beside = where == Target::kBesideTheDatabases;
  if (put && !beside && !synced && ExchangedWith(folder, name, target)) {
    Unlink(Fd(folder), name);
    return true;
  }
  if (put && renameat(Fd(folder), name, beside ? AT_FDCWD : Fd(folder), target) != 0) {
    *why = LastSystemError(beside ? std::string(target) : DataFilePath(target));
    put = false;
  }
  if (!put) {
    Unlink(Fd(folder), name);
  }
  return put;
}

void RemoveDataFile(const File& folder, const char* name) { Unlink(Fd(folder), name); }

// O_NONBLOCK keeps a FIFO under the database's name from hanging the open.
File OpenToRead(const std::string& name, SystemError* error) {
  File file(open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file) {
    *error = LastSystemError(name);
    return file;
  }
  struct stat status;
  if (fstat(Fd(file), &status) != 0 || !S_ISREG(status.st_mode)) {
    *error = SystemErrorInWords(name, 0, DeskText(Msg::kNotARegularFile));
    return File();
  }
  const int flags = fcntl(Fd(file), F_GETFL);
  if (flags >= 0) {
    (void)fcntl(Fd(file), F_SETFL, flags & ~O_NONBLOCK);
  }
  return file;
}

File OpenFolder(const std::string& path, SystemError* error) {
  File folder(open(path.c_str(), kFolderFlags));
  if (!folder) {
    *error = LastSystemError(path);
  }
  return folder;
}

File MakeFolderIn(const File& parent, const std::string& name, SystemError* error) {
  if (mkdirat(Fd(parent), name.c_str(), 0777) != 0) {
    *error = LastSystemError(name);
    return File();
  }
  return OpenFolderIn(parent, name, error);
}

File OpenFolderIn(const File& parent, const std::string& name, SystemError* error) {
  File folder(openat(Fd(parent), name.c_str(), kFolderFlags));
  if (!folder) {
    *error = LastSystemError(name);
  }
  return folder;
}

File CreateNewFileIn(const File& folder, const std::string& name, SystemError* error) {
  File file(openat(Fd(folder), name.c_str(),
                   O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
  if (!file) {
    *error = LastSystemError(name);
  }
  return file;
}

File OpenFileToWriteIn(const File& folder, const std::string& name, SystemError* error) {
  File file(openat(Fd(folder), name.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  struct stat status;
  if (!file || fstat(Fd(file), &status) != 0) {
    *error = OpenError(name);
    return File();
  }
  if (!S_ISREG(status.st_mode) || status.st_nlink != 1) {
    *error = SystemErrorInWords(
        name, 0, DeskText(S_ISREG(status.st_mode) ? Msg::kHardLink : Msg::kNotARegularFile));
    return File();
  }
  return file;
}

File OpenFileIn(const File& folder, const std::string& name, SystemError* error) {
  File file(openat(Fd(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY));
  if (!file) {
    *error = LastSystemError(name);
  }
  return file;
}

bool ReadAt(const File& file, std::uint64_t offset, void* data, std::size_t size, std::size_t* got,
            SystemError* error) {
  ssize_t read = 0;
  while ((read = pread(Fd(file), data, size, static_cast<off_t>(offset))) < 0 && errno == EINTR) {
  }
  if (read < 0) {
    *error = LastSystemError("");
    return false;
  }
  *got = static_cast<std::size_t>(read);
  return true;
}

bool WriteAt(const File& file, std::uint64_t offset, const void* data, std::size_t size,
             SystemError* error) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t put = pwrite(Fd(file), bytes, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      *error = put < 0 ? LastSystemError("") : SystemErrorOf("", ENOSPC);
      return false;
    }
    bytes += put;
    size -= static_cast<std::size_t>(put);
    offset += static_cast<std::uint64_t>(put);
  }
  return true;
}

bool Sync(const File& file, SystemError* error) {
  if (fsync(Fd(file)) != 0) {
    *error = LastSystemError("");
    return false;
  }
  return true;
}

bool CopyAccessRights(const File& from, const File& to, SystemError* error) {
  struct stat status;
  if (fstat(Fd(from), &status) != 0) {
    *error = LastSystemError("");
    return false;
  }
  // Only root may give a file to another owner; anyone else's copy keeps
  // theirs, as the file they could write would after the client's own save.
  if (fchown(Fd(to), status.st_uid, status.st_gid) != 0 && errno != EPERM) {
    *error = LastSystemError("");
    return false;
  }
  if (fchmod(Fd(to), status.st_mode & 07777) != 0) {
    *error = LastSystemError("");
    return false;
  }
  return true;
}

bool SyncCurrentFolder(SystemError* error) {
  const File folder(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder || fsync(Fd(folder)) != 0) {
    *error = LastSystemError(".");
    return false;
  }
  return true;
}

bool RemoveFileIn(const File& folder, const std::string& name, SystemError* error) {
  if (unlinkat(Fd(folder), name.c_str(), 0) != 0) {
    *error = LastSystemError(name);
    return false;
  }
  return true;
}

bool RemoveTreeIn(const File& parent, const std::string& name, SystemError* error) {
  File folder(openat(Fd(parent), name.c_str(), kFolderFlags));
  if (!folder) {
    if (errno == ENOENT) {
      return true;
    }
    if (errno == ELOOP || errno == ENOTDIR) {
      return RemoveFileIn(parent, name, error);
    }
    *error = LastSystemError(name);
    return false;
  }
  DIR* entries = fdopendir(Fd(folder));
  if (entries == nullptr) {
    *error = LastSystemError(name);
    return false;
  }
  // The listing owns the descriptor from here on; the handle lends it for the calls in it.
  bool removed = true;
  while (const dirent* entry = readdir(entries)) {
    const std::string inner = entry->d_name;
    if (inner == "." || inner == "..") {
      continue;
    }
    struct stat status;
    if (fstatat(Fd(folder), inner.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      *error = LastSystemError(inner);
      removed = false;
    } else if (S_ISDIR(status.st_mode)) {
      removed = RemoveTreeIn(folder, inner, error) && removed;
    } else {
      removed = RemoveFileIn(folder, inner, error) && removed;
    }
  }
  (void)folder.release();
  // Closing a listing that was read to its end has nothing to tell.
  (void)closedir(entries);
  if (removed && unlinkat(Fd(parent), name.c_str(), AT_REMOVEDIR) != 0) {
    *error = LastSystemError(name);
    removed = false;
  }
  return removed;
}

bool ListFolder(const File& folder, std::vector<std::string>* names, SystemError* error) {
  // The listing takes a descriptor of its own: the caller's stays open.
  const int own = dup(Fd(folder));
  DIR* entries = own < 0 ? nullptr : fdopendir(own);
  if (entries == nullptr) {
    *error = LastSystemError("");
    if (own >= 0) {
      (void)close(own);
    }
    return false;
  }
  rewinddir(entries);
  names->clear();
  errno = 0;
  while (const dirent* entry = readdir(entries)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") {
      names->push_back(name);
    }
  }
  const bool listed = errno == 0;
  if (!listed) {
    *error = LastSystemError("");
  }
  (void)closedir(entries);
  return listed;
}

bool FreeSpace(const File& folder, std::uint64_t* bytes, SystemError* error) {
  struct statvfs space;
  if (fstatvfs(Fd(folder), &space) != 0) {
    *error = LastSystemError("");
    return false;
  }
  *bytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
  return true;
}

bool FreeSpaceOfCurrentFolder(std::uint64_t* bytes, SystemError* error) {
  struct statvfs space;
  if (statvfs(".", &space) != 0) {
    *error = LastSystemError("");
    return false;
  }
  *bytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
  return true;
}

bool StatusOf(const std::string& name, FileStatus* status, SystemError* error) {
  *status = FileStatus();
  struct stat found;
  if (stat(name.c_str(), &found) != 0) {
    if (errno == ENOENT) {
      return true;
    }
    *error = LastSystemError(name);
    return false;
  }
  FromStat(found, status);
  return true;
}

bool IsHeldForAMoment(const SystemError& /*error*/) { return false; }

bool IsPlainFile(const std::string& name, SystemError* why) {
  struct stat found;
  if (lstat(name.c_str(), &found) != 0) {
    if (errno == ENOENT) {
      return true;
    }
    *why = LastSystemError(name);
    return false;
  }
  const Msg refusal = S_ISLNK(found.st_mode)    ? Msg::kSymbolicLink
                      : !S_ISREG(found.st_mode) ? Msg::kNotARegularFile
                      : found.st_nlink != 1     ? Msg::kHardLink
                                                : Msg::kCount;
  if (refusal != Msg::kCount) {
    *why = SystemErrorInWords(name, 0, DeskText(refusal));
  }
  return refusal == Msg::kCount;
}

bool IsReadOnlyFile(const std::string& name) {
  // As this process's own user and groups, which will write it.
  return faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0 &&
         (errno == EACCES || errno == EPERM || errno == EROFS);
}

bool StatusOfOpen(const File& file, FileStatus* status, SystemError* error) {
  struct stat found;
  if (fstat(Fd(file), &found) != 0) {
    *error = LastSystemError("");
    return false;
  }
  FromStat(found, status);
  return true;
}

bool StatusIn(const File& folder, const std::string& name, FileStatus* status, SystemError* error) {
  *status = FileStatus();
  struct stat found;
  if (fstatat(Fd(folder), name.c_str(), &found, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) {
      return true;
    }
    *error = LastSystemError(name);
    return false;
  }
  FromStat(found, status);
  return true;
}

// Where the file system cannot rename without replacing, a second name made
// by linkat refuses a taken one just the same.
bool MoveAside(const std::string& name, const File& folder, SystemError* error) {
  if (renameat2(AT_FDCWD, name.c_str(), Fd(folder), name.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  if (errno == EINVAL && linkat(AT_FDCWD, name.c_str(), Fd(folder), name.c_str(), 0) == 0) {
    if (unlinkat(AT_FDCWD, name.c_str(), 0) == 0) {
      return true;
    }
    const int code = errno;
    Unlink(Fd(folder), name.c_str());
    *error = SystemErrorOf(name, code);
    return false;
  }
  *error = LastSystemError(name);
  return false;
}

bool ReplaceWith(const File& folder, const std::string& from, const std::string& name,
                 SystemError* error) {
  if (renameat(Fd(folder), from.c_str(), AT_FDCWD, name.c_str()) != 0) {
    *error = LastSystemError(name);
    return false;
  }
  return true;
}

std::FILE* OpenRecordToAppend(bool make, SystemError* why) {
  File file = CheckedRecord(
      File(open(kRecordName, O_WRONLY | O_APPEND | (make ? O_CREAT : 0) | kRecordFlags, 0666)),
      why);
  if (!file) {
    return nullptr;
  }
  std::FILE* record = fdopen(Fd(file), "a");
  if (record == nullptr) {
    *why = LastSystemError(kRecordName);
    return nullptr;
  }
  // The stream owns the descriptor now.
  (void)file.release();
  return record;
}

File OpenRecordToRead(bool* missing, SystemError* why) {
  File opened(open(kRecordName, O_RDONLY | kRecordFlags));
  *missing = !opened && errno == ENOENT;
  return CheckedRecord(std::move(opened), why);
}

bool RecordFactsOf(const File& file, RecordFacts* facts, SystemError* why) {
  struct stat status;
  if (fstat(Fd(file), &status) != 0) {
    *why = LastSystemError(kRecordName);
    return false;
  }
  char identity[64];
  // At most 33 characters: it cannot be cut short.
  (void)std::snprintf(identity, sizeof identity, "%llx-%llx",
                      static_cast<unsigned long long>(status.st_dev),
                      static_cast<unsigned long long>(status.st_ino));
  facts->exists = true;
  facts->identity = identity;
  facts->size = static_cast<std::uint64_t>(status.st_size);
  char last = '\n';
  std::size_t got = 0;
  SystemError unread;
  facts->ends_mid_line = facts->size > 0 &&
                         ReadAt(file, facts->size - 1, &last, 1, &got, &unread) && got == 1 &&
                         last != '\n';
  return true;
}
