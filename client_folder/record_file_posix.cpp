#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client_folder/record_file.h"

namespace {

LockResult Flock(SystemHandle handle, bool wait, const char* context, SystemError* error) {
  int rc;
  while ((rc = flock(static_cast<int>(handle), LOCK_EX | (wait ? 0 : LOCK_NB))) != 0 &&
         errno == EINTR) {
  }
  if (rc == 0) {
    return LockResult::kTaken;
  }
  if (!wait && errno == EWOULDBLOCK) {
    return LockResult::kBusy;
  }
  *error = LastSystemError(context);
  return LockResult::kFailed;
}

}  // namespace

// O_NONBLOCK keeps a FIFO under the record's name from hanging the open.
SystemHandle OpenRecordFile(bool writable, SystemError* error) {
  const int flags = (writable ? O_RDWR | O_CREAT : O_RDONLY) | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  const int fd = open(kRecordName, flags, 0666);
  if (fd < 0) {
    *error = LastSystemError(kRecordName);
    return kNoHandle;
  }
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    *error = SystemError{kRecordName, 0, "not a regular file"};
    close(fd);
    return kNoHandle;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

bool RecordFileExists() {
  struct stat status;
  return stat(kRecordName, &status) == 0 && S_ISREG(status.st_mode);
}

bool RecordFileIsNamed(SystemHandle file) {
  struct stat named;
  struct stat held;
  return stat(kRecordName, &named) == 0 && fstat(static_cast<int>(file), &held) == 0 &&
         named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

LockResult LockRecordFile(SystemHandle file, bool wait, SystemError* error) {
  return Flock(file, wait, kRecordName, error);
}

std::uint64_t RecordFileSize(SystemHandle file) {
  struct stat status;
  return fstat(static_cast<int>(file), &status) == 0 ? static_cast<std::uint64_t>(status.st_size)
                                                     : 0;
}

std::size_t ReadRecordFile(SystemHandle file, std::uint64_t offset, char* data, std::size_t size) {
  ssize_t got;
  while ((got = pread(static_cast<int>(file), data, size, static_cast<off_t>(offset))) < 0 &&
         errno == EINTR) {
  }
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// The descriptor is not in append mode yet: on Linux pwrite would append.
bool WriteRecordFileAt(SystemHandle file, std::uint64_t offset, const char* data,
                       std::size_t size) {
  return pwrite(static_cast<int>(file), data, size, static_cast<off_t>(offset)) ==
         static_cast<ssize_t>(size);
}

bool CutRecordFile(SystemHandle file, std::uint64_t size) {
  return ftruncate(static_cast<int>(file), static_cast<off_t>(size)) == 0;
}

std::FILE* AppendToRecordFile(SystemHandle file) { return fdopen(static_cast<int>(file), "a"); }

// An exclusive flock on the current folder itself, which makes no file. A
// folder that may be entered but not read cannot be opened for it.
SystemHandle OpenFolderGuard(SystemError* error) {
  const int folder = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) {
    *error = LastSystemError(kFolderGuardContext);
    return kNoHandle;
  }
  return folder;
}

LockResult LockFolderGuard(SystemHandle guard, bool wait, SystemError* error) {
  return Flock(guard, wait, kFolderGuardContext, error);
}

long CurrentProcessId() { return static_cast<long>(getpid()); }

void CloseRecordFile(SystemHandle file) { close(static_cast<int>(file)); }
