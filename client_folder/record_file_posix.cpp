/*
 * Opens, measures, reads, overwrites, cuts and appends to the run record through POSIX
 * descriptors, a SystemHandle holding the descriptor's number. Reads and overwrites carry their
 * own offset and leave the file position alone. AppendToRecordFile comes after them, as it hands
 * the descriptor to a stream.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "client_folder/record_file.h"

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
  // O_NONBLOCK has done its work once the open returns; clearing it gives the kept descriptor
  // ordinary blocking reads and writes.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

std::uint64_t RecordFileSize(SystemHandle file) {
  struct stat status;
  return fstat(static_cast<int>(file), &status) == 0 ? static_cast<std::uint64_t>(status.st_size)
                                                     : 0;
}

std::size_t ReadRecordFile(SystemHandle file, std::uint64_t offset, char* data, std::size_t size) {
  ssize_t got;
  // A signal can interrupt pread before it has read a byte; that case is tried again, while
  // another error ends the loop and gives 0.
  while ((got = pread(static_cast<int>(file), data, size, static_cast<off_t>(offset))) < 0 &&
         errno == EINTR) {
  }
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// The descriptor is not in append mode yet: on Linux pwrite would append.
bool WriteRecordFileAt(SystemHandle file, std::uint64_t offset, const char* data,
                       std::size_t size) {
  // A write cut short counts as a failure: 300 bytes put out of 512 give false.
  return pwrite(static_cast<int>(file), data, size, static_cast<off_t>(offset)) ==
         static_cast<ssize_t>(size);
}

bool CutRecordFile(SystemHandle file, std::uint64_t size) {
  return ftruncate(static_cast<int>(file), static_cast<off_t>(size)) == 0;
}

std::FILE* AppendToRecordFile(SystemHandle file) { return fdopen(static_cast<int>(file), "a"); }

void CloseRecordFile(SystemHandle file) { close(static_cast<int>(file)); }
