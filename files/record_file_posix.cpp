/*
 * Opens the record, reports its facts and reads it at given offsets through POSIX calls. Both
 * opens hand their descriptor to Checked, which examines the open file and not its name, so a name
 * changed meanwhile cannot alter the answer. A reader's descriptor then serves RecordFactsOf and
 * ReadRecordAt until CloseRecordFile; an appender gets a stream instead.
 */
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "files/open_error_posix.h"
#include "files/record_file.h"

namespace {

// O_NONBLOCK keeps a FIFO under the record's name from hanging the open;
// O_NOFOLLOW refuses a symbolic link.
constexpr int kOpenFlags = O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

// The record's descriptor, once the file it leads to is found to be the
// tool's own; -1 with why otherwise.
int Checked(int fd, SystemError* why) {
  if (fd < 0) {
    *why = OpenError(kRecordName);
    return -1;
  }
  struct stat file;
  if (fstat(fd, &file) != 0) {
    *why = LastSystemError(kRecordName);
  } else if (!S_ISREG(file.st_mode)) {
    *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kNotARegularFile));
  } else if (file.st_nlink != 1) {
    *why = SystemErrorInWords(kRecordName, 0, DeskText(Msg::kHardLink));
  } else {
    return fd;
  }
  // Closed only after `why` is filled, since close may change errno.
  close(fd);
  return -1;
}

}  // namespace

std::FILE* OpenRecordToAppend(bool make, SystemError* why) {
  const int fd = Checked(
      open(kRecordName, O_WRONLY | O_APPEND | (make ? O_CREAT : 0) | kOpenFlags, 0666), why);
  if (fd < 0) {
    return nullptr;
  }
  // On success the stream owns the descriptor and fclose closes it; on failure it is still ours to
  // close.
  std::FILE* record = fdopen(fd, "a");
  if (record == nullptr) {
    *why = LastSystemError(kRecordName);
    close(fd);
  }
  return record;
}

SystemHandle OpenRecordToRead(bool* missing, SystemError* why) {
  const int opened = open(kRecordName, O_RDONLY | kOpenFlags);
  *missing = opened < 0 && errno == ENOENT;
  const int fd = Checked(opened, why);
  return fd < 0 ? kNoHandle : fd;
}

bool RecordFactsOf(SystemHandle file, RecordFacts* facts, SystemError* why) {
  struct stat status;
  if (fstat(static_cast<int>(file), &status) != 0) {
    *why = LastSystemError(kRecordName);
    return false;
  }
  char identity[64];
  std::snprintf(identity, sizeof identity, "%llx-%llx",
                static_cast<unsigned long long>(status.st_dev),
                static_cast<unsigned long long>(status.st_ino));
  facts->exists = true;
  facts->identity = identity;
  facts->size = static_cast<std::uint64_t>(status.st_size);
  char last = '\n';
  // An empty file skips the read, as size 0 less 1 would wrap to a huge offset; 10 bytes are
  // judged by the one at offset 9.
  facts->ends_mid_line =
      facts->size > 0 && ReadRecordAt(file, facts->size - 1, &last, 1) == 1 && last != '\n';
  return true;
}

std::size_t ReadRecordAt(SystemHandle file, std::uint64_t offset, char* data, std::size_t size) {
  ssize_t got;
  // pread leaves the file position alone; a call that a signal cut off before any byte came is
  // made again.
  while ((got = pread(static_cast<int>(file), data, size, static_cast<off_t>(offset))) < 0 &&
         errno == EINTR) {
  }
  return got > 0 ? static_cast<std::size_t>(got) : 0;
}

void CloseRecordFile(SystemHandle file) { close(static_cast<int>(file)); }
