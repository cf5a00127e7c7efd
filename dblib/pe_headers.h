// What the headers of a Windows PE file (a DLL or a program) say, as far as
// the loader's messages need it; read from bytes alone, so that damaged and
// cut files are handled the same on every system.
#ifndef DBUPGRADE_DBLIB_PE_HEADERS_H_
#define DBUPGRADE_DBLIB_PE_HEADERS_H_

#include <cstddef>
#include <string>
#include <vector>

struct PeHeaders {
  // 32 for x86, 64 for x64; 0 for a file that is no PE file for either.
  int bits = 0;
  // The DLLs its import table names, in the table's order, up to the first
  // entry that cannot be read; at most 1024, far more than any library has.
  std::vector<std::string> imports;
};

// Reads the `size` bytes at `data`, which the caller owns; never reads past them.
PeHeaders ReadPeHeaders(const unsigned char* data, std::size_t size);

#endif  // DBUPGRADE_DBLIB_PE_HEADERS_H_
