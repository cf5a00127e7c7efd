/*
 * Shortens a record past kRecordLimit in place, by moving its tail to the front and cutting the
 * file after it.
 */
#include "client_folder/record_trim.h"

#include <cstddef>

std::uint64_t KeptPartStart(std::uint64_t size) {
  return size > kKeptAfterTrim ? size - kKeptAfterTrim : 0;
}

void TrimRecord(SystemHandle file, const RecordScan& scan) {
  if (scan.size <= kRecordLimit) {
    return;
  }
  char buffer[64 * 1024];
  std::uint64_t to = 0;
  for (;;) {
    // Reads run first_run_from bytes ahead of the writes, so no byte is overwritten before it is
    // copied.
    const std::size_t got = ReadRecordFile(file, scan.first_run_from + to, buffer, sizeof buffer);
    if (got == 0) {
      break;
    }
    if (!WriteRecordFileAt(file, to, buffer, got)) {
      return;
    }
    to += got;
  }
  CutRecordFile(file, to);
}
