/*
 * Keeps the tool's state folder and its files through POSIX descriptors. The folder is opened
 * once, and its files are then reached relative to that descriptor with openat, renameat and
 * unlinkat, so a later change of the folder's path does not redirect them. Reading checks the
 * opened file itself, and replacing writes a ".new" file that is renamed over the old one.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client_folder/data_folder.h"
#include "client_folder/open_error_posix.h"

namespace {

int AsFd(SystemHandle handle) { return static_cast<int>(handle); }

std::string NewName(const char* name) { return std::string(name) + ".new"; }

// write may take fewer bytes than asked, so the loop carries on from `written` until all are out.
// Empty `bytes` succeed without a call.
bool WriteAll(int fd, const std::string& bytes) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = write(fd, bytes.data() + written, bytes.size() - written);
    // A signal came before any byte was written, so the same range is tried again.
    if (put < 0 && errno == EINTR) {
      continue;
    }
    // A write of 0 bytes counts as a failure too; otherwise the loop could spin without progress.
    if (put <= 0) {
      return false;
    }
    written += static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

std::string DataFilePath(const char* name) { return std::string(kDataFolderName) + "/" + name; }

// Made with 0755 whatever the umask, so that every user of the desk may read
// the state for the waiting line; only its maker may write in it.
SystemHandle OpenDataFolder(bool make, SystemError* why, bool* missing) {
  const bool made = make && mkdir(kDataFolderName, 0755) == 0;
  // EEXIST is accepted whatever holds the name; the open below refuses anything but a real folder.
  if (make && !made && errno != EEXIST) {
    *why = LastSystemError(kDataFolderName);
    return kNoHandle;
  }
  const int folder = open(kDataFolderName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (folder < 0) {
    // errno is read before any other call can change it. `*missing` is set only when this open
    // fails.
    if (missing != nullptr) {
      *missing = errno == ENOENT;
    }
    *why = OpenError(kDataFolderName);
    return kNoHandle;
  }
  // mkdir's mode is cut by the umask: with 077 the folder would be 0700. Only a folder made by
  // this call is changed; an existing one keeps its mode.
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
  // O_NONBLOCK keeps the open from waiting on a FIFO put under this name, and O_NOCTTY keeps a
  // terminal from becoming the controlling one. The file's type is checked after the open, on the
  // descriptor.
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
    *why = SystemError{DataFilePath(name), 0, "not a file the tool wrote"};
  } else {
    // One byte beyond the limit shows a file that grew after fstat: with a limit of 100, reading
    // 101 bytes means it is too long.
    bytes->resize(limit + 1);
    std::size_t got = 0;
    ssize_t read_now = 0;
    while (got < bytes->size() && ((read_now = read(fd, &(*bytes)[got], bytes->size() - got)) > 0 ||
                                   (read_now < 0 && errno == EINTR))) {
      got += read_now > 0 ? static_cast<std::size_t>(read_now) : 0;
    }
    // The loop ends with 0 at the end of the file, a positive count when the buffer is full, or a
    // negative one on an error other than EINTR.
    if (read_now < 0) {
      *why = LastSystemError(DataFilePath(name));
    } else if (got > limit) {
      *why = SystemError{DataFilePath(name), 0, "not a file the tool wrote"};
    } else {
      bytes->resize(got);
      result = ReadResult::kRead;
    }
  }
  close(fd);
  return result;
}

bool ReplaceDataFile(SystemHandle folder, const char* name, const std::string& bytes, bool sync,
                     SystemError* why) {
  const std::string made = NewName(name);
  // A ".new" left by an interrupted run would make the O_EXCL open below fail, so it goes first;
  // finding none is fine.
  if (unlinkat(AsFd(folder), made.c_str(), 0) != 0 && errno != ENOENT) {
    *why = LastSystemError(DataFilePath(made.c_str()));
    return false;
  }
  const int fd = openat(AsFd(folder), made.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0644);
  if (fd < 0) {
    *why = OpenError(DataFilePath(made.c_str()));
    return false;
  }
  // Synced before the rename: after a power cut the name leads to the old
  // state or the new one, never to an empty file.
  bool replaced = WriteAll(fd, bytes) && (!sync || fsync(fd) == 0);
  if (!replaced) {
    *why = LastSystemError(DataFilePath(made.c_str()));
  }
  close(fd);
  if (replaced && renameat(AsFd(folder), made.c_str(), AsFd(folder), name) != 0) {
    *why = LastSystemError(DataFilePath(name));
    replaced = false;
  }
  // Whichever step failed, the old file under `name` is still whole and only the ".new" file is
  // removed.
  if (!replaced) {
    unlinkat(AsFd(folder), made.c_str(), 0);
  }
  return replaced;
}
