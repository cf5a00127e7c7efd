#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files/data_folder.h"
#include "files/open_error_posix.h"

namespace {

int AsFd(SystemHandle handle) { return static_cast<int>(handle); }

// ext4 makes a rename over a file wait while the new file's blocks are laid
// out, a guard for programs that replace a file without syncing it, which
// takes longer than the rest of a short run's own work. Two names swapped at
// once put the new file in place as whole, without that wait; the old file,
// then under `name`, is for the caller to remove. False where they are not
// swapped: no file under `target` yet (or a folder, which is no state), a
// file system without the call.
bool ExchangedWith(SystemHandle folder, const char* name, const char* target) {
  struct stat old;
  return fstatat(AsFd(folder), target, &old, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISDIR(old.st_mode) &&
         renameat2(AsFd(folder), name, AsFd(folder), target, RENAME_EXCHANGE) == 0;
}

}  // namespace

std::string DataFilePath(const char* name) { return std::string(kDataFolderName) + "/" + name; }

// Made with 0755 whatever the umask, so that every user of the desk may read
// the state for the waiting line; only its maker may write in it.
SystemHandle OpenDataFolder(bool make, SystemError* why, bool* missing) {
  const bool made = make && mkdir(kDataFolderName, 0755) == 0;
  if (make && !made && errno != EEXIST) {
    *why = LastSystemError(kDataFolderName);
    return kNoHandle;
  }
  const int folder = open(kDataFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    if (missing != nullptr) {
      *missing = errno == ENOENT;
    }
    // With O_DIRECTORY, a symbolic link is "not a directory".
    struct stat link;
    if (errno == ENOTDIR && lstat(kDataFolderName, &link) == 0 && S_ISLNK(link.st_mode)) {
      errno = ELOOP;
    }
    *why = OpenError(kDataFolderName);
    return kNoHandle;
  }
  if (made && fchmod(folder, 0755) != 0) {
    *why = LastSystemError(kDataFolderName);
    close(folder);
    return kNoHandle;
  }
  return folder;
}

void CloseDataFolder(SystemHandle folder) { close(AsFd(folder)); }

ReadResult ReadDataFile(SystemHandle folder, const char* name, std::size_t limit,
                        std::string* bytes, SystemError* why) {
  const int fd =
      openat(AsFd(folder), name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT) {
      return ReadResult::kMissing;
    }
    *why = OpenError(DataFilePath(name));
    return ReadResult::kFailed;
  }
  struct stat file;
  ReadResult result = ReadResult::kFailed;
  if (fstat(fd, &file) != 0) {
    *why = LastSystemError(DataFilePath(name));
  } else if (!S_ISREG(file.st_mode) || static_cast<std::uint64_t>(file.st_size) > limit) {
    *why = SystemErrorInWords(DataFilePath(name), 0, DeskText(Msg::kNotAToolsFile));
  } else {
    // A state is replaced, never written in place: its size holds while open.
    bytes->resize(static_cast<std::size_t>(file.st_size));
    std::size_t got = 0;
    ssize_t read_now = 0;
    while (got < bytes->size() && ((read_now = read(fd, &(*bytes)[got], bytes->size() - got)) > 0 ||
                                   (read_now < 0 && errno == EINTR))) {
      got += read_now > 0 ? static_cast<std::size_t>(read_now) : 0;
    }
    if (got != bytes->size()) {
      *why = read_now < 0 ? LastSystemError(DataFilePath(name))
                          : SystemErrorInWords(DataFilePath(name), 0, DeskText(Msg::kNotReadWhole));
    } else {
      result = ReadResult::kRead;
    }
  }
  close(fd);
  return result;
}

SystemHandle CreateDataFile(SystemHandle folder, const char* name, SystemError* why) {
  constexpr int kMade = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  int fd = openat(AsFd(folder), name, kMade, 0644);
  // One that a cut run left, or a link put in its place, is removed, never
  // written through.
  if (fd < 0 && errno == EEXIST) {
    if (unlinkat(AsFd(folder), name, 0) != 0 && errno != ENOENT) {
      *why = LastSystemError(DataFilePath(name));
      return kNoHandle;
    }
    fd = openat(AsFd(folder), name, kMade, 0644);
  }
  if (fd < 0) {
    *why = OpenError(DataFilePath(name));
    return kNoHandle;
  }
  return fd;
}

bool WriteDataFile(SystemHandle file, const char* name, const char* data, std::size_t size,
                   SystemError* why) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t put = write(AsFd(file), data + written, size - written);
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      *why = put < 0 ? LastSystemError(DataFilePath(name))
                     : SystemErrorInWords(DataFilePath(name), 0, DeskText(Msg::kNothingWritten));
      return false;
    }
    written += static_cast<std::size_t>(put);
  }
  return true;
}

bool PutDataFileInPlace(SystemHandle folder, SystemHandle file, const char* name,
                        const char* target, Target where, bool synced, SystemError* why) {
  bool put = !synced || fsync(AsFd(file)) == 0;
  if (!put) {
    *why = LastSystemError(DataFilePath(name));
  }
  close(AsFd(file));
  const bool beside = where == Target::kBesideTheDatabases;
  if (put && !beside && !synced && ExchangedWith(folder, name, target)) {
    unlinkat(AsFd(folder), name, 0);
    return true;
  }
  if (put && renameat(AsFd(folder), name, beside ? AT_FDCWD : AsFd(folder), target) != 0) {
    *why = LastSystemError(beside ? std::string(target) : DataFilePath(target));
    put = false;
  }
  if (!put) {
    unlinkat(AsFd(folder), name, 0);
  }
  return put;
}

void CloseDataFile(SystemHandle file) { close(AsFd(file)); }

void RemoveDataFile(SystemHandle folder, const char* name) { unlinkat(AsFd(folder), name, 0); }

void DropDataFile(SystemHandle folder, SystemHandle file, const char* name) {
  CloseDataFile(file);
  RemoveDataFile(folder, name);
}
