// What the headers of a Windows PE file (a DLL or a program) say, as far as
// the loader's messages need it; read from bytes alone, so that damaged and
// cut files are handled the same on every system.
#ifndef DBUPGRADE_DBLIB_PE_HEADERS_H_
#define DBUPGRADE_DBLIB_PE_HEADERS_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A section's name, as its header gives it (at most 8 bytes), and where its
// data lies in the file.
struct PeSection {
  std::string name;
  std::uint64_t file_offset = 0;
  std::uint64_t file_size = 0;
};

struct PeHeaders {
  // 32 for x86, 64 for x64; 0 for a file that is no PE file for either.
  int bits = 0;
  // The DLLs its import table names, in the table's order, up to the first
  // entry that cannot be read; at most 1024, far more than any library has.
  std::vector<std::string> imports;
  // Where the two fields that signing changes lie (the checksum and the
  // certificates' data directory entry), and the end of the bytes that the
  // loader maps from the file (the headers and every section's data); each 0
  // when the headers cannot tell it.
  std::uint64_t checksum_at = 0;
  std::uint64_t certificates_entry_at = 0;
  std::uint64_t mapped_end = 0;
  // The section table, when all of it can be read.
  std::vector<PeSection> sections;
};

// Reads the `size` bytes at `data`, which the caller owns; never reads past them.
PeHeaders ReadPeHeaders(const unsigned char* data, std::size_t size);

#endif  // DBUPGRADE_DBLIB_PE_HEADERS_H_
