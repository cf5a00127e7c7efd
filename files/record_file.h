// What the run record takes from the system; one file for each platform
// (record_file_posix.cpp, record_file_win32.cpp). The record is opened for
// each write and closed again, and never through a link: a symbolic link, a
// reparse point, a file that another name leads to (a hard link) or anything
// but a regular file under its name is refused, so that a run (which may be
// root's or an administrator's) never writes into another file.
#ifndef DBUPGRADE_FILES_RECORD_FILE_H_
#define DBUPGRADE_FILES_RECORD_FILE_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "files/system_handle.h"
#include "platform/system_error.h"

// The record's name, in the current folder beside the databases.
constexpr char kRecordName[] = "dbupgrade.log";

// The record opened to append to, as a stream of the caller's, which each
// write goes to the end of, in text mode on Windows so that line ends reach it
// as they reach the console; made when missing with `make`. Null, with why,
// when it cannot be opened or is refused.
std::FILE* OpenRecordToAppend(bool make, SystemError* why);

// What the record is now.
struct RecordFacts {
  bool exists = false;
  std::string identity;  // its file's device and number, as hex digits and '-'
  std::uint64_t size = 0;
  bool ends_mid_line = false;  // its last byte is there and is no line feed
};

// The record opened for reading, refused as above; kNoHandle, with why, when
// it cannot be opened (`*missing` when there is none).
SystemHandle OpenRecordToRead(bool* missing, SystemError* why);

// The facts of the record open in `file`.
bool RecordFactsOf(SystemHandle file, RecordFacts* facts, SystemError* why);

// Reads up to `size` bytes at `offset`; the count read, 0 at the end or on a failure.
std::size_t ReadRecordAt(SystemHandle file, std::uint64_t offset, char* data, std::size_t size);

void CloseRecordFile(SystemHandle file);

#endif  // DBUPGRADE_FILES_RECORD_FILE_H_
