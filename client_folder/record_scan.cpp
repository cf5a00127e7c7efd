/*
 * Reads an open record front to back in blocks, feeding each to a RecordScanner, and separately
 * checks its last byte.
 */
#include "client_folder/record_scan.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "client_folder/record_trim.h"

RecordScan ScanRecordFile(SystemHandle file) {
  const std::uint64_t size = RecordFileSize(file);
  RecordScanner scanner(KeptPartStart(size));
  std::vector<char> buffer(64 * 1024);
  std::uint64_t offset = 0;
  while (offset < size) {
    // The size is taken once, so bytes appended meanwhile are left out; with full reads, a size of
    // 100000 is read as 65536 and 34464.
    const std::size_t wanted =
        static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    const std::size_t got = ReadRecordFile(file, offset, buffer.data(), wanted);
    if (got == 0) {
      break;
    }
    scanner.Feed(buffer.data(), got);
    offset += got;
  }
  return scanner.Result();
}

bool EndsMidLine(SystemHandle file) {
  char last = '\n';
  const std::uint64_t size = RecordFileSize(file);
  return size > 0 && ReadRecordFile(file, size - 1, &last, 1) == 1 && last != '\n';
}
