// Keeps the run record short: at a run's start, a record past kRecordLimit
// bytes loses its oldest whole runs, those that begin in its last
// kKeptAfterTrim bytes staying.
#ifndef DBUPGRADE_CLIENT_FOLDER_RECORD_TRIM_H_
#define DBUPGRADE_CLIENT_FOLDER_RECORD_TRIM_H_

#include <cstdint>

#include "client_folder/record_file.h"
#include "client_folder/record_format.h"

constexpr std::uint64_t kRecordLimit = 1 << 20;
constexpr std::uint64_t kKeptAfterTrim = 512 * 1024;

// Where the part that a trim keeps of a record of `size` bytes starts.
std::uint64_t KeptPartStart(std::uint64_t size);

// Drops the oldest whole runs of the held record when `scan`, its scan from
// KeptPartStart, finds it past the limit. The bytes from the first run kept
// on move to its start and it is cut there, in place: the file, which
// holders lock, stays the same file. Failing a read or a write, it stays long.
void TrimRecord(SystemHandle file, const RecordScan& scan);

#endif  // DBUPGRADE_CLIENT_FOLDER_RECORD_TRIM_H_
