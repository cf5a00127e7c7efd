/*
 * Hashes an open file in parts of 64 KiB, so that memory does not grow with the file; a failed
 * read or hash gives an answer that is not known, with the reason as its text.
 */
#include "record/desk_facts.h"

#include <vector>

#include "digest/sha256.h"
#include "platform/system_error.h"

SystemAnswer LibraryDigest(const File& file) {
  Sha256 hash;
  std::vector<char> part(1 << 16);
  std::uint64_t at = 0;
  for (;;) {
    std::size_t got = 0;
    SystemError why;
    if (!ReadAt(file, at, part.data(), part.size(), &got, &why)) {
      return SystemAnswer{false, Reason(why)};
    }
    if (got == 0) {
      break;
    }
    hash.Add(part.data(), got);
    at += got;
  }
  Sha256Digest digest{};
  return hash.Finish(&digest) ? SystemAnswer{true, HexDigest(digest)}
                              : SystemAnswer{false, "the system's SHA-256 failed"};
}
