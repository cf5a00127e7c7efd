/*
 * Works on files and folders through Linux calls that take an open folder's descriptor and a name,
 * so a folder once opened stays the same one even if its path is renamed or replaced. Failures
 * come back as kNoFile or false with the error filled in before any clean-up call can change
 * errno. RemoveTreeIn passes its own descriptor down as the parent of the next level, and so walks
 * a whole tree one name at a time. MoveAside and ReplaceWith change only names; SyncCurrentFolder
 * is what makes the current folder's side of them last.
 */
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "files/folder_files.h"

namespace {

int Fd(FileHandle handle) { return static_cast<int>(handle); }

}  // namespace

// O_NONBLOCK keeps a FIFO under the database's name from hanging the open.
FileHandle OpenToRead(const std::string& name, SystemError* error) {
  const int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *error = LastSystemError(name);
    return kNoFile;
  }
  struct stat status;
  // The open descriptor is tested, not the name, so the answer holds for the very file that will
  // be read, whatever the name leads to later.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    *error = SystemErrorInWords(name, 0, DeskText(Msg::kNotARegularFile));
    close(fd);
    return kNoFile;
  }
  // Non-blocking mode was needed for the open alone; the flags are read first so that the others
  // stay set.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

FileHandle OpenFolder(const std::string& path, SystemError* error) {
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *error = LastSystemError(path);
    return kNoFile;
  }
  return fd;
}

FileHandle MakeFolderIn(FileHandle parent, const std::string& name, SystemError* error) {
  // The process's umask takes bits from 0777. A name already taken fails here, so an existing
  // folder is never adopted.
  if (mkdirat(Fd(parent), name.c_str(), 0777) != 0) {
    *error = LastSystemError(name);
    return kNoFile;
  }
  // mkdirat gives no descriptor, so the folder is opened by name in a second step, in which
  // O_NOFOLLOW and O_DIRECTORY turn away a link or file that took its place.
  const int fd = openat(Fd(parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *error = LastSystemError(name);
    return kNoFile;
  }
  return fd;
}

FileHandle OpenFolderIn(FileHandle parent, const std::string& name, SystemError* error) {
  const int fd = openat(Fd(parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    *error = LastSystemError(name);
    return kNoFile;
  }
  return fd;
}

FileHandle CreateNewFileIn(FileHandle folder, const std::string& name, SystemError* error) {
  // O_CREAT with O_EXCL tests for the name and makes the file in one step, so nothing can slip in
  // between.
  const int fd = openat(Fd(folder), name.c_str(),
                        O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    *error = LastSystemError(name);
    return kNoFile;
  }
  return fd;
}

bool ReadAt(FileHandle file, std::uint64_t offset, void* data, std::size_t size, std::size_t* got,
            SystemError* error) {
  ssize_t read;
  // A signal may interrupt the call before anything is read, and then it is simply repeated. A
  // short read is handed back as it is: a caller that needs all the bytes must ask again from the
  // new offset.
  while ((read = pread(Fd(file), data, size, static_cast<off_t>(offset))) < 0 && errno == EINTR) {
  }
  if (read < 0) {
    *error = LastSystemError("");
    return false;
  }
  *got = static_cast<std::size_t>(read);
  return true;
}

bool WriteAt(FileHandle file, std::uint64_t offset, const void* data, std::size_t size,
             SystemError* error) {
  const char* bytes = static_cast<const char*>(data);
  // pwrite may take only a part. With 8192 bytes for offset 4096, a call that puts 5000 leaves
  // 3192 for offset 9096. A size of 0 succeeds without a call.
  while (size > 0) {
    const ssize_t put = pwrite(Fd(file), bytes, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) {
      continue;
    }
    // A call that puts nothing sets no errno and would loop forever, so it is reported as a full
    // disk.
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

bool Sync(FileHandle file, SystemError* error) {
  if (fsync(Fd(file)) != 0) {
    *error = LastSystemError("");
    return false;
  }
  return true;
}

bool RemoveFileIn(FileHandle folder, const std::string& name, SystemError* error) {
  if (unlinkat(Fd(folder), name.c_str(), 0) != 0) {
    *error = LastSystemError(name);
    return false;
  }
  return true;
}

bool RemoveTreeIn(FileHandle parent, const std::string& name, SystemError* error) {
  // Opening it as a folder also tells what it is: the error separates a missing name from a link
  // or a file, with no earlier check that could go stale.
  const int fd = openat(Fd(parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) {
      return true;
    }
    if (errno == ELOOP || errno == ENOTDIR) {
      return RemoveFileIn(parent, name, error);
    }
    *error = LastSystemError(name);
    return false;
  }
  // From here the stream owns fd, and closedir closes it; only when fdopendir fails must it be
  // closed by hand.
  DIR* entries = fdopendir(fd);
  if (entries == nullptr) {
    *error = LastSystemError(name);
    close(fd);
    return false;
  }
  bool removed = true;
  while (const dirent* entry = readdir(entries)) {
    const std::string inner = entry->d_name;
    if (inner == "." || inner == "..") {
      continue;
    }
    struct stat status;
    // The entry's own type is asked for, so a link to a folder does not count as a folder and is
    // unlinked below instead of being entered.
    if (fstatat(fd, inner.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      *error = LastSystemError(inner);
      removed = false;
    } else if (S_ISDIR(status.st_mode)) {
      // The call stands left of && so that one failure does not keep the remaining entries from
      // being removed. The error kept is that of the last failure.
      removed = RemoveTreeIn(fd, inner, error) && removed;
    } else {
      removed = RemoveFileIn(fd, inner, error) && removed;
    }
  }
  closedir(entries);
  // After a failure inside, the folder is not empty; trying to remove it would only put a less
  // telling error over the real one.
  if (removed && unlinkat(Fd(parent), name.c_str(), AT_REMOVEDIR) != 0) {
    *error = LastSystemError(name);
    removed = false;
  }
  return removed;
}

bool FreeSpace(FileHandle folder, std::uint64_t* bytes, SystemError* error) {
  struct statvfs space;
  // f_bavail leaves out the blocks reserved for root, and counts in units of f_frsize: 1000 blocks
  // of 4096 bytes give 4096000.
  if (fstatvfs(Fd(folder), &space) != 0) {
    *error = LastSystemError("");
    return false;
  }
  *bytes = static_cast<std::uint64_t>(space.f_bavail) * space.f_frsize;
  return true;
}

namespace {

void FromStat(const struct stat& from, FileStatus* status) {
  status->exists = true;
  status->volume = static_cast<std::uint64_t>(from.st_dev);
  status->file = static_cast<std::uint64_t>(from.st_ino);
  status->size = static_cast<std::uint64_t>(from.st_size);
  // Widened before the multiplication, so it is done in 64 bits: 2 s and 5 ns give 2000000005.
  status->modified_ns = static_cast<std::int64_t>(from.st_mtim.tv_sec) * 1000000000 +
                        static_cast<std::int64_t>(from.st_mtim.tv_nsec);
}

}  // namespace

bool StatusOf(const std::string& name, FileStatus* status, SystemError* error) {
  *status = FileStatus();
  struct stat found;
  // stat follows a link, so this is the status of the file it leads to, unlike in StatusIn.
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

bool StatusOfOpen(FileHandle file, FileStatus* status, SystemError* error) {
  struct stat found;
  if (fstat(Fd(file), &found) != 0) {
    *error = LastSystemError("");
    return false;
  }
  FromStat(found, status);
  return true;
}

bool StatusIn(FileHandle folder, const std::string& name, FileStatus* status, SystemError* error) {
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

FileHandle OpenFileIn(FileHandle folder, const std::string& name, SystemError* error) {
  const int fd = openat(Fd(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    *error = LastSystemError(name);
    return kNoFile;
  }
  return fd;
}

// Where the file system cannot rename without replacing, a second name made
// by linkat refuses a taken one just the same.
bool MoveAside(const std::string& name, FileHandle folder, SystemError* error) {
  if (renameat2(AT_FDCWD, name.c_str(), Fd(folder), name.c_str(), RENAME_NOREPLACE) == 0) {
    return true;
  }
  // EINVAL is how a file system without RENAME_NOREPLACE answers. For a moment the file then has
  // both names, until the old one is unlinked.
  if (errno == EINVAL && linkat(AT_FDCWD, name.c_str(), Fd(folder), name.c_str(), 0) == 0) {
    if (unlinkat(AT_FDCWD, name.c_str(), 0) == 0) {
      return true;
    }
    // errno is saved because undoing the second name may change it. The undo leaves the file under
    // its old name only, as before the call.
    const int code = errno;
    unlinkat(Fd(folder), name.c_str(), 0);
    *error = SystemErrorOf(name, code);
    return false;
  }
  *error = LastSystemError(name);
  return false;
}

bool ReplaceWith(FileHandle folder, const std::string& from, const std::string& name,
                 SystemError* error) {
  // The rename swaps the name in one step: whoever opens it finds the old file or the new one,
  // never neither.
  if (renameat(Fd(folder), from.c_str(), AT_FDCWD, name.c_str()) != 0) {
    *error = LastSystemError(name);
    return false;
  }
  return true;
}

bool SyncCurrentFolder(SystemError* error) {
  const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A rename lasts through a power cut only once the folder that holds the name is synced, not
  // just the file.
  if (folder < 0 || fsync(folder) != 0) {
    *error = LastSystemError(".");
    if (folder >= 0) {
      close(folder);
    }
    return false;
  }
  close(folder);
  return true;
}

void CloseFile(FileHandle file) { close(Fd(file)); }
